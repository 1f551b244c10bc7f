#pragma once

#include "FileInfoRow.h"
#include "LibraryColumn.h"
#include "MediaFileInfo.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

class CLibraryDb;

// The rows of the library list 1033 (and of the play list 1034): one
// MediaFileInfo per row, ten columns. The link commands change the database
// and the rows together; database failures leave the rows as the command
// left them, as if it had gone through.
class LibraryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LibraryListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edited tag cell: the row's record, its database row and its file's tag.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The direction a column click sorts in while the shared toggle is as
    // given: texts A to Z and numbers largest first while it is true.
    static Qt::SortOrder ToggleOrder(int column, bool toggle);

    static QString DurationText(int seconds);
    static QString SizeText(int bytes);
    static QString BitRateText(int kbps);
    static QString CellText(const MediaFileInfo& info, int column);

    // The database the link commands change.
    void SetDatabasePath(const QString& path) { m_dbPath = path; }
    const QString& DatabasePath() const { return m_dbPath; }
    // Whether cells may be edited (check box 1040).
    void SetEditEnabled(bool enabled) { m_bEditEnabled = enabled; }
    bool EditEnabled() const { return m_bEditEnabled; }

    const MediaFileInfo& Record(int row) const { return m_rows[size_t(row)]; }
    void InsertFileRow(const FileInfoRow& row, int at);
    void InsertRecord(const MediaFileInfo& record, int at);
    void AppendRows(const std::vector<FileInfoRow>& rows);
    void DeleteListRow(int row);
    void ClearRows();
    // Replaces the rows by those of a statement (LibrarySql) with its values.
    void ShowQuery(const char* sql, const QVariantList& params);
    // Replaces the rows by those open reads into a fresh CLibraryDb; none
    // when it fails.
    void ShowRows(const std::function<bool(CLibraryDb&)>& open);

    // A bulk operation runs: tree selections and local search leave the list alone.
    bool IsBusy() const { return m_bBusy; }
    void SetBusy(bool busy) { m_bBusy = busy; }

    // Link commands; rows in ascending order. Each returns the row to select
    // afterwards, or -1 for none.
    void CutLinks(const QList<int>& rows);
    bool CutPending() const { return m_bCutPending; }
    int PasteLinks(int classId);
    int DeleteLinks(const QList<int>& rows);
    int MoveLink(int row, int step); // -1 up, +1 down
    int MoveLinkToTop(int row);
    // After files moved to folder: their rows and database rows name the new paths.
    void SetMovedPaths(const QList<int>& rows, const QString& folder);

signals:
    // After a sort: order[i] is the row that row i was before it.
    void rowsSorted(const QList<int>& order);

private:
    bool EditTag(int row, int column, const QString& text);
    void SetRecord(int row, const MediaFileInfo& record);

    std::vector<MediaFileInfo> m_rows;
    QString m_dbPath;
    std::vector<int> m_arrCutIds;
    bool m_bCutPending = false;
    bool m_bBusy = false;
    bool m_bEditEnabled = false;
};
