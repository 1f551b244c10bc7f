/*
 * A table model whose m_rows holds one MediaFileInfo per row, with cells rendered by CellText. Tag
 * edits, cut and paste, deletion, reordering and path changes each open a fresh CLibraryDb on
 * m_dbPath, look up the row by id and write it, then update m_rows between the matching begin/end
 * notifications or with dataChanged. sort reorders m_rows stably, moves persistent indexes to the
 * new rows and emits rowsSorted. m_dbPath must be set before any edit or link command can reach
 * the database.
 */
#include "LibraryListModel.h"

#include "CLibraryDb.h"
#include "CodePage.h"
#include "LibrarySql.h"
#include "LocalPath.h"
#include "StringTable.h"
#include "TagReader.h"

#include <algorithm>
#include <numeric>

namespace {
// The edit of a year cell stores at most 20 bytes, whatever the column holds.
constexpr int kEditedYearBytes = 20;

// Pads to two digits, then keeps the last two: 5 gives "05", 123 gives "23".
QString TwoDigits(int value) {
    return QString::number(value).rightJustified(2, '0').right(2);
}

// Returns nullptr for any other column. setData and EditTag dereference the result only after
// IsTagColumn has passed.
QString* TagField(FileInfoRow& row, int column) {
    switch (column) {
    case ColTitle:
        return &row.chTitle;
    case ColArtist:
        return &row.chArtist;
    case ColAlbum:
        return &row.chAlbum;
    case ColYear:
        return &row.chYear;
    case ColGenre:
        return &row.chGenre;
    default:
        return nullptr;
    }
}

QString* TagField(MediaFileInfo& info, int column) {
    switch (column) {
    case ColTitle:
        return &info.title;
    case ColArtist:
        return &info.artist;
    case ColAlbum:
        return &info.album;
    case ColYear:
        return &info.year;
    case ColGenre:
        return &info.genre;
    default:
        return nullptr;
    }
}

// These columns sort by their integer value rather than by their displayed text.
bool IsNumberColumn(int column) {
    return column == ColDuration || column == ColBitRate || column == ColSize;
}

// Any column other than duration or bit rate yields fileSize; it is called only for number
// columns.
qint64 NumberKey(const MediaFileInfo& info, int column) {
    return column == ColDuration ? info.duration
                                 : (column == ColBitRate ? info.bitRate : info.fileSize);
}

// Row numbers in the order of their keys; equal keys keep their order.
template <class Key>
std::vector<int> SortedOrder(const std::vector<Key>& keys, Qt::SortOrder order) {
    // rows starts as 0..n-1. stable_sort keeps ties in their original order in both directions.
    // Example: keys {3,1,3} give {1,0,2} ascending and {0,2,1} descending.
    std::vector<int> rows(keys.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? keys[size_t(a)] < keys[size_t(b)]
                                           : keys[size_t(b)] < keys[size_t(a)];
    });
    return rows;
}
} // namespace

LibraryListModel::LibraryListModel(QObject* parent) : QAbstractTableModel(parent) {}

int LibraryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LibraryListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kLibraryColumnCount;
}

// Example: 3725 seconds gives "01:02:05". Hours past 99 keep only their last two digits.
QString LibraryListModel::DurationText(int seconds) {
    return TwoDigits(seconds / 3600) + ':' + TwoDigits(seconds / 60 % 60) + ':' +
           TwoDigits(seconds % 60);
}

// Adds one to the whole kilobytes, so 0 bytes shows "1 KB". Commas go every three digits from the
// right: 2000000 bytes gives 1953 + 1 = 1954, shown as "1,954 KB".
QString LibraryListModel::SizeText(int bytes) {
    QString digits = QString::number(qint64(bytes) / 1024 + 1);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, ',');
    return digits + " KB";
}

QString LibraryListModel::BitRateText(int kbps) {
    return QString::number(kbps) + "kbps";
}

// Supplies the display and edit text, the path tooltip, and the sort keys of text columns.
QString LibraryListModel::CellText(const MediaFileInfo& info, int column) {
    switch (column) {
    case ColTitle:
        return info.title;
    case ColArtist:
        return info.artist;
    case ColAlbum:
        return info.album;
    case ColYear:
        return info.year;
    case ColGenre:
        return info.genre;
    case ColDuration:
        return DurationText(info.duration);
    case ColBitRate:
        return BitRateText(info.bitRate);
    case ColSize:
        return SizeText(info.fileSize);
    case ColPath:
        return LocalPath::display(info.path);
    default:
        return {};
    }
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const MediaFileInfo& info = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return CellText(info, index.column());
    case Qt::TextAlignmentRole:
        // Columns from ColDuration to ColSize are right-aligned; all others are left-aligned.
        return int(Qt::AlignVCenter) |
               int(index.column() >= ColDuration && index.column() <= ColSize ? Qt::AlignRight
                                                                              : Qt::AlignLeft);
    case Qt::ToolTipRole:
        return index.column() == ColPath ? CellText(info, ColPath) : QVariant();
    default:
        return {};
    }
}

