#pragma once

#include <QPoint>
#include <QRect>

// The two splitter bars of the main window: the vertical bar between the tab
// control and the lists, the horizontal bar between the upper and lower list.
// Their positions are pixels from the top left, so resizing the window moves
// the lists' right and bottom edges but never the bars.
class MainSplitters {
public:
    enum Bar { Horizontal = 0, Vertical = 1, None = 2 };

    // Places both bars for a new window: x = 2/9 of the width + 10, y = 3/5 of the height.
    void reset(const QRect& client);
    // Follows a new layout: the bars' lengths depend on the window size.
    void setExtents(int barsTop, int workBottom, int listsRight);

    int splitX() const { return m_vertical.left(); }
    int splitY() const { return m_horizontal.top(); }
    const QRect& verticalBar() const { return m_vertical; }
    const QRect& horizontalBar() const { return m_horizontal; }

    Bar barAt(QPoint pos) const;

    // The mouse moved with no button down: the bar under it becomes current.
    void hover(QPoint pos) { m_current = barAt(pos); }
    Bar currentBar() const { return m_current; }

    // Starts a drag when the button goes down over the current bar.
    bool beginDrag(QPoint pos);
    bool isDragging() const { return m_dragging; }
    // The rectangle that shows where the dragged bar is.
    QRect dragRect() const { return m_current == Vertical ? m_vertical : m_horizontal; }
    // Moves the dragged bar with the mouse, within the clamps.
    void dragTo(QPoint pos);
    // Ends a drag; true when one was under way and the window needs a new layout.
    bool endDrag();

    static constexpr int kMinX = 20;
    static constexpr int kMinY = 110;

private:
    QRect m_vertical;
    QRect m_horizontal;
    Bar m_current = None;
    bool m_dragging = false;
    QPoint m_last;
};
