#pragma once

#include "MediaFileInfo.h"

#include <QString>

// One row of table FileInfo, in its column order.
struct FileInfoRow {
    int nId = 0;
    int nClassId = 0;
    int nIndex = 0;
    QString chExt;
    QString chTitle;
    QString chArtist;
    QString chAlbum;
    int TimeLength = 0;
    QString chYear;
    QString chGenre;
    int nBitRate = 0;
    int nDataSize = 0;
    QString chPath;

    // Column widths in bytes, the terminating zero included: a text holds at
    // most one byte less, counted in GB18030.
    static constexpr int kExtWidth = 21;
    static constexpr int kTitleWidth = 201;
    static constexpr int kTextWidth = 51; // artist, album, year, genre

    // Texts cut to their columns. Paths are never cut: a cut path names
    // another file, or none.
    void FitTexts();

    MediaFileInfo ToMediaFileInfo() const;
    // Texts and numbers of a file read by ReadMediaInfo; ids stay as they are.
    void SetFile(const MediaFileInfo& info);
};
