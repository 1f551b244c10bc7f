/*
 * Converts between a FileInfo row and MediaFileInfo and cuts texts to the byte widths of their
 * columns.
 */
#include "FileInfoRow.h"

#include "CodePage.h"

namespace {
QString Fit(const QString& text, int width) {
    // One byte stays for the terminating zero: the title width of 201 allows 200 GB18030 bytes.
    return CodePage::truncateToBytes(text, width - 1);
}
} // namespace

void FileInfoRow::FitTexts() {
    chExt = Fit(chExt, kExtWidth);
    chTitle = Fit(chTitle, kTitleWidth);
    chArtist = Fit(chArtist, kTextWidth);
    chAlbum = Fit(chAlbum, kTextWidth);
    chYear = Fit(chYear, kTextWidth);
    chGenre = Fit(chGenre, kTextWidth);
}

MediaFileInfo FileInfoRow::ToMediaFileInfo() const {
    MediaFileInfo info;
    info.album = chAlbum;
    info.artist = chArtist;
    info.fileType = chExt;
    info.genre = chGenre;
    info.path = chPath;
    info.title = chTitle;
    info.year = chYear;
    info.bitRate = nBitRate;
    info.id = nId;
    info.fileSize = nDataSize;
    info.duration = TimeLength;
    return info;
}

// nId, nClassId and nIndex are left untouched; the texts are cut at the end, chPath never.
void FileInfoRow::SetFile(const MediaFileInfo& info) {
    chExt = info.fileType;
    chTitle = info.title;
    chArtist = info.artist;
    chAlbum = info.album;
    chYear = info.year;
    chGenre = info.genre;
    TimeLength = info.duration;
    nBitRate = info.bitRate;
    nDataSize = info.fileSize;
    chPath = info.path;
    FitTexts();
}
