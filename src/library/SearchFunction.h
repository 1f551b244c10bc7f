#pragma once

struct sqlite3;

// The local search's row test as an SQL function, so a scan of the whole
// library costs one call per row instead of a joined text and two LIKE walks:
//   melodex_search(keyword, keywordBytes, column, ..., chPath)
// is, row by row, exactly
//   column||...||chPath LIKE '%'||keyword||'%'
//   OR chPath LIKE '%'||keywordBytes||'%'
// with the tag columns given one by one (chTitle, chArtist, chAlbum, chYear,
// chGenre) or already joined.
namespace SearchFunction {

bool Register(sqlite3* db);

} // namespace SearchFunction
