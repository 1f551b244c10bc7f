/*
 * Draws a horizontal header that paints each section normally and then draws the header icon over
 * the first section, left-aligned and vertically centred. Painting it stops for sections narrower
 * than 8 pixels, and the icon is clipped to the room left.
 */
#include "CImageHeader.h"

#include "ResourceIcons.h"
#include "ResourceIds.h"

#include <QPainter>

namespace {
constexpr int kImageLeft = 4;
}

CImageHeader::CImageHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Titles sit at the left like the lists' own headers; a bare header centres them.
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CImageHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The base painter may change painter state; restoring it keeps the icon drawing unaffected.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != 0 || rect.width() < kImageLeft + 4)
        return;
    const QRect image(rect.left() + kImageLeft, rect.top() + (rect.height() - kImageHeight) / 2,
                      std::min(kImageWidth, rect.width() - kImageLeft), kImageHeight);
    ResourceIcons::icon(Res::IDI_HEADER).paint(painter, image, Qt::AlignCenter);
}
