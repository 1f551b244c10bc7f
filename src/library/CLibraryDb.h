#pragma once

#include "FileInfoRow.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <map>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Access to the library database FileInfo.fif (SQLite). One object serves one
// operation: open a statement, walk or change its rows through the row
// buffer, close. Rows are read into memory when the statement opens, so
// writes during a walk never disturb it.
class CLibraryDb {
public:
    CLibraryDb() = default;
    ~CLibraryDb();
    CLibraryDb(const CLibraryDb&) = delete;
    CLibraryDb& operator=(const CLibraryDb&) = delete;

    // sql: one of LibrarySql's statements over FileInfo (empty: all rows);
    // params bound to its '?' in order. False when the file or the
    // statement fails.
    bool OpenQuery(const QString& dbPath, const char* sql, const QVariantList& params = {});
    // The rows of LibrarySql::kSearch for params, read through the search
    // table (SearchTable.h) wherever the file can hold it.
    bool OpenSearch(const QString& dbPath, const QVariantList& params);
    bool NextRow();
    bool LastRow();
    void RestartRows();
    // Write the buffer into the current row, add it as a new row, delete the
    // current row. False when the database refuses.
    bool WriteRow();
    bool AddRow();
    bool RemoveRow();
    void CloseQuery();

    // All changes up to Commit land at once, or not at all.
    bool BeginTransaction();
    bool Commit();

    qsizetype RowCount() const { return qsizetype(m_rows.size()); }
    // Every row of the statement, in order (for filling lists).
    const std::vector<FileInfoRow>& Rows() const { return m_rows; }

    FileInfoRow m_row;

    enum class TreeOutcome { NotAvailable, NoRow, Text };
    static TreeOutcome LoadTreeText(const QString& dbPath, QByteArray& text);
    static bool SaveTreeText(const QString& dbPath, const QByteArray& text);

    struct StatementFree {
        void operator()(sqlite3_stmt* statement) const;
    };

private:
    bool Open(const QString& dbPath);
    template <typename... Values> bool Execute(const char* sql, const Values&... values);
    bool ReadRows(const char* sql, const QVariantList& params);

    // Row writes reuse their prepared statements (an import writes thousands).
    std::map<const char*, std::unique_ptr<sqlite3_stmt, StatementFree>> m_writes;
    sqlite3* m_db = nullptr;
    std::vector<FileInfoRow> m_rows;
    qsizetype m_current = -1;
};
