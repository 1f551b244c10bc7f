#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A small HTML page of music links, as the result list and the library
// list export them: one line per entry, the entry's title, a full-width
// space and a link. The page is GB18030, like the program's other files.
// Texts are HTML-escaped: titles come from outside pages.
namespace LinkPage {

struct Entry {
    QString title;
    QString href;
    QString text;
};

// An entry for a download address: the link text is the address's last part.
Entry ForAddress(const QString& title, const QString& address);
// An entry for a library file: a file:// link to its path.
Entry ForLibraryFile(const QString& title, const QString& path);

QByteArray Build(const QString& pageTitle, const std::vector<Entry>& entries);

// Writes the page; false when the file cannot be written.
bool Write(const QString& path, const QString& pageTitle, const std::vector<Entry>& entries);

} // namespace LinkPage
