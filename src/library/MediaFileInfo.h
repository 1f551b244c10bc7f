#pragma once

#include <QString>

// One music file as a row of the library list or the play list.
struct MediaFileInfo {
    QString album;
    QString artist;
    QString fileType;
    QString genre;
    QString path; // as LocalPath keeps it
    QString title;
    QString year;
    int bitRate = 0; // kbit/s
    int id = -1;     // nId; only rows read from the database have one
    int fileSize = 0;
    int duration = 0; // whole seconds
};
