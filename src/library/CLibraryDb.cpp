/*
 * Wraps one SQLite connection to the library file. Open sets the connection up, ReadRows copies
 * every result row into m_rows, and NextRow, LastRow and RestartRows move m_current through that
 * copy while m_row holds the row being looked at or edited. WriteRow, AddRow and RemoveRow go
 * through Execute, which keeps one prepared statement per SQL pointer in m_writes, and they change
 * m_rows only after the database accepts. The static tree functions each use a short-lived object
 * of their own.
 */
#include "CLibraryDb.h"

#include "LibrarySql.h"
#include "LocalPath.h"
#include "RowReader.h"
#include "SearchFunction.h"
#include "SearchTable.h"

#include <sqlite3.h>

#include <memory>
#include <tuple>

namespace {
// How long a statement waits for a lock held by another connection before failing as busy.
constexpr int kBusyTimeoutMs = 3000;

// nId is set too, so a row may change its id; the WHERE names the id it had when read.
constexpr char kUpdateRow[] =
    "UPDATE FileInfo SET nId=?, nClassId=?, nIndex=?, chExt=?, chTitle=?, chArtist=?, "
    "chAlbum=?, TimeLength=?, chYear=?, chGenre=?, nBitRate=?, nDataSize=?, chPath=? WHERE nId=?";
constexpr char kInsertRow[] = "INSERT INTO FileInfo VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr char kDeleteRow[] = "DELETE FROM FileInfo WHERE nId=?";
// Only the first ItemDir row by rowid holds the tree text.
constexpr char kUpdateTree[] =
    "UPDATE ItemDir SET nSize=?, chData=? WHERE rowid=(SELECT min(rowid) FROM ItemDir)";
constexpr char kInsertTree[] = "INSERT INTO ItemDir (nId, nSize, chData) VALUES (0, ?, ?)";

using Statement = std::unique_ptr<sqlite3_stmt, CLibraryDb::StatementFree>;

// One value into parameter i (from 1), by its column type: texts as the
// bytes LocalPath keeps, byte arrays as blobs, numbers as integers.
int BindOne(sqlite3_stmt* raw, int i, qint64 value) {
    return sqlite3_bind_int64(raw, i, value);
}

int BindOne(sqlite3_stmt* raw, int i, const QString& value) {
    const QByteArray bytes = LocalPath::toBytes(value);
    return sqlite3_bind_text(raw, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

int BindOne(sqlite3_stmt* raw, int i, const QByteArray& value) {
    return sqlite3_bind_blob(raw, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

// Any type other than text or bytes is bound as an integer through toLongLong.
int BindOne(sqlite3_stmt* raw, int i, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return BindOne(raw, i, value.toString());
    case QMetaType::QByteArray:
        return BindOne(raw, i, value.toByteArray());
    default:
        return BindOne(raw, i, value.toLongLong());
    }
}

template <typename... Values>
bool Bind([[maybe_unused]] sqlite3_stmt* raw, const Values&... values) {
    [[maybe_unused]] int i = 0;
    // Parameters are numbered from 1 in argument order; the && fold stops at the first failed bind
    // and is true for no values at all, as for BEGIN and COMMIT.
    return ((BindOne(raw, ++i, values) == SQLITE_OK) && ...);
}

bool Bind(sqlite3_stmt* raw, const QVariantList& params) {
    for (int i = 0; i < params.size(); ++i)
        if (BindOne(raw, i + 1, params[i]) != SQLITE_OK)
            return false;
    return true;
}

Statement Prepare(sqlite3* db, const char* sql, const QVariantList& params) {
    sqlite3_stmt* raw = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return nullptr;
    Statement statement(raw);
    // When a bind fails, the unique_ptr's deleter finalizes the statement on return.
    return Bind(raw, params) ? std::move(statement) : nullptr;
}

// The row's columns in table order, for binding.
auto Values(const FileInfoRow& row) {
    return std::tie(row.nId, row.nClassId, row.nIndex, row.chExt, row.chTitle, row.chArtist,
                    row.chAlbum, row.TimeLength, row.chYear, row.chGenre, row.nBitRate,
                    row.nDataSize, row.chPath);
}
} // namespace

void CLibraryDb::StatementFree::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

CLibraryDb::~CLibraryDb() {
    CloseQuery();
}

bool CLibraryDb::Open(const QString& dbPath) {
    CloseQuery();
    // Allocation statistics cost a global lock per allocation, and a search
    // over a large library allocates for every row; nothing reads them.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    // sqlite3_config takes effect only before SQLite is initialized; being static, the call runs
    // once per process, and its result is not acted on.
    Q_UNUSED(configured);
    // The program never creates the database: it is copied from the template.
    const QByteArray path = LocalPath::toBytes(dbPath);
    // Without SQLITE_OPEN_CREATE a missing file fails here instead of becoming an empty database.
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        CloseQuery();
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // A connection without the search function is closed, so an open connection always has it.
    if (!SearchFunction::Register(m_db)) {
        CloseQuery();
        return false;
    }
    return true;
}

template <typename... Values> bool CLibraryDb::Execute(const char* sql, const Values&... values) {
    if (!m_db)
        return false;
    // Keyed by pointer, not by text: each constant string gets its own cached statement, and
    // CloseQuery empties the map before the connection closes.
    Statement& statement = m_writes[sql];
    if (!statement) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr) != SQLITE_OK)
            return false;
        statement.reset(raw);
    }
    // Reset and cleared before binding, so no state or values of the previous run carry over.
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
    const bool done =
        Bind(statement.get(), values...) && sqlite3_step(statement.get()) == SQLITE_DONE;
    // Reset again so a finished statement holds nothing open until its next use.
    sqlite3_reset(statement.get());
    return done;
}

