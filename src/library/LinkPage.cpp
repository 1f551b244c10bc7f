/*
 * Builds an HTML page of music links. ForAddress and ForLibraryFile turn an address or a library
 * path into an Entry. Build joins the head resource, the escaped page title and one paragraph per
 * entry, then converts the page through CodePage into bytes. Write stores those bytes with
 * QSaveFile.
 */
#include "LinkPage.h"

#include "CodePage.h"
#include "LocalPath.h"
#include "StringTable.h"

#include <QSaveFile>

namespace LinkPage {

namespace {
QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// The part after the last '\' or '/'; empty when there is neither.
QString LastPart(const QString& path) {
    // Whichever separator comes later wins, and when there is neither the result is -1. For
    // example, "C:\music/a.mp3" gives "a.mp3".
    const qsizetype separator = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return separator < 0 ? QString() : path.mid(separator + 1);
}

// A path that is not UTF-8 is linked by its own bytes, those above ASCII
// percent-encoded: its decoded look-alike names no file.
QString FileHref(const QString& path) {
    QString href = QStringLiteral("file://");
    // A path without foreign bytes is linked as text, with each backslash turned into a slash.
    if (!LocalPath::hasForeignBytes(path))
        return href + QString(path).replace('\\', '/');
    // ASCII bytes are copied as they are (a backslash becomes '/'), and each higher byte becomes
    // %XX. For example, byte 0xC4 gives "%C4".
    for (const char byte : LocalPath::toBytes(path))
        href += uchar(byte) < 0x80 ? QString(QChar(byte == '\\' ? '/' : byte))
                                   : QString::asprintf("%%%02X", unsigned(uchar(byte)));
    return href;
}
} // namespace

Entry ForAddress(const QString& title, const QString& address) {
    // The address itself is the href. An address with no '/' or '\' gets empty link text.
    return Entry{title, QString(address).replace('\\', '/'), LastPart(address)};
}

Entry ForLibraryFile(const QString& title, const QString& path) {
    return Entry{title, FileHref(path), LastPart(LocalPath::display(path))};
}

QByteArray Build(const QString& pageTitle, const std::vector<Entry>& entries) {
    QString page = Res::LoadResString(Res::IDS_HTML_HEAD);
    page += "<title>" + Escaped(pageTitle) + "</title>\r\n</head>\r\n<body>\r\n\r\n";
    for (const Entry& entry : entries)
        page += QStringLiteral("<p>%1\u3000<a href=\"%2\">%3</a></p>\r\n")
                    .arg(Escaped(entry.title), Escaped(entry.href), Escaped(entry.text));
    page += "\r\n\r\n</body>\r\n</html>";
    return CodePage::fromUnicode(page);
}

bool Write(const QString& path, const QString& pageTitle, const std::vector<Entry>& entries) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old page in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(Build(pageTitle, entries));
    return file.commit();
}

} // namespace LinkPage
