#include "LibraryImport.h"

#include "CLibraryDb.h"
#include "LibraryListModel.h"
#include "LibrarySql.h"
#include "LocalPath.h"
#include "TagReader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace LibraryImport {

namespace {
struct DirectoryEntries {
    QList<QByteArray> folders;
    QList<QByteArray> files;
};

bool IsFolder(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsMp3Name(const QByteArray& name) {
    return name.size() > 4 && name.right(4).toLower() == ".mp3";
}

DirectoryEntries ReadFolder(const QByteArray& folder) {
    DirectoryEntries entries;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (IsFolder(folder + name))
            entries.folders.append(name);
        else if (IsMp3Name(name))
            entries.files.append(name);
    }
    std::sort(entries.folders.begin(), entries.folders.end());
    std::sort(entries.files.begin(), entries.files.end());
    return entries;
}

void CollectFolders(const QByteArray& folder, QList<QByteArray>& folders) {
    folders.append(folder);
    for (const QByteArray& name : ReadFolder(folder).folders)
        CollectFolders(folder + name + '/', folders);
}
} // namespace

void CollectMusicFiles(const QString& folder, QStringList& paths) {
    QByteArray top = LocalPath::toBytes(folder);
    if (!top.endsWith('/'))
        top += '/';
    QList<QByteArray> folders;
    CollectFolders(top, folders);
    for (const QByteArray& each : folders)
        for (const QByteArray& name : ReadFolder(each).files)
            paths.append(LocalPath::fromBytes(each + name));
}

int ImportFiles(const QString& dbPath, const QStringList& paths, int classId,
                LibraryListModel* list, const Report& report) {
    CLibraryDb db;
    if (!db.OpenQuery(dbPath, LibrarySql::kLastRow)) {
        if (report)
            for (const QString& path : paths)
                report(path, Outcome::NoDatabase);
        return -1;
    }
    if (list)
        list->SetBusy(true);
    int next = db.LastRow() ? db.m_row.nId + 1 : 0;
    db.BeginTransaction();
    std::vector<FileInfoRow> added;
    for (const QString& path : paths) {
        const std::optional<MediaFileInfo> info = TagReader::ReadMediaInfo(path);
        if (report)
            report(path, info ? Outcome::Imported : Outcome::Unreadable);
        if (!info)
            continue;
        db.m_row = FileInfoRow();
        db.m_row.nId = next;
        db.m_row.nIndex = next;
        db.m_row.nClassId = classId;
        db.m_row.SetFile(*info);
        if (db.AddRow())
            added.push_back(db.m_row);
        ++next;
    }
    // Nothing the database did not keep is shown as imported.
    const bool kept = db.Commit();
    if (!kept)
        added.clear();
    db.CloseQuery();
    if (list) {
        list->AppendRows(added);
        list->SetBusy(false);
    }
    return kept ? int(added.size()) : -1;
}

} // namespace LibraryImport
