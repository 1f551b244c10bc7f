#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QTreeView>

class QLabel;

// A tree whose nodes are dragged by the tree itself, without the desktop's
// drag and drop: it follows the held button, marks the node under the
// cursor as the drop target, opens a node the cursor rests on and scrolls
// while the cursor is near or past the top or bottom edge. What a drop does
// is the subclass's.
class CDragTreeCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CDragTreeCtrl(QWidget* parent = nullptr);

    bool IsDragging() const { return m_dragging; }
    QModelIndex DropTarget() const { return m_dropTarget; }

protected:
    // A drag begins, before the press-time check that may still refuse it.
    virtual void OnBeginDrag() {}
    // The button was released over a target while dragging.
    virtual void OnDrop(const QModelIndex& dragged, const QModelIndex& target) = 0;
    // The drag announced by OnBeginDrag is over: dropped, refused or cancelled.
    virtual void OnDragFinished() {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    void BeginDrag(const QPoint& at);
    void FollowCursor(const QPoint& at);
    void EndDrag();
    void CancelDrag();
    void FinishAnnounced();
    void SetDropTarget(const QModelIndex& target);
    void HoverExpand();
    void ScrollTick();
    QModelIndex LastVisibleNode() const;

    int m_scrollTicks = 0;
    QBasicTimer m_scrollTimer;
    QPoint m_cursor;
    QBasicTimer m_hoverTimer;
    QElapsedTimer m_pressTime;
    bool m_dragging = false;
    // OnBeginDrag was called and OnDragFinished is still owed.
    bool m_announced = false;
    QLabel* m_dragImage = nullptr;
    QPersistentModelIndex m_dragged;
    QPersistentModelIndex m_dropTarget;
    // The node pressed on, while a drag may still start from this press.
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
};
