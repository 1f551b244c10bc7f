#pragma once

// Every statement the library runs. Values are bound parameters, so a name
// with an apostrophe simply matches; '%' and '_' keep their LIKE meaning.
namespace LibrarySql {

// Rows in id order: the last row holds the highest id (the import's next id).
inline constexpr char kAllRows[] =
    " \tSELECT \t\tnId, \t\tnClassId, \t\tnIndex, \t\tchExt, \t\tchTitle, \t\tchArtist, "
    "\t\tchAlbum, \t\tTimeLength, \t\tchYear, \t\tchGenre, \t\tnBitRate, \t\tnDataSize, "
    "\t\tchPath  \t\tFROM FileInfo";
// The last row of kAllRows alone: the import's next id without reading the table.
inline constexpr char kLastRow[] =
    " \tSELECT \t\tnId, \t\tnClassId, \t\tnIndex, \t\tchExt, \t\tchTitle, \t\tchArtist, "
    "\t\tchAlbum, \t\tTimeLength, \t\tchYear, \t\tchGenre, \t\tnBitRate, \t\tnDataSize, "
    "\t\tchPath  \t\tFROM FileInfo ORDER BY nId DESC LIMIT 1";
inline constexpr char kById[] = "SELECT * FROM FileInfo WHERE nId=?";
inline constexpr char kByTwoIds[] = "SELECT* FROM FileInfo WHERE (nId=?) OR (nId=?)";
inline constexpr char kTopicInOrder[] = "SELECT * FROM FileInfo WHERE nClassId=? ORDER BY nIndex";
inline constexpr char kTopic[] = "SELECT * FROM FileInfo WHERE nClassId=?";
inline constexpr char kArtistIndex[] = "SELECT * FROM FileInfo WHERE chArtist LIKE '%' || ? || '%'";
inline constexpr char kAlbumIndex[] = "SELECT * FROM FileInfo WHERE chAlbum LIKE '%' || ? || '%'";
inline constexpr char kGenreIndex[] = "SELECT * FROM FileInfo WHERE chGenre LIKE '%' || ? || '%'";
// The keyword, then its GB18030 bytes: a file name that is not UTF-8 is
// found by the text it shows. The joined columns LIKE the keyword, or the path
// LIKE its bytes (SearchFunction.h), in one call per row.
inline constexpr char kSearch[] =
    "SELECT * FROM FileInfo WHERE "
    "melodex_search(?, ?, chTitle, chArtist, chAlbum, chYear, chGenre, chPath)";
// kSearch's rows, in the same order, through the table SearchTable keeps.
// CROSS JOIN keeps the search table outside, so FileInfo is read for hits only.
inline constexpr char kSearchTable[] =
    "SELECT FileInfo.* FROM FileInfoSearch CROSS JOIN FileInfo ON FileInfo.nId = "
    "FileInfoSearch.nId WHERE melodex_search(?, ?, FileInfoSearch.chTags, FileInfoSearch.chPath)";
inline constexpr char kTree[] = " \tSELECT \t\tnId, \t\tnSize, \t\tchData  \t\tFROM ItemDir";

} // namespace LibrarySql
