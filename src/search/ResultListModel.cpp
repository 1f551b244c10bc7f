/*
 * Table model for either the search results or the download list, chosen by a flag at
 * construction. Each row holds one text per column, an image index and a shared DownloadJob. data
 * exposes them through the display, tooltip, image and percent roles. Rows come from AppendResult
 * or InsertRow and change through SetText, SetImage and InvalidateBar, each of which emits
 * dataChanged. SortByColumn reorders rows by the job's own texts, keeps persistent indexes on
 * their records and flips the global sort toggle.
 */
#include "ResultListModel.h"

#include "CodePage.h"
#include "SortToggle.h"
#include "StringTable.h"

#include <algorithm>

namespace {

// Byte order of the GB18030 texts, characters kept whole.
int CompareTexts(const QString& a, const QString& b) {
    // Both strings go through CodePage, and the bytes are compared as unsigned, so bytes above
    // 0x7F sort after ASCII.
    const QByteArray left = CodePage::fromUnicode(a);
    const QByteArray right = CodePage::fromUnicode(b);
    // lexicographical_compare is true only when left sorts first; an equality test then splits 0
    // from 1. Example: "ab" against "abc" gives -1.
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](char x, char y) { return uchar(x) < uchar(y); })
               ? -1
               : (left == right ? 0 : 1);
}

} // namespace

ResultListModel::ResultListModel(bool downloadList, QObject* parent)
    : QAbstractTableModel(parent), m_bDownloadList(downloadList) {}

ResultListModel::~ResultListModel() = default;

int ResultListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        // BarColumn has no text; its value comes through PercentRole.
        return index.column() == BarColumn ? QVariant() : QVariant(row.texts[index.column()]);
    case Qt::ToolTipRole:
        return index.column() == TitleColumn || index.column() == AddressColumn
                   ? QVariant(row.texts[index.column()])
                   : QVariant();
    case ImageRole:
        return row.image;
    case PercentRole:
        // The download list reports the job's last percent; the results list reports its display
        // percent.
        return m_bDownloadList ? row.job->nLastPercent : row.job->nDisplayPercent;
    default:
        return {};
    }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TitleColumn:
        return Res::LoadResString(Res::IDS_COLUMN_TITLE);
    case ArtistColumn:
        return Res::LoadResString(Res::IDS_COLUMN_ARTIST);
    case AlbumColumn:
        return Res::LoadResString(Res::IDS_COLUMN_ALBUM);
    case SizeColumn:
        return Res::LoadResString(Res::IDS_COLUMN_SIZE);
    case TypeColumn:
        return QStringLiteral("类型");
    case BarColumn:
        return m_bDownloadList ? QStringLiteral("下载进度") : QStringLiteral("连通速度");
    default:
        return QString();
    }
}

int ResultListModel::InsertRow(int row, int percent) {
    // An out-of-range row is clamped: -5 inserts at the top, and anything past the end appends.
    row = std::clamp(row, 0, rowCount());
    Row record;
    record.job = std::make_shared<DownloadJob>();
    if (m_bDownloadList) {
        // Download ids count up and never repeat. A result's id is the row it was inserted at and
        // is not updated when rows move.
        record.job->nId = m_nNextId++;
    } else {
        record.job->nId = row;
        record.job->SetDisplayPercent(percent);
    }
    beginInsertRows({}, row, row);
    m_rows.insert(m_rows.begin() + row, std::move(record));
    endInsertRows();
    return row;
}

void ResultListModel::DeleteRow(int row) {
    // Out-of-range rows are ignored.
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void ResultListModel::DeleteAllRows() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// Returns the first row with that id, or -1.
int ResultListModel::FindRowById(int id) const {
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [id](const Row& row) { return row.job->nId == id; });
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}

int ResultListModel::FindRowByRecord(const DownloadJob* job) const {
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [job](const Row& row) { return row.job.get() == job; });
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}

// row and column must be in range; nothing is checked here.
void ResultListModel::SetText(int row, int column, const QString& text) {
    m_rows[row].texts[column] = text;
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

void ResultListModel::SetImage(int row, int image) {
    m_rows[row].image = image;
    emit dataChanged(index(row, ImageColumn), index(row, ImageColumn), {ImageRole});
}

void ResultListModel::InvalidateBar(int row) {
    emit dataChanged(index(row, BarColumn), index(row, BarColumn), {PercentRole});
}

void ResultListModel::AppendResult(const SearchPageReader::ResultRow& result) {
    // The speed level scales to a display percent: level 7 gives 70.
    const int row = InsertRow(rowCount(), result.speedLevel * 10);
    Row& record = m_rows[row];
    record.texts[TitleColumn] = result.title;
    record.texts[ArtistColumn] = result.artist;
    record.texts[AlbumColumn] = result.album;
    record.texts[SizeColumn] = result.size;
    record.texts[TypeColumn] = result.type;
    record.texts[AddressColumn] = result.address;
    record.job->nSpeedLevel = result.speedLevel;
    // The job keeps its own copies of the texts, and SortByColumn sorts on those.
    record.job->SetResultTexts(result.title, result.artist, result.album, result.size, result.type);
    // A single signal covers the whole row once it is filled.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void ResultListModel::SortByColumn(int column) {
    // The toggle is read before sorting and flipped at the end, so successive sorts alternate.
    const bool ascending = g_bSortToggle;
    const auto textOf = [column](const DownloadJob& job) -> const QString& {
        switch (column) {
        case TitleColumn:
            return job.strTitle;
        case ArtistColumn:
            return job.strArtist;
        case AlbumColumn:
            return job.strAlbum;
        case SizeColumn:
            return job.strSize;
        // TypeColumn and any other column fall through to the type text.
        default:
            return job.strType;
        }
    };
    const auto before = [&](const Row& a, const Row& b) {
        // Address and Path never order two rows, so stable_sort leaves the rows as they are.
        if (column == AddressColumn || column == PathColumn)
            return false;
        if (column == BarColumn)
            return ascending ? a.job->nSpeedLevel > b.job->nSpeedLevel
                             : a.job->nSpeedLevel < b.job->nSpeedLevel;
        const int order = CompareTexts(textOf(*a.job), textOf(*b.job));
        return ascending ? order < 0 : order > 0;
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selections and other persistent indexes follow their records.
    const QModelIndexList persistent = persistentIndexList();
    std::vector<const DownloadJob*> jobs;
    for (const QModelIndex& index : persistent)
        jobs.push_back(m_rows[index.row()].job.get());
    std::stable_sort(m_rows.begin(), m_rows.end(), before);
    QModelIndexList moved;
    for (qsizetype i = 0; i < persistent.size(); ++i)
        moved << index(FindRowByRecord(jobs[i]), persistent[i].column());
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // The flag is shared, so the next sort on any list using it runs the other way.
    g_bSortToggle = !g_bSortToggle;
}
