#pragma once

struct sqlite3;

// FileInfoSearch: per FileInfo row, the joined tag columns and the path, so
// the local search reads two values per row instead of decoding every
// FileInfo record. Triggers in plain SQL keep it right on every write to
// FileInfo, by this program or any other that opens the file.
namespace SearchTable {

// The table and its triggers as they must stand: built and filled in one
// transaction when missing or changed. False when the file cannot hold them
// (read only, busy, or a FileInfo whose nId is not its row id); the search
// then scans FileInfo itself. A build never waits for another connection's
// lock, and after one fails no search in this process tries that file again
// for a while (FailedBuilds.h).
bool Ensure(sqlite3* db);

} // namespace SearchTable
