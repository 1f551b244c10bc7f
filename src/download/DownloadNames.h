#pragma once

#include "NamingFlags.h"

#include <QString>

// File names of downloads: the default name of a job, and the form a name
// takes before it may be joined to the save directory.
namespace DownloadNames {

// The default name from a row's texts and address: the address's last part
// with the by-URL-name flag, else the chosen texts run together (the title
// when none is chosen) with the address's extension.
QString BuildFileName(const QString& title, const QString& artist, const QString& album,
                      const QString& url, const NamingFlags& flags);

// A name that stays one entry of its directory: separators, control
// characters and the characters \ / * < > ? : | " become blanks; a name the
// file system refuses ("", ".", "..") or one too long for it is mended. A
// long name is cut to leave room for a temporary or numbered form of it.
QString SafeFileName(const QString& name);

// The name with "(n)" before its extension: song.mp3 -> song(2).mp3.
QString NumberedName(const QString& path, int n);

} // namespace DownloadNames
