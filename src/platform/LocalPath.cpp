/*
 * Converts between raw file-system byte names and QStrings without losing anything. fromBytes
 * decodes UTF-8 and turns each byte that is not part of a valid sequence into the character U+DC00
 * plus that byte, and toBytes turns those characters back into their bytes. The other functions
 * work on that form and convert to bytes whenever they touch the system.
 */
#include "LocalPath.h"

#include "CodePage.h"

#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace LocalPath {

namespace {
constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscape(QChar c) {
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

// Length of the valid UTF-8 sequence at the start of bytes, 0 when invalid.
qsizetype ValidSequence(QByteArrayView bytes, char32_t& codePoint) {
    const auto lead = uchar(bytes[0]);
    qsizetype length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        const auto trail = uchar(bytes[i]);
        if ((trail & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (trail & 0x3F);
    }
    // Overlong forms, code points past U+10FFFF and encoded surrogates are rejected; for example,
    // E0 80 80 decodes to 0, which is under the minimum 0x800. Rejecting surrogates keeps real
    // text from ever producing the U+DC80..U+DCFF characters that toBytes reads as escaped bytes.
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint < minimum || codePoint > 0x10FFFF || surrogate ? 0 : length;
}
} // namespace

QString fromBytes(QByteArrayView bytes) {
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString path;
    path.reserve(bytes.size());
    while (!bytes.isEmpty()) {
        char32_t codePoint = 0;
        const qsizetype length = ValidSequence(bytes, codePoint);
        // Take bytes C4 E3 at the end: C4 starts a two-byte sequence, but E3 is not a trail byte,
        // so C4 becomes U+DCC4. E3 then needs three bytes and finds only one, so it becomes
        // U+DCE3.
        if (length == 0) {
            path += QChar(char16_t(kEscapeBase + uchar(bytes[0])));
            bytes = bytes.sliced(1);
            continue;
        }
        path += QString::fromUcs4(&codePoint, 1);
        bytes = bytes.sliced(length);
    }
    return path;
}

QByteArray toBytes(QStringView path) {
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype start = 0;
    // The loop runs to size inclusive so the text after the last escape is flushed. Each escape
    // gives back one byte, so U+DCC4 gives 0xC4.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsEscape(path[i]))
            continue;
        bytes += path.sliced(start, i - start).toUtf8();
        if (i < path.size())
            bytes += char(path[i].unicode() - kEscapeBase);
        start = i + 1;
    }
    return bytes;
}

bool hasForeignBytes(QStringView path) {
    return std::any_of(path.begin(), path.end(), IsEscape);
}

QString display(QStringView path) {
    if (!hasForeignBytes(path))
        return path.toString();
    QStringList names = path.toString().split('/');
    for (QString& name : names)
        if (hasForeignBytes(name))
            name = CodePage::toUnicode(toBytes(name));
    return names.join('/');
}

QString fileName(QStringView path) {
    const qsizetype separator = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return separator < 0 ? QString() : path.sliced(separator + 1).toString();
}

bool isSpecialFile(QStringView path) {
    struct stat info {};
    return ::stat(toBytes(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

QString absolute(QStringView path) {
    QByteArray bytes = toBytes(path);
    if (!bytes.startsWith('/')) {
        char* current = ::getcwd(nullptr, 0);
        // getcwd with a null buffer allocates its result, which is freed just below. If it fails,
        // the prefix is empty and the path is taken from the root.
        bytes = QByteArray(current ? current : "") + '/' + bytes;
        std::free(current);
    }
    QList<QByteArray> names;
    // The work is done on bytes, so foreign names pass through untouched. A ".." at the root is
    // dropped, so with current folder /home/u, "x/./../y" gives "/home/u/y" and "/../a" gives
    // "/a".
    for (const QByteArray& name : bytes.split('/')) {
        if (name == "..") {
            if (!names.isEmpty())
                names.removeLast();
        } else if (!name.isEmpty() && name != ".") {
            names.append(name);
        }
    }
    return fromBytes('/' + names.join('/'));
}

} // namespace LocalPath
