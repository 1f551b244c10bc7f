#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class LibraryListModel;

// Music files into the library.
namespace LibraryImport {

// Appends every "*.mp3" file of folder and all its subfolders: the folder's
// own files first, then each subfolder's (depth first, a folder before its
// children), names in byte order. Names that are not UTF-8 are kept byte
// for byte (LocalPath).
void CollectMusicFiles(const QString& folder, QStringList& paths);

enum class Outcome { Imported, Unreadable, NoDatabase };
// Told of every path in turn.
using Report = std::function<void(const QString& path, Outcome outcome)>;

// Imports paths in order under class id classId (0: the library as a
// whole), in one transaction, and appends the new rows to list (when given).
// Ids follow the last row's id. Returns the number of files imported; -1
// when the database cannot be opened or does not keep the import.
int ImportFiles(const QString& dbPath, const QStringList& paths, int classId,
                LibraryListModel* list = nullptr, const Report& report = {});

} // namespace LibraryImport
