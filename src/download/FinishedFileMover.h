#pragma once

#include <QString>

// Puts a finished download under its final name without ever replacing a
// file: song.mp3, else song(1).mp3, song(2).mp3, ... Within one file system
// the temporary file is renamed (no copy, however large); across file
// systems it is copied to a hidden file beside the target first. Either way
// the final name appears only once the file is complete.
class FinishedFileMover {
public:
    struct Result {
        bool ok = false;
        QString path;  // the name actually used
        QString error; // why it failed
    };

    static Result Move(const QString& temporaryPath, const QString& finalPath);

private:
    // Gives source a free name of the final path's series; false with errno set.
    static bool RenameToFreeName(const QString& source, const QString& finalPath, QString& used);
    static bool CopyToHiddenFile(const QString& source, const QString& hidden);
};
