#pragma once

// The columns of the library list and the play list.
enum LibraryColumn : int {
    ColIcon = 0,
    ColTitle,
    ColArtist,
    ColAlbum,
    ColYear,
    ColGenre,
    ColDuration,
    ColBitRate,
    ColSize,
    ColPath,
    kLibraryColumnCount
};

// Columns whose texts are tag texts the user may edit.
constexpr bool IsTagColumn(int column) {
    return column >= ColTitle && column <= ColGenre;
}
