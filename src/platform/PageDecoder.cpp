/*
 * Decodes web-page bytes to text by choosing a codec. The charset parameter of the Content-Type
 * value comes first, then a meta tag in the page's first 2048 bytes, then a guess. CodecFor maps
 * the GB names to GB18030 and "utf8" to UTF-8. Any name QStringDecoder rejects falls to the guess:
 * UTF-8 when the bytes decode cleanly as UTF-8, otherwise GB18030. Decode returns the codec it
 * used along with the text.
 */
#include "PageDecoder.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace PageDecoder {

namespace {

constexpr qsizetype kMetaScanBytes = 2048;

QByteArray CharsetParameter(const QByteArray& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(charset\s*=\s*["']?\s*([A-Za-z0-9._:-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so any bytes can be scanned and the ASCII name
    // comes back unchanged; "text/html; Charset=GBK" gives "gbk".
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
    return match.hasMatch() ? match.captured(1).toLatin1().toLower() : QByteArray();
}

QByteArray CodecFor(const QByteArray& charset) {
    static const QByteArrayList gbFamily = {"gb2312",   "gbk",       "x-gbk",  "gb18030",
                                            "cp936",    "ms936",     "euc-cn", "windows-936",
                                            "csgb2312", "gb_2312-80"};
    if (gbFamily.contains(charset))
        return "GB18030";
    if (charset == "utf8")
        return "UTF-8";
    return charset;
}

bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

QByteArray DeclaredCharset(const QByteArray& bytes, const QByteArray& contentType) {
    const QByteArray fromHeader = CharsetParameter(contentType);
    if (!fromHeader.isEmpty())
        return fromHeader;
    static const QRegularExpression meta(QStringLiteral(R"(<meta[^>]*charset[^>]*>)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match =
        meta.match(QString::fromLatin1(bytes.left(kMetaScanBytes)));
    return match.hasMatch() ? CharsetParameter(match.captured(0).toLatin1()) : QByteArray();
}

Decoded Decode(const QByteArray& bytes, const QByteArray& contentType) {
    QByteArray codec = CodecFor(DeclaredCharset(bytes, contentType));
    // An empty name, or one Qt has no codec for, goes to the guess.
    if (codec.isEmpty() || !QStringDecoder(codec.constData()).isValid())
        codec = IsValidUtf8(bytes) ? QByteArray("UTF-8") : QByteArray("GB18030");
    QStringDecoder decoder(codec.constData());
    return Decoded{decoder(bytes), codec};
}

} // namespace PageDecoder
