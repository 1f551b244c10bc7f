#pragma once

#include <QStyledItemDelegate>

// Paints the result and download lists' cells that are not plain text: the
// row image in column 0 and the bar of column 6 (connection speed for
// results, progress for downloads).
class CMusicListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CMusicListDelegate(bool downloadList, QObject* parent);

    // How many pixels of a bar this wide are filled, and how many get the
    // empty pattern (the last pixel gets neither).
    struct BarSplit {
        int filled;
        int empty;
    };
    static BarSplit SplitBar(int width, int percent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void PaintBar(QPainter* painter, const QRect& cell, int percent) const;

    bool m_bDownloadList;
};
