/*
 * Keeps the two splitter bars as rectangles and moves them through a hover, press, drag and
 * release sequence. hover picks the current bar, and beginDrag starts only when a bar is current.
 * dragTo moves that bar by the clamped change of the mouse position. endDrag reattaches the
 * horizontal bar's left end to wherever the vertical bar now is.
 */
#include "MainSplitters.h"

#include "MainLayout.h"

#include <algorithm>

void MainSplitters::reset(const QRect& client) {
    const QPoint split = MainLayout::initialSplit(MainLayout::Client::fromRect(client));
    m_vertical = QRect(split.x(), client.top(), 6, client.height());
    // The horizontal bar starts 10 pixels right of the vertical bar and reaches the client's right
    // edge. QRect::right is one less than left + width, hence the + 1.
    m_horizontal = QRect(split.x() + 10, split.y(), client.right() + 1 - (split.x() + 10), 6);
    m_current = None;
    m_dragging = false;
}

void MainSplitters::setExtents(int barsTop, int workBottom, int listsRight) {
    m_vertical = QRect(m_vertical.left(), barsTop, 6, workBottom - barsTop);
    m_horizontal =
        QRect(m_horizontal.left(), m_horizontal.top(), listsRight - m_horizontal.left(), 6);
}

MainSplitters::Bar MainSplitters::barAt(QPoint pos) const {
    // The horizontal bar is tested first, so where the two bars overlap, the horizontal one wins.
    if (m_horizontal.contains(pos))
        return Horizontal;
    if (m_vertical.contains(pos))
        return Vertical;
    return None;
}

bool MainSplitters::beginDrag(QPoint pos) {
    if (m_current == None)
        return false;
    m_dragging = true;
    m_last = pos;
    return true;
}

void MainSplitters::dragTo(QPoint pos) {
    if (!m_dragging)
        return;
    if (m_current == Vertical) {
        // The vertical bar stops 10 pixels short of the horizontal bar's right end, and never goes
        // left of kMinX.
        const int rightLimit = m_horizontal.left() + m_horizontal.width() - 10;
        const int x = std::max(kMinX, std::min(pos.x(), rightLimit));
        // The bar moves by the difference from the last clamped position, so a mouse far past a
        // limit does not push the bar further.
        m_vertical.translate(x - m_last.x(), 0);
        m_last.setX(x);
    } else {
        // The horizontal bar stays at least 40 pixels above the vertical bar's bottom and never
        // goes above kMinY.
        const int bottomLimit = m_vertical.top() + m_vertical.height() - 40;
        const int y = std::max(kMinY, std::min(pos.y(), bottomLimit));
        m_horizontal.translate(0, y - m_last.y());
        m_last.setY(y);
    }
}

bool MainSplitters::endDrag() {
    if (!m_dragging)
        return false;
    m_dragging = false;
    // The horizontal bar starts just right of the vertical one, wherever that went;
    // its right end stays.
    m_horizontal.setLeft(m_vertical.left() + m_vertical.width() + 4);
    return true;
}
