#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The update list: a header line "UpdateFile" ending in the new version's
// three digits, then five lines per file (address, name below New/, target
// below the program directory, size, "NoReplace" or not). The list ends at
// the first empty line; lines left over after the last whole file are ignored.
struct UpdateList {
    struct Entry {
        QString url;
        QString storedName;
        QString target;
        qint64 size = 0; // the most bytes the file may have; 0: unknown
        bool noReplace = false;
    };

    QString header; // the first line, which names the version
    int version = 0;
    QList<Entry> entries;

    // What a file's detached signature covers ahead of the file's bytes: the
    // header, the file's address and its target, each ended by LF, in the
    // list's code page. A signed file thus goes to this version's target from
    // this address only, never in place of another file or an older copy.
    QByteArray SignedHeader(const Entry& entry) const;

    // Nothing when the first line is no update header (an error page, say).
    static std::optional<UpdateList> Parse(const QByteArray& bytes);

    // The lines of the list, split at LF with every CR dropped, up to the
    // first empty one.
    static QStringList Lines(const QByteArray& bytes);
    // atoi: leading white space, an optional sign, then digits; 0 otherwise.
    static int LeadingInt(const QString& text);
    // A path from the list as a path below a folder: '/' for '\', and
    // nothing for an empty, absolute or ".." path, which would leave it.
    static std::optional<QString> RelativePath(const QString& path);
};
