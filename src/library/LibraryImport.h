#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class LibraryListModel;

// Music files into the library.
namespace LibraryImport {

enum class Outcome { Imported, NotMusic, Unreadable, NotKept };
// Told of a path, with why it was not imported (empty when it was).
using Report = std::function<void(const QString& path, Outcome outcome, const QString& reason)>;

// Appends every "*.mp3" name of folder and all its subfolders as a full
// path: the folder's own files first, then each subfolder's (depth first, a
// folder before its children), names in byte order. A folder reached again
// through a link is walked once. Names that are not UTF-8 are kept byte for
// byte (LocalPath). Each folder that cannot be read goes to report.
void CollectMusicFiles(const QString& folder, QStringList& paths, const Report& report = {});

// Imports paths (stored as full paths) in order under class id classId (0:
// the library as a whole), in one transaction, and appends the new rows to
// list (when given). Ids follow the last row's id. Each path is reported
// after the commit, by what the database kept. Returns the number of files
// imported; -1 when the database cannot be opened or does not keep the
// import.
int ImportFiles(const QString& dbPath, const QStringList& paths, int classId,
                LibraryListModel* list = nullptr, const Report& report = {});

} // namespace LibraryImport
