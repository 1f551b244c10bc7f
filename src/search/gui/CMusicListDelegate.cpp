/*
 * Paints two kinds of list cells itself and leaves all others to QStyledItemDelegate. In the image
 * column, the model's ImageRole number picks one of six resource icons. In the bar column, the
 * normal cell background is painted first and a two-part gradient bar from PercentRole is drawn
 * over it. The constructor's flag only chooses the bar colour.
 */
#include "CMusicListDelegate.h"

#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "ResultListModel.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
// The row images 0..5 of the lists.
const int kRowIcons[] = {Res::IDI_STATE_QUEUED, Res::IDI_STATE_DOWNLOADING, Res::IDI_STATE_DONE,
                         Res::IDI_STATE_FAILED, Res::IDI_SEARCH_RESULT,     Res::IDI_STATE_STOPPED};
} // namespace

CMusicListDelegate::CMusicListDelegate(bool downloadList, QObject* parent)
    : QStyledItemDelegate(parent), m_bDownloadList(downloadList) {}

// Integer split: width 50 at 37 percent gives 18 filled (1850 / 100) and 31 empty, with one pixel
// left over. Above 100 percent, filled exceeds the width and empty clamps to 0.
CMusicListDelegate::BarSplit CMusicListDelegate::SplitBar(int width, int percent) {
    const int filled = std::max(0, width * percent / 100);
    return {filled, std::max(0, width - filled - 1)};
}

void CMusicListDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != ResultListModel::ImageColumn)
        return;
    // Values outside 0..5 leave the cell without an icon. Values in range force a 16x16
    // decoration, which the base paint then draws.
    const int image = index.data(ResultListModel::ImageRole).toInt();
    if (image >= 0 && image < int(std::size(kRowIcons))) {
        option->icon = ResourceIcons::icon(kRowIcons[image]);
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
    }
}

void CMusicListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    if (index.column() != ResultListModel::BarColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The selection still shows behind the bar.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    QStyledItemDelegate::paint(painter, background, index);
    // The bar is inset from the cell by 3 pixels on the left, 1 at the top and 2 at the right and
    // bottom.
    PaintBar(painter, option.rect.adjusted(3, 1, -2, -2),
             index.data(ResultListModel::PercentRole).toInt());
}

void CMusicListDelegate::PaintBar(QPainter* painter, const QRect& cell, int percent) const {
    const BarSplit split = SplitBar(cell.width(), percent);
    // Speed bars are green, progress bars blue; the empty part a pale groove.
    const QColor fill = m_bDownloadList ? QColor(49, 106, 197) : QColor(46, 160, 67);
    // Both parts shade from top to bottom. The filled part runs from the fill colour lightened by
    // half down to the plain fill colour.
    QLinearGradient filled(cell.topLeft(), cell.bottomLeft());
    filled.setColorAt(0, fill.lighter(150));
    filled.setColorAt(1, fill);
    painter->fillRect(QRect(cell.left(), cell.top(), split.filled, cell.height()), filled);
    QLinearGradient empty(cell.topLeft(), cell.bottomLeft());
    empty.setColorAt(0, QColor(236, 240, 245));
    empty.setColorAt(1, QColor(210, 218, 228));
    painter->fillRect(QRect(cell.left() + split.filled, cell.top(), split.empty, cell.height()),
                      empty);
}
