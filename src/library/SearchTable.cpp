#include "SearchTable.h"

#include "FailedBuilds.h"

#include <sqlite3.h>

#include <array>
#include <memory>
#include <string>

namespace {

constexpr char kTable[] = "CREATE TABLE FileInfoSearch (nId INTEGER PRIMARY KEY, chTags TEXT, "
                          "chPath)";
constexpr std::array kTagColumns = {"chTitle", "chArtist", "chAlbum", "chYear", "chGenre"};

// The tag columns as the search joins them, each name with prefix before it.
std::string JoinedTags(const char* prefix) {
    std::string joined;
    for (const char* column : kTagColumns)
        joined += (joined.empty() ? "" : " || ") + std::string(prefix) + column;
    return joined;
}

// A row is deleted before it is written, never replaced: the conflict clause
// of the statement that fires a trigger overrides the trigger's own, so
// OR REPLACE here would turn into the firing statement's OR IGNORE or ABORT.
// Rows that REPLACE deletes from FileInfo without firing the delete trigger
// stay behind harmlessly: the search joins FileInfo by nId.
constexpr char kInsertTriggerHead[] =
    "CREATE TRIGGER FileInfoSearchInsert AFTER INSERT ON FileInfo BEGIN "
    "DELETE FROM FileInfoSearch WHERE nId = NEW.nId; ";
constexpr char kUpdateTriggerHead[] =
    "CREATE TRIGGER FileInfoSearchUpdate AFTER UPDATE ON FileInfo BEGIN "
    "DELETE FROM FileInfoSearch WHERE nId = OLD.nId; "
    "DELETE FROM FileInfoSearch WHERE nId = NEW.nId; ";
constexpr char kDeleteTrigger[] =
    "CREATE TRIGGER FileInfoSearchDelete AFTER DELETE ON FileInfo BEGIN "
    "DELETE FROM FileInfoSearch WHERE nId = OLD.nId; END";

// The table and its triggers. SQLite stores them as written, so the schema
// check below compares them word for word.
const std::array<std::string, 4>& Schema() {
    static const std::string writeRow =
        "INSERT INTO FileInfoSearch VALUES (NEW.nId, " + JoinedTags("NEW.") + ", NEW.chPath); END";
    static const std::array<std::string, 4> schema = {
        kTable, kInsertTriggerHead + writeRow, kUpdateTriggerHead + writeRow, kDeleteTrigger};
    return schema;
}

const std::string& Fill() {
    static const std::string fill =
        "INSERT INTO FileInfoSearch SELECT nId, " + JoinedTags("") + ", chPath FROM FileInfo";
    return fill;
}

constexpr char kDrop[] = "DROP TRIGGER IF EXISTS FileInfoSearchInsert; "
                         "DROP TRIGGER IF EXISTS FileInfoSearchUpdate; "
                         "DROP TRIGGER IF EXISTS FileInfoSearchDelete; "
                         "DROP TABLE IF EXISTS FileInfoSearch";
constexpr char kStoredSchema[] =
    "SELECT sql FROM sqlite_schema WHERE name IN ('FileInfoSearch', 'FileInfoSearchInsert', "
    "'FileInfoSearchUpdate', 'FileInfoSearchDelete')";
// Where nId is not the row id (no INTEGER PRIMARY KEY, WITHOUT ROWID, or the
// DESC quirk that makes a separate key index), VACUUM may renumber rows and
// nId need not be unique: the table would drift from FileInfo.
constexpr char kIdIsRowId[] =
    "SELECT (SELECT count(*) FROM pragma_table_info('FileInfo') WHERE pk > 0) = 1 "
    "AND EXISTS (SELECT 1 FROM pragma_table_info('FileInfo') WHERE pk = 1 "
    "AND name = 'nId' COLLATE NOCASE AND type = 'INTEGER' COLLATE NOCASE) "
    "AND NOT EXISTS (SELECT 1 FROM pragma_index_list('FileInfo') WHERE origin = 'pk')";
// Writes to FileInfo compile the triggers: a trigger that does not fit this
// file's FileInfo must never reach the file, or every later write fails.
constexpr std::array kWrites = {"INSERT INTO FileInfo (nId) VALUES (NULL)",
                                "UPDATE FileInfo SET nId = nId WHERE 0",
                                "DELETE FROM FileInfo WHERE 0"};

struct StatementFree {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFree>;

Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return Statement(raw);
}

bool Run(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SchemaStands(sqlite3* db) {
    Statement statement = Prepare(db, kStoredSchema);
    if (!statement)
        return false;
    size_t found = 0;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        bool ours = false;
        for (const std::string& expected : Schema())
            ours = ours || (sql && sql == expected);
        if (!ours)
            return false;
        ++found;
    }
    return found == Schema().size();
}

bool IdIsRowId(sqlite3* db) {
    Statement statement = Prepare(db, kIdIsRowId);
    return statement && sqlite3_step(statement.get()) == SQLITE_ROW &&
           sqlite3_column_int(statement.get(), 0) == 1;
}

bool WritesCompile(sqlite3* db) {
    for (const char* sql : kWrites)
        if (!Prepare(db, sql))
            return false;
    return true;
}

int BusyTimeoutMs(sqlite3* db) {
    Statement statement = Prepare(db, "PRAGMA busy_timeout");
    return statement && sqlite3_step(statement.get()) == SQLITE_ROW
               ? sqlite3_column_int(statement.get(), 0)
               : 0;
}

bool Build(sqlite3* db) {
    if (!Run(db, kDrop))
        return false;
    for (const std::string& sql : Schema())
        if (!Run(db, sql.c_str()))
            return false;
    return Run(db, Fill().c_str()) && WritesCompile(db);
}

bool BuildInTransaction(sqlite3* db) {
    if (!Run(db, "BEGIN IMMEDIATE"))
        return false;
    if (Build(db) && Run(db, "COMMIT"))
        return true;
    Run(db, "ROLLBACK");
    return false;
}

// A build would rather wait for the next search than hold this one up
// behind another program's lock; the connection's other work keeps its wait.
bool BuildWithoutWaiting(sqlite3* db) {
    const int timeoutMs = BusyTimeoutMs(db);
    sqlite3_busy_timeout(db, 0);
    const bool built = BuildInTransaction(db);
    sqlite3_busy_timeout(db, timeoutMs);
    return built;
}

} // namespace

namespace SearchTable {

bool Ensure(sqlite3* db) {
    if (SchemaStands(db))
        return true;
    const char* name = sqlite3_db_filename(db, "main");
    const std::string file = name ? name : "";
    FailedBuilds& failures = FailedBuilds::Instance();
    if (sqlite3_db_readonly(db, "main") != 0 || !IdIsRowId(db) || failures.Recent(file))
        return false;
    const bool built = BuildWithoutWaiting(db);
    failures.Record(file, built);
    return built;
}

} // namespace SearchTable
