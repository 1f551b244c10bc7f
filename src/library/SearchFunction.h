#pragma once

struct sqlite3;

// The local search's row test as an SQL function, so a scan of the whole
// library costs one call per row instead of a joined text and two LIKE walks:
//   melodex_search(keyword, keywordBytes, chTitle, chArtist, chAlbum, chYear,
//                  chGenre, chPath)
// is, row by row, exactly
//   chTitle||chArtist||chAlbum||chYear||chGenre||chPath LIKE '%'||keyword||'%'
//   OR chPath LIKE '%'||keywordBytes||'%'
namespace SearchFunction {

bool Register(sqlite3* db);

} // namespace SearchFunction
