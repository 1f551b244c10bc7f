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
        qint64 size = 0; // for the progress display only
        bool noReplace = false;
    };

    int version = 0;
    QList<Entry> entries;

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