bool CLibraryDb::ReadRows(const char* sql, const QVariantList& params) {
    Statement statement = Prepare(m_db, sql, params);
    // A statement with fewer columns than RowReader reads is refused before any row is read.
    if (!statement || sqlite3_column_count(statement.get()) < RowReader::kColumns)
        return false;
    RowReader reader(statement.get());
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        m_rows.push_back(reader.Read());
    // An error part way through returns false and leaves the rows read so far; the callers then
    // close everything.
    return rc == SQLITE_DONE;
}

bool CLibraryDb::OpenQuery(const QString& dbPath, const char* sql, const QVariantList& params) {
    if (!Open(dbPath))
        return false;
    // A null or empty sql reads all rows.
    if (!ReadRows(sql && *sql ? sql : LibrarySql::kAllRows, params)) {
        CloseQuery();
        return false;
    }
    return true;
}

bool CLibraryDb::OpenSearch(const QString& dbPath, const QVariantList& params) {
    if (!Open(dbPath))
        return false;
    // The search table is used when Ensure reports it ready; otherwise the plain search runs with
    // the same params.
    const char* sql = SearchTable::Ensure(m_db) ? LibrarySql::kSearchTable : LibrarySql::kSearch;
    if (!ReadRows(sql, params)) {
        CloseQuery();
        return false;
    }
    return true;
}

bool CLibraryDb::NextRow() {
    // From -1 after opening or RestartRows, the first call gives row 0; m_row gets a copy, so
    // edits stay in the buffer until WriteRow.
    if (m_current + 1 >= RowCount())
        return false;
    m_row = m_rows[size_t(++m_current)];
    return true;
}

bool CLibraryDb::LastRow() {
    RestartRows();
    if (m_rows.empty())
        return false;
    // m_current ends on the last row, so a following NextRow returns false.
    m_current = RowCount() - 1;
    m_row = m_rows.back();
    return true;
}

void CLibraryDb::RestartRows() {
    m_current = -1;
}

bool CLibraryDb::WriteRow() {
    if (m_current < 0 || m_current >= RowCount())
        return false;
    FileInfoRow& stored = m_rows[size_t(m_current)];
    m_row.FitTexts();
    const auto write = [&](const auto&... values) {
        // The buffer's 13 columns, then the stored row's nId for the WHERE.
        return Execute(kUpdateRow, values..., stored.nId);
    };
    if (!std::apply(write, Values(m_row)))
        return false;
    // The in-memory copy changes only after the database accepted the update.
    stored = m_row;
    return true;
}

bool CLibraryDb::AddRow() {
    m_row.FitTexts();
    // m_current stays put; the new row is appended after the last, where NextRow still reaches it.
    const auto insert = [&](const auto&... values) { return Execute(kInsertRow, values...); };
    if (!std::apply(insert, Values(m_row)))
        return false;
    m_rows.push_back(m_row);
    return true;
}

bool CLibraryDb::RemoveRow() {
    if (m_current < 0 || m_current >= RowCount())
        return false;
    if (!Execute(kDeleteRow, m_rows[size_t(m_current)].nId))
        return false;
    m_rows.erase(m_rows.begin() + m_current);
    // Stepping back makes the next NextRow land on the row that followed: removing row 3 of 5
    // leaves m_current at 2, and NextRow gives the old row 4, now at index 3.
    --m_current;
    return true;
}

void CLibraryDb::CloseQuery() {
    // Statements are finalized before sqlite3_close, which fails while any statement remains.
    m_writes.clear();
    m_rows.clear();
    m_current = -1;
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

bool CLibraryDb::BeginTransaction() {
    // IMMEDIATE takes the write lock at once, so a competing writer is met here (after the busy
    // timeout) rather than at the first write.
    return Execute("BEGIN IMMEDIATE");
}

bool CLibraryDb::Commit() {
    return Execute("COMMIT");
}

CLibraryDb::TreeOutcome CLibraryDb::LoadTreeText(const QString& dbPath, QByteArray& text) {
    CLibraryDb db;
    if (!db.Open(dbPath))
        return TreeOutcome::NotAvailable;
    Statement statement = Prepare(db.m_db, LibrarySql::kTree, {});
    if (!statement)
        return TreeOutcome::NotAvailable;
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_DONE)
        return TreeOutcome::NoRow;
    if (rc != SQLITE_ROW)
        return TreeOutcome::NotAvailable;
    const int size = sqlite3_column_int(statement.get(), 1);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement.get(), 2));
    const int stored = sqlite3_column_bytes(statement.get(), 2);
    // The stored size is capped by the blob's real length: size 500 over a 300-byte blob gives 300
    // bytes, and a negative size gives an empty text.
    text = QByteArray(data, std::clamp(size, 0, stored));
    return TreeOutcome::Text;
}

bool CLibraryDb::SaveTreeText(const QString& dbPath, const QByteArray& text) {
    CLibraryDb db;
    if (!db.Open(dbPath))
        return false;
    Statement statement = Prepare(db.m_db, LibrarySql::kTree, {});
    if (!statement)
        return false;
    const int rc = sqlite3_step(statement.get());
    // The read statement is finalized before the write runs on the same connection.
    statement.reset();
    if (rc == SQLITE_ROW)
        return db.Execute(kUpdateTree, text.size(), text);
    // With no row yet one is inserted; a read error (neither row nor done) writes nothing.
    return rc == SQLITE_DONE && db.Execute(kInsertTree, text.size(), text);
}
