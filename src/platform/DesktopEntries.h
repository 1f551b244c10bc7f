#pragma once

#include <QString>
#include <QStringList>

// The freedesktop files that start the program with the desktop session and
// put it on the desktop and in the applications menu. Each file is written
// whole under a temporary name and renamed into place, so writing it again
// replaces it and a failure never leaves half a file.
namespace DesktopEntries {

struct Launcher {
    QString name;    // the entry's name and file name
    QString comment; // its description
    QString program; // the full path it starts, without arguments
    QString icon;    // an icon file's full path, or empty
};

// ~/.config/autostart/melodex.desktop (under XDG_CONFIG_HOME).
QString AutorunPath();
// On: the autostart entry starts programDirectory + "melodex", whatever the
// running file is called. Off: the entry is removed; none there is no failure.
bool SetAutorun(bool on, const QString& programDirectory);

// The desktop folder's and the applications folder's file for a launcher name.
QStringList ShortcutPaths(const QString& name);
// Writes the launcher into both folders, replacing an earlier one; true when
// both were written. A folder that cannot be had is skipped.
bool CreateShortcuts(const Launcher& launcher);

// The text of a desktop entry; empty when a field holds a line break, which
// would let it add keys of its own.
QString EntryText(const Launcher& launcher, bool autostart);

} // namespace DesktopEntries
