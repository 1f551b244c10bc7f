/*
 * Read turns the current row of a FileInfo statement into a FileInfoRow, taking columns 0 to 12 by
 * position. Columns whose values repeat from row to row go through RepeatedText. It keeps each
 * column's last bytes and decoded QString, and returns that same string while the bytes stay
 * equal. Title and path are decoded fresh for every row.
 */
#include "RowReader.h"

#include "LocalPath.h"

#include <sqlite3.h>

#include <string_view>

namespace {
QString Text(sqlite3_stmt* statement, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return LocalPath::fromBytes(QByteArrayView(bytes, sqlite3_column_bytes(statement, column)));
}
} // namespace

QString RowReader::RepeatedText(int column) {
    // sqlite3_column_text comes before sqlite3_column_bytes, so the length counted is that of the
    // text form just fetched.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const QByteArrayView view(bytes, sqlite3_column_bytes(m_statement, column));
    // A NULL column bypasses the cache, so it never matches a cached empty text.
    if (!bytes)
        return LocalPath::fromBytes(view);
    Last& last = m_last[size_t(column)];
    // A byte match returns the earlier QString, which then shares its data with the rows before
    // it.
    if (!last.read || std::string_view(view.data(), size_t(view.size())) != last.bytes) {
        last.read = true;
        last.bytes.assign(view.data(), size_t(view.size()));
        last.text = LocalPath::fromBytes(view);
    }
    return last.text;
}

FileInfoRow RowReader::Read() {
    FileInfoRow row;
    row.nId = sqlite3_column_int(m_statement, 0);
    row.nClassId = sqlite3_column_int(m_statement, 1);
    row.nIndex = sqlite3_column_int(m_statement, 2);
    row.chExt = RepeatedText(3);
    row.chTitle = Text(m_statement, 4);
    row.chArtist = RepeatedText(5);
    row.chAlbum = RepeatedText(6);
    row.TimeLength = sqlite3_column_int(m_statement, 7);
    row.chYear = RepeatedText(8);
    row.chGenre = RepeatedText(9);
    row.nBitRate = sqlite3_column_int(m_statement, 10);
    row.nDataSize = sqlite3_column_int(m_statement, 11);
    row.chPath = Text(m_statement, 12);
    return row;
}
