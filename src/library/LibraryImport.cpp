/*
 * Gathers ".mp3" paths from a folder tree and imports a list of paths into the library database.
 * CollectMusicFiles starts Collect, which recurses through folders and keeps a set of (device,
 * inode) pairs in walked so each folder is read only once. ImportFiles calls Store, which opens
 * the database, reads each file's tags through ReadEntry and adds one row per music file inside a
 * single transaction, with ids following the highest existing id. Results are gathered as Entry
 * values and reported only after the commit. If the database refuses the import, MarkNotKept turns
 * every Imported entry into NotKept and the list model receives no rows.
 */
#include "LibraryImport.h"

#include "CLibraryDb.h"
#include "LibraryListModel.h"
#include "LibrarySql.h"
#include "LocalPath.h"
#include "TagReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <set>

namespace LibraryImport {

namespace {
using FolderIds = std::set<std::pair<dev_t, ino_t>>;

// The names in one directory, split into folders and files, so Collect can list all the files
// before it descends into any subfolder.
struct DirectoryEntries {
    QList<QByteArray> folders;
    QList<QByteArray> files;
};

// One path's result as it is reported; reason stays empty while outcome is Imported.
struct Entry {
    QString path;
    Outcome outcome = Outcome::Imported;
    QString reason;
};

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

const QString kNotMusic = QStringLiteral("not a music file the player can read");
const QString kNotRegular = QStringLiteral("not a regular file");
const QString kNoDatabase = QStringLiteral("the library cannot be opened");
const QString kRefused = QStringLiteral("the library did not keep it (read-only or locked)");
const QString kNoId = QStringLiteral("the library has no id left after 2147483647");

// stat follows symbolic links, so a link to a folder counts as a folder and is walked; the walked
// set stops any loops this creates.
bool IsFolder(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The name must be longer than four bytes, so a bare ".mp3" is skipped. The comparison ignores
// ASCII case: "A.MP3" gives ".MP3", which lowers to ".mp3".
bool IsMp3Name(const QByteArray& name) {
    return name.size() > 4 && name.right(4).toLower() == ".mp3";
}

// folder ends in '/', so folder + name is the full path. Entries that are neither folders nor
// ".mp3" names are dropped.
DirectoryEntries ReadEntries(DIR* dir, const QByteArray& folder) {
    DirectoryEntries entries;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (IsFolder(folder + name))
            entries.folders.append(name);
        else if (IsMp3Name(name))
            entries.files.append(name);
    }
    // QByteArray compares bytes, so the order does not depend on the order readdir returns.
    std::sort(entries.folders.begin(), entries.folders.end());
    std::sort(entries.files.begin(), entries.files.end());
    return entries;
}

// chopped(1) removes the trailing '/' so the folder is reported without it.
void ReportFolder(const Report& report, const QByteArray& folder, int error) {
    if (report)
        report(LocalPath::fromBytes(folder.chopped(1)), Outcome::Unreadable, SystemReason(error));
}

// Links may lead back up the tree: each folder is walked once.
void Collect(const QByteArray& folder, FolderIds& walked, QStringList& paths,
             const Report& report) {
    // The folder is identified by the device and inode of the folder a link leads to, so one
    // folder reached by two paths counts once; insert's second is false when it was already
    // walked.
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0)
        return ReportFolder(report, folder, errno);
    if (!walked.insert({info.st_dev, info.st_ino}).second)
        return;
    // closedir runs on every return path, including the early report on failure.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return ReportFolder(report, folder, errno);
    const DirectoryEntries entries = ReadEntries(dir.get(), folder);
    // The directory handle is closed before recursing, so open handles do not pile up with the
    // depth of the tree.
    dir.reset();
    for (const QByteArray& name : entries.files)
        paths.append(LocalPath::fromBytes(folder + name));
    for (const QByteArray& name : entries.folders)
        Collect(folder + name + '/', walked, paths, report);
}

// Why path cannot be tried as music, empty when it can. A FIFO or device
// would block or misbehave when read, so only regular files qualify.
QString UnreadableReason(const QByteArray& path) {
    // Runs stat, then open, then fstat; any failure returns the system's error text.
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return SystemReason(errno);
    if (!S_ISREG(info.st_mode))
        return kNotRegular;
    // Non-blocking, should a FIFO take the file's place after the check.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return SystemReason(errno);
    // The check is repeated on the opened descriptor, so the object actually opened is the one
    // that must be a regular file.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular ? QString() : kNotRegular;
}

// info is set only when TagReader can read the file. entry.path is always the absolute path,
// whatever the result.
Entry ReadEntry(const QString& given, std::optional<MediaFileInfo>& info) {
    Entry entry{LocalPath::absolute(given), Outcome::Imported, {}};
    entry.reason = UnreadableReason(LocalPath::toBytes(entry.path));
    if (!entry.reason.isEmpty()) {
        entry.outcome = Outcome::Unreadable;
        return entry;
    }
    info = TagReader::ReadMediaInfo(entry.path);
    if (!info)
        entry = {entry.path, Outcome::NotMusic, kNotMusic};
    return entry;
}

// m_row is reset first so nothing from a previously added row carries over. nIndex starts equal to
// the id.
bool AddRow(CLibraryDb& db, const MediaFileInfo& info, int id, int classId) {
    db.m_row = FileInfoRow();
    db.m_row.nId = id;
    db.m_row.nIndex = id;
    db.m_row.nClassId = classId;
    db.m_row.SetFile(info);
    return db.AddRow();
}

// Reads and adds paths in one transaction. Returns why the database did
// not keep them, empty when it did.
QString Store(CLibraryDb& db, const QString& dbPath, const QStringList& paths, int classId,
              std::vector<Entry>& entries, std::vector<FileInfoRow>& added) {
    // kLastRow yields the row with the highest id. An empty table leaves last at -1, so the first
    // id becomes 0.
    if (!db.OpenQuery(dbPath, LibrarySql::kLastRow))
        return kNoDatabase;
    const int last = db.LastRow() ? db.m_row.nId : -1;
    if (last == INT_MAX)
        return kNoId;
    if (!db.BeginTransaction())
        return kRefused;
    // next is 64-bit, so stepping past INT_MAX does not overflow. For example, with last = INT_MAX
    // - 1 the first file gets INT_MAX, and every later readable file becomes NotKept with kNoId.
    qint64 next = qint64(last) + 1;
    for (const QString& path : paths) {
        std::optional<MediaFileInfo> info;
        Entry entry = ReadEntry(path, info);
        if (entry.outcome == Outcome::Imported && next > INT_MAX)
            entry = {entry.path, Outcome::NotKept, kNoId};
        else if (entry.outcome == Outcome::Imported && !AddRow(db, *info, int(next), classId))
            entry = {entry.path, Outcome::NotKept, kRefused};
        else if (entry.outcome == Outcome::Imported)
            added.push_back(db.m_row);
        // next advances only for rows actually added, so skipped files leave no gap in the ids.
        if (entry.outcome == Outcome::Imported)
            ++next;
        entries.push_back(entry);
    }
    return db.Commit() ? QString() : kRefused;
}

// Nothing the database did not keep is shown as imported.
void MarkNotKept(std::vector<Entry>& entries, const QStringList& paths, const QString& reason) {
    // After an early return from Store, entries is shorter than paths; the loop fills in the rest
    // so every path is still reported. NotMusic and Unreadable entries keep their own reasons.
    for (qsizetype i = qsizetype(entries.size()); i < paths.size(); ++i)
        entries.push_back({paths[i], Outcome::NotKept, reason});
    for (Entry& entry : entries)
        if (entry.outcome == Outcome::Imported)
            entry = {entry.path, Outcome::NotKept, reason};
}
} // namespace

// The trailing '/' lets Collect append names directly.
void CollectMusicFiles(const QString& folder, QStringList& paths, const Report& report) {
    QByteArray top = LocalPath::toBytes(LocalPath::absolute(folder));
    if (!top.endsWith('/'))
        top += '/';
    FolderIds walked;
    Collect(top, walked, paths, report);
}

// The list is marked busy for the whole import. The database is closed whether Store succeeded or
// not.
int ImportFiles(const QString& dbPath, const QStringList& paths, int classId,
                LibraryListModel* list, const Report& report) {
    if (list)
        list->SetBusy(true);
    std::vector<Entry> entries;
    std::vector<FileInfoRow> added;
    CLibraryDb db;
    const QString refused = Store(db, dbPath, paths, classId, entries, added);
    db.CloseQuery();
    // On refusal, added is cleared so the list gets no rows and the function returns -1.
    if (!refused.isEmpty()) {
        MarkNotKept(entries, paths, refused);
        added.clear();
    }
    if (list) {
        list->AppendRows(added);
        list->SetBusy(false);
    }
    if (report)
        for (const Entry& entry : entries)
            report(entry.path, entry.outcome, entry.reason);
    return refused.isEmpty() ? int(added.size()) : -1;
}

} // namespace LibraryImport
