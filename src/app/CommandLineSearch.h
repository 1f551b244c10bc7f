#pragma once

#include "AppSettings.h"
#include "FileType.h"

#include <QString>

#include <cstdio>
#include <optional>

// "melodex --search": the window's search, run without a window. Prints the
// result rows as tab-separated lines (or a lyrics search's lyrics) and
// returns the exit status: 0, 1 for bad options, 2 when the engine cannot
// be reached.
class CommandLineSearch {
public:
    struct Request {
        QString keyword;
        QString type;  // mp3, rm, wma, lyrics, all; empty: mp3
        QString pages; // 1..10; empty: the setting
    };

    CommandLineSearch(const AppSettings& settings, FILE* out, FILE* err);

    // Needs a QCoreApplication; runs its event loop until the search is over.
    int run(const Request& request);

    // The file type of a --type name; nothing for a name it does not know.
    static std::optional<FileType> fileTypeOf(const QString& name);

private:
    void printRow(const QStringList& fields);

    const AppSettings& m_settings;
    FILE* m_out;
    FILE* m_err;
};
