/*
 * Runs the library's import and keyword search from the command line, writing results as
 * tab-separated lines to the output stream and errors to the error stream. Both commands first
 * check that the database at m_dbPath opens, and return 2 when it does not. Import expands each
 * folder argument into its music files, then imports the collected list; one callback reports
 * every path and raises the exit status. Find turns each search hit into a media record and prints
 * one cell per library column.
 */
#include "CommandLineLibrary.h"

#include "CLibraryDb.h"
#include "LibraryColumn.h"
#include "LibraryImport.h"
#include "LibraryListModel.h"
#include "LocalPath.h"
#include "LocalSearch.h"

#include <sys/stat.h>

#include <algorithm>

namespace {
// Higher values are worse, so Import keeps the largest one it meets.
enum ExitStatus { kAllRead = 0, kPathUnread = 1, kNoDatabase = 2 };

// Arguments arrive as the system's bytes: a name that is not UTF-8 stays exact.
bool IsFolder(const QString& path) {
    struct stat info {};
    // A path that cannot be stat'ed counts as no folder, so it goes into the file list as it is.
    return ::stat(LocalPath::toBytes(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One row a line, fields split by tabs: no field may hold either.
QString OneLine(QString text) {
    for (const QChar separator : {u'\t', u'\r', u'\n'})
        text.replace(separator, u' ');
    return text;
}

bool DatabaseOpens(const QString& dbPath) {
    CLibraryDb db;
    return db.OpenQuery(dbPath, nullptr);
}
} // namespace

CommandLineLibrary::CommandLineLibrary(const QString& dbPath, FILE* out, FILE* err)
    : m_dbPath(dbPath), m_out(out), m_err(err) {}

int CommandLineLibrary::Import(const QStringList& paths) {
    if (!DatabaseOpens(m_dbPath)) {
        std::fprintf(m_err, "melodex: cannot open the library %s\n",
                     qPrintable(LocalPath::display(m_dbPath)));
        return kNoDatabase;
    }
    int status = kAllRead;
    // One callback serves both the folder scan and the import. The status only rises: any skip
    // other than NotMusic sets it to 1, and that 1 then sticks.
    const LibraryImport::Report report = [this, &status](const QString& path,
                                                         LibraryImport::Outcome outcome,
                                                         const QString& reason) {
        const QString shown = LocalPath::display(path);
        if (outcome == LibraryImport::Outcome::Imported) {
            std::fprintf(m_out, "imported\t%s\n", qPrintable(shown));
            return;
        }
        std::fprintf(m_out, "skipped\t%s\t%s\n", qPrintable(shown), qPrintable(reason));
        if (outcome != LibraryImport::Outcome::NotMusic)
            status = std::max<int>(status, kPathUnread);
    };
    QStringList files;
    for (const QString& path : paths) {
        if (IsFolder(path))
            LibraryImport::CollectMusicFiles(path, files, report);
        else
            files << path;
    }
    // A negative count overrides every per-path status with 2.
    const int imported = LibraryImport::ImportFiles(m_dbPath, files, 0, nullptr, report);
    return imported < 0 ? kNoDatabase : status;
}

int CommandLineLibrary::Find(const QString& keyword) {
    if (!DatabaseOpens(m_dbPath)) {
        std::fprintf(m_err, "melodex: cannot open the library %s\n",
                     qPrintable(LocalPath::display(m_dbPath)));
        return kNoDatabase;
    }
    for (const FileInfoRow& row : LocalSearch::Find(m_dbPath, keyword)) {
        const MediaFileInfo info = row.ToMediaFileInfo();
        QStringList fields;
        // Only columns from ColTitle up to kLibraryColumnCount are printed, in that order.
        for (int column = ColTitle; column < kLibraryColumnCount; ++column)
            fields << OneLine(LibraryListModel::CellText(info, column));
        // By length: a NUL inside a stored text must not end the line.
        const QByteArray line = fields.join('\t').toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), m_out);
    }
    return kAllRead;
}
