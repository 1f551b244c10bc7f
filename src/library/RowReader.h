#pragma once

#include "FileInfoRow.h"

#include <QString>

#include <array>
#include <string>

struct sqlite3_stmt;

// Reads a statement's rows. Extensions, years, genres, albums and artists
// mostly repeat from row to row, and a search may read 100,000 rows: such a
// text with the same bytes as the one above it shares that row's string.
class RowReader {
public:
    // FileInfo's columns, in table order, start every row read.
    static constexpr int kColumns = 13;

    explicit RowReader(sqlite3_stmt* statement) : m_statement(statement) {}
    FileInfoRow Read();

private:
    QString RepeatedText(int column);

    struct Last {
        bool read = false;
        std::string bytes;
        QString text;
    };
    sqlite3_stmt* m_statement;
    std::array<Last, kColumns> m_last;
};