QVariant LibraryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The first column has no header: its 0 entry shows an empty string.
    static const int kHeaders[kLibraryColumnCount] = {0,
                                                      Res::IDS_COLUMN_TITLE,
                                                      Res::IDS_COLUMN_ARTIST,
                                                      Res::IDS_COLUMN_ALBUM,
                                                      Res::IDS_COLUMN_YEAR,
                                                      Res::IDS_COLUMN_GENRE,
                                                      Res::IDS_COLUMN_DURATION,
                                                      Res::IDS_COLUMN_BIT_RATE,
                                                      Res::IDS_COLUMN_SIZE,
                                                      Res::IDS_COLUMN_PATH};
    // Vertical headers and out-of-range sections fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= kLibraryColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return kHeaders[section] ? Res::LoadResString(kHeaders[section]) : QString();
    return {};
}

Qt::ItemFlags LibraryListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // A cell is editable only while editing is enabled and the column holds a tag.
    if (index.isValid() && m_bEditEnabled && IsTagColumn(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool LibraryListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        !IsTagColumn(index.column()))
        return false;
    // The editor commits every cell it leaves; an unchanged text leaves the
    // database and the file's tag alone.
    if (value.toString() == *TagField(m_rows[size_t(index.row())], index.column()))
        return true;
    EditTag(index.row(), index.column(), value.toString());
    emit dataChanged(index, index);
    return true;
}

// The in-memory record changes first, so the list shows the new text even if the database row is
// not found. Only the database copy of a year is cut to 20 bytes; the record and the file tag get
// the full text. The return value is the tag write's.
bool LibraryListModel::EditTag(int row, int column, const QString& text) {
    MediaFileInfo& record = m_rows[size_t(row)];
    *TagField(record, column) = text;
    CLibraryDb db;
    if (db.OpenQuery(m_dbPath, LibrarySql::kById, {record.id}) && db.NextRow()) {
        *TagField(db.m_row, column) =
            column == ColYear ? CodePage::truncateToBytes(text, kEditedYearBytes) : text;
        db.WriteRow();
    }
    db.CloseQuery();
    return TagReader::WriteMediaTag(record.path, column, text);
}

// Example: a text column with toggle true gives true != false, which is ascending; a number column
// with toggle true gives descending. When toggle is false both directions flip.
Qt::SortOrder LibraryListModel::ToggleOrder(int column, bool toggle) {
    return toggle != IsNumberColumn(column) ? Qt::AscendingOrder : Qt::DescendingOrder;
}

