#include "CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace CodePage {

namespace {
constexpr const char* kCodecName = "GB18030";

// GB18030 encodes ASCII in one byte, the GBK repertoire in two and everything
// else in four; only the second group needs the codec to tell.
qsizetype codePointBytes(char32_t codePoint, QStringEncoder& encoder) {
    if (codePoint < 0x80)
        return 1;
    if (codePoint > 0xFFFF)
        return 4;
    const QChar ch(static_cast<char16_t>(codePoint));
    return QByteArray(encoder(QStringView(&ch, 1))).size();
}
} // namespace

QByteArray fromUnicode(QStringView text) {
    QStringEncoder encoder(kCodecName);
    return encoder(text);
}

QString toUnicode(QByteArrayView bytes) {
    // A sequence cut off at the end would vanish, kept as state for more
    // input. A line feed is never part of a sequence: behind the text it ends
    // such a sequence, which becomes a replacement character.
    QStringDecoder decoder(kCodecName);
    QString text = decoder(bytes.toByteArray() + '\n');
    text.chop(1);
    return text;
}

qsizetype byteLength(QStringView text) {
    return fromUnicode(text).size();
}

QString truncateToBytes(QStringView text, qsizetype maxBytes) {
    // No character takes more than four bytes: short texts fit without the codec.
    if (text.size() * 4 <= maxBytes)
        return text.toString();
    QStringEncoder encoder(kCodecName);
    qsizetype used = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const bool pair =
            text[pos].isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate();
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(text[pos], text[pos + 1]) : text[pos].unicode();
        const qsizetype width = codePointBytes(codePoint, encoder);
        if (used + width > maxBytes)
            break;
        used += width;
        pos += pair ? 2 : 1;
    }
    return text.left(pos).toString();
}

} // namespace CodePage
