#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// "melodex --import" and "melodex --find": the library's import and local
// search without a window. Exit status: 0 when every path was imported or
// is not music (skipped and said so), 1 when a path could not be read or a
// file was not kept, 2 when the library database cannot be opened or does
// not keep the import.
class CommandLineLibrary {
public:
    CommandLineLibrary(const QString& dbPath, FILE* out, FILE* err);

    int Import(const QStringList& paths);
    // One tab-separated line per hit, in the library list's column order;
    // tabs and line breaks inside texts become blanks.
    int Find(const QString& keyword);

private:
    QString m_dbPath;
    FILE* m_out;
    FILE* m_err;
};
