#pragma once

#include "DownloadJob.h"
#include "SearchPageReader.h"

#include <QAbstractTableModel>

#include <array>
#include <memory>
#include <vector>

// The rows of the result list 1011 or of the download list 1012: nine
// columns of text, a row image, and the DownloadJob record each row owns.
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ImageColumn = 0,
        TitleColumn,
        ArtistColumn,
        AlbumColumn,
        SizeColumn,
        TypeColumn,
        BarColumn,
        AddressColumn,
        PathColumn,
        ColumnCount
    };
    // The row image's index (0..5), and the percent column 6 draws.
    enum Role { ImageRole = Qt::UserRole + 1, PercentRole };

    explicit ResultListModel(bool downloadList, QObject* parent = nullptr);
    ~ResultListModel() override;

    bool IsDownloadList() const { return m_bDownloadList; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A new row with its record; in a result list the record's id is the row
    // index and its display percent the given one.
    int InsertRow(int row, int percent);
    void DeleteRow(int row);
    void DeleteAllRows();
    int FindRowById(int id) const;
    int FindRowByRecord(const DownloadJob* job) const;
    DownloadJob* Job(int row) const { return m_rows[row].job.get(); }
    // The record with shared ownership: a transfer still in flight keeps the
    // record of a deleted row alive until it lets go.
    std::shared_ptr<DownloadJob> SharedJob(int row) const { return m_rows[row].job; }
    QString Text(int row, int column) const { return m_rows[row].texts[column]; }
    void SetText(int row, int column, const QString& text);
    void SetImage(int row, int image);
    // Repaints the bar of a row.
    void InvalidateBar(int row);

    // Appends a row read off a result page.
    void AppendResult(const SearchPageReader::ResultRow& result);

    // Sorts by a column in the shared direction, then reverses that direction.
    void SortByColumn(int column);

private:
    struct Row {
        std::shared_ptr<DownloadJob> job;
        std::array<QString, ColumnCount> texts;
        int image = 4;
    };

    bool m_bDownloadList;
    int m_nNextId = 0;
    std::vector<Row> m_rows;
};
