#pragma once

// How downloaded files are named: from the title, artist and album (in that
// order, run together), or as the file in the download address.
struct NamingFlags {
    int nByTitle = 0;
    int nByArtist = 0;
    int nByAlbum = 0;
    int nByUrlName = 0;
};