void LibraryListModel::sort(int column, Qt::SortOrder order) {
    // With fewer than two rows no layout signals are sent.
    if (column < 0 || column >= kLibraryColumnCount || m_rows.size() < 2)
        return;
    std::vector<int> sortedRows;
    if (IsNumberColumn(column)) {
        std::vector<qint64> keys;
        keys.reserve(m_rows.size());
        for (const MediaFileInfo& info : m_rows)
            keys.push_back(NumberKey(info, column));
        sortedRows = SortedOrder(keys, order);
    } else {
        std::vector<QString> keys;
        keys.reserve(m_rows.size());
        for (const MediaFileInfo& info : m_rows)
            keys.push_back(CellText(info, column));
        sortedRows = SortedOrder(keys, order);
    }
    // Views are told before m_rows changes, and persistent indexes are remapped before
    // layoutChanged.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // newRowOf inverts sortedRows: sortedRows {2,0,1} gives newRowOf {1,2,0}.
    std::vector<int> newRowOf(m_rows.size());
    std::vector<MediaFileInfo> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < sortedRows.size(); ++i) {
        newRowOf[size_t(sortedRows[i])] = int(i);
        sorted.push_back(std::move(m_rows[size_t(sortedRows[i])]));
    }
    m_rows = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(this->index(newRowOf[size_t(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit rowsSorted(QList<int>(sortedRows.begin(), sortedRows.end()));
}

// at is clamped, so -1 inserts at the top and any value past the end appends.
void LibraryListModel::InsertRecord(const MediaFileInfo& record, int at) {
    at = std::clamp(at, 0, rowCount());
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, record);
    endInsertRows();
}

void LibraryListModel::InsertFileRow(const FileInfoRow& row, int at) {
    InsertRecord(row.ToMediaFileInfo(), at);
}

void LibraryListModel::AppendRows(const std::vector<FileInfoRow>& rows) {
    if (rows.empty())
        return;
    // One insert notification covers the whole block.
    beginInsertRows({}, rowCount(), rowCount() + int(rows.size()) - 1);
    m_rows.reserve(m_rows.size() + rows.size());
    for (const FileInfoRow& row : rows)
        m_rows.push_back(row.ToMediaFileInfo());
    endInsertRows();
}

void LibraryListModel::DeleteListRow(int row) {
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void LibraryListModel::ClearRows() {
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void LibraryListModel::ShowQuery(const char* sql, const QVariantList& params) {
    ShowRows([&](CLibraryDb& db) { return db.OpenQuery(m_dbPath, sql, params); });
}

void LibraryListModel::ShowRows(const std::function<bool(CLibraryDb&)>& open) {
    // The list is cleared before open runs, so it stays empty when open fails.
    ClearRows();
    CLibraryDb db;
    if (open(db))
        AppendRows(db.Rows());
}

// Not bounds-checked: callers pass rows they have already checked. The whole row is reported as
// changed.
void LibraryListModel::SetRecord(int row, const MediaFileInfo& record) {
    m_rows[size_t(row)] = record;
    emit dataChanged(index(row, 0), index(row, kLibraryColumnCount - 1));
}

// Ids are stored rather than row numbers, so sorting or reloading the list before pasting does not
// change what is pasted. Invalid rows are skipped.
void LibraryListModel::CutLinks(const QList<int>& rows) {
    m_bCutPending = true;
    m_arrCutIds.clear();
    for (int row : rows)
        if (row >= 0 && row < rowCount())
            m_arrCutIds.push_back(m_rows[size_t(row)].id);
}

// Each id is read again from the database, and ids whose rows are gone are skipped. Each moved row
// is appended to the end of the list. Meeting a row already in classId ends the loop, leaving
// later ids unmoved.
int LibraryListModel::PasteLinks(int classId) {
    m_bCutPending = false;
    m_bBusy = true;
    bool stopped = false;
    for (int id : m_arrCutIds) {
        CLibraryDb db;
        if (!db.OpenQuery(m_dbPath, LibrarySql::kById, {id}) || !db.NextRow())
            continue;
        // Pasting into the topic the links came from: nothing more to do.
        if (db.m_row.nClassId == classId) {
            stopped = true;
            break;
        }
        db.m_row.nClassId = classId;
        db.WriteRow();
        InsertFileRow(db.m_row, rowCount());
    }
    m_bBusy = false;
    // 0 selects the first row; -1 when the paste stopped or the list is empty.
    return stopped || m_rows.empty() ? -1 : 0;
}

int LibraryListModel::DeleteLinks(const QList<int>& rows) {
    m_bBusy = true;
    // Walks from the last row to the first, so removing a row never shifts the rows still to be
    // visited; this needs the ascending input. The list row is removed whenever the query opens,
    // even if no database row matched.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        if (*row < 0 || *row >= rowCount())
            continue;
        CLibraryDb db;
        if (!db.OpenQuery(m_dbPath, LibrarySql::kById, {m_rows[size_t(*row)].id}))
            continue;
        if (db.NextRow())
            db.RemoveRow();
        DeleteListRow(*row);
    }
    m_bBusy = false;
    return m_rows.empty() ? -1 : 0;
}

// Swaps the two records in the list, then swaps the nIndex of their database rows so kTopicInOrder
// shows the same order. The database may return the two rows in either order; the swap works the
// same both ways. Example: A at index 3 and B at index 7 become A 7, B 3. Unless exactly two rows
// come back, only the list changes.
int LibraryListModel::MoveLink(int row, int step) {
    const int other = row + step;
    if (row < 0 || row >= rowCount() || other < 0 || other >= rowCount())
        return -1;
    const MediaFileInfo moved = m_rows[size_t(row)];
    SetRecord(row, m_rows[size_t(other)]);
    SetRecord(other, moved);
    CLibraryDb db;
    // After the SetRecord calls, m_rows[row] holds the other record, so the query takes both ids.
    if (db.OpenQuery(m_dbPath, LibrarySql::kByTwoIds, {moved.id, m_rows[size_t(row)].id}) &&
        db.RowCount() == 2) {
        db.NextRow();
        const FileInfoRow first = db.m_row;
        db.NextRow();
        const int secondIndex = db.m_row.nIndex;
        db.m_row.nIndex = first.nIndex;
        db.WriteRow();
        db.RestartRows();
        db.NextRow();
        db.m_row.nIndex = secondIndex;
        db.WriteRow();
    }
    return other;
}

// The row moves to the top with nIndex 0 only if its database row is found; either way 0 is
// returned.
int LibraryListModel::MoveLinkToTop(int row) {
    if (row < 0 || row >= rowCount())
        return -1;
    CLibraryDb db;
    if (db.OpenQuery(m_dbPath, LibrarySql::kById, {m_rows[size_t(row)].id}) && db.NextRow()) {
        DeleteListRow(row);
        db.m_row.nIndex = 0;
        db.WriteRow();
        InsertFileRow(db.m_row, 0);
    }
    return 0;
}

// The new path is folder plus the old file name. The list row is updated even when no database row
// matches.
void LibraryListModel::SetMovedPaths(const QList<int>& rows, const QString& folder) {
    for (int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        MediaFileInfo record = m_rows[size_t(row)];
        record.path = folder + LocalPath::fileName(record.path);
        CLibraryDb db;
        if (db.OpenQuery(m_dbPath, LibrarySql::kById, {record.id}) && db.NextRow()) {
            db.m_row.chPath = record.path;
            db.WriteRow();
        }
        SetRecord(row, record);
    }
}
