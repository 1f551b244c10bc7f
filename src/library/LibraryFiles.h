#pragma once

#include <QString>

// The library's own file operations on music files. Paths are as LocalPath
// keeps them, so files whose names are not UTF-8 are moved by their exact bytes.
namespace LibraryFiles {

enum class Result { Done, Exists, Failed };

// Moves or copies path into folder (ending in '/') under its own name.
// Without overwrite, an existing target is left alone and reported.
Result MoveTo(const QString& path, const QString& folder, bool overwrite);
Result CopyTo(const QString& path, const QString& folder, bool overwrite);
// Moves the file to the desktop's trash (freedesktop.org layout), so the
// deletion can be undone.
bool MoveToTrash(const QString& path);

} // namespace LibraryFiles
