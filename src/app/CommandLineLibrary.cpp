#include "CommandLineLibrary.h"

#include "CLibraryDb.h"
#include "LibraryColumn.h"
#include "LibraryImport.h"
#include "LibraryListModel.h"
#include "LocalPath.h"
#include "LocalSearch.h"

#include <sys/stat.h>

namespace {
enum ExitStatus { kAllRead = 0, kPathUnread = 1, kNoDatabase = 2 };

enum class PathKind { Missing, File, Folder };

// Arguments arrive as the system's bytes: a name that is not UTF-8 stays exact.
PathKind KindOf(const QString& path) {
    struct stat info {};
    if (::stat(LocalPath::toBytes(path).constData(), &info) != 0)
        return PathKind::Missing;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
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
    QStringList files;
    for (const QString& path : paths) {
        switch (KindOf(path)) {
        case PathKind::Missing:
            std::fprintf(m_out, "skipped\t%s\tno such file or folder\n",
                         qPrintable(LocalPath::display(path)));
            status = kPathUnread;
            break;
        case PathKind::Folder:
            LibraryImport::CollectMusicFiles(path, files);
            break;
        case PathKind::File:
            files << path;
            break;
        }
    }
    const int imported = LibraryImport::ImportFiles(
        m_dbPath, files, 0, nullptr, [this](const QString& path, LibraryImport::Outcome outcome) {
            const QString shown = LocalPath::display(path);
            if (outcome == LibraryImport::Outcome::Imported)
                std::fprintf(m_out, "imported\t%s\n", qPrintable(shown));
            else
                std::fprintf(m_out, "skipped\t%s\tnot a music file the player can read\n",
                             qPrintable(shown));
        });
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
        for (int column = ColTitle; column < kLibraryColumnCount; ++column)
            fields << LibraryListModel::CellText(info, column).replace('\t', ' ');
        std::fprintf(m_out, "%s\n", qPrintable(fields.join('\t')));
    }
    return kAllRead;
}
