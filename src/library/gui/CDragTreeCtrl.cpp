/*
 * Runs a drag on a tree view through its own mouse handlers. A left press records the node, time
 * and position. A move past the start distance calls BeginDrag, which announces the drag to the
 * subclass and may then refuse it. An accepted drag shows a grabbed image of the node, follows the
 * cursor, scrolls on a repeating timer and opens the node the cursor rests on. Release passes the
 * dragged node and the target to OnDrop; Escape, focus loss, deactivation, hiding or a stray press
 * cancel instead. Both routes end in FinishAnnounced, which pairs OnBeginDrag with one
 * OnDragFinished.
 */
#include "CDragTreeCtrl.h"

#include "TreeDragRule.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

namespace {
// Where the drag image sits against the cursor.
const QPoint kHotSpot(8, 8);
} // namespace

CDragTreeCtrl::CDragTreeCtrl(QWidget* parent) : QTreeView(parent) {
    setDragEnabled(false);
    setAcceptDrops(false);
    // Edge scrolling moves one node per step.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

void CDragTreeCtrl::mousePressEvent(QMouseEvent* event) {
    // The release of the drag was lost (another window took it): this press
    // ends the drag and does nothing else, least of all drop.
    if (m_dragging || m_announced) {
        CancelDrag();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_pressTime.start();
        m_pressPos = event->position().toPoint();
        // A press on empty space leaves m_pressed invalid, so no drag starts from it.
        m_pressed = indexAt(m_pressPos);
    }
    QTreeView::mousePressEvent(event);
}

void CDragTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
    m_cursor = event->position().toPoint();
    // The hover timer restarts on every move, so it fires only after the cursor rests; outside a
    // drag HoverExpand ignores it.
    m_hoverTimer.start(TreeDragRule::kHoverExpandMs, this);
    if (m_dragging) {
        FollowCursor(m_cursor);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    // With the button held the view would select the nodes passed over.
    if (m_pressed.isValid() &&
        (m_cursor - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        BeginDrag(m_cursor);
}

void CDragTreeCtrl::BeginDrag(const QPoint& at) {
    m_announced = true;
    OnBeginDrag();
    // m_pressed is cleared even when the drag is refused, so later moves of the same press never
    // call BeginDrag again.
    const QModelIndex pressed = m_pressed;
    m_pressed = QPersistentModelIndex();
    // A drag 30 ms after the press stops here with m_announced set and m_dragging clear; release
    // or a cancel still calls OnDragFinished.
    if (m_pressTime.elapsed() < TreeDragRule::kMinPressMs)
        return;
    SetDropTarget({});
    m_dragged = pressed;
    m_dragging = true;
    // The label is a child of the viewport and is deleted by EndDrag; because it ignores the
    // mouse, the moves keep reaching the viewport.
    m_dragImage = new QLabel(viewport());
    m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dragImage->setPixmap(viewport()->grab(visualRect(pressed)));
    m_dragImage->adjustSize();
    m_dragImage->move(at - kHotSpot);
    m_dragImage->show();
    m_scrollTicks = 0;
    m_scrollTimer.start(TreeDragRule::kScrollTickMs, this);
}

void CDragTreeCtrl::FollowCursor(const QPoint& at) {
    if (m_dragImage)
        m_dragImage->move(at - kHotSpot);
    // Over empty space the last target stays; left of kLeftDropEdge the target is cleared even
    // over a node.
    const QModelIndex under = indexAt(at);
    if (under.isValid())
        SetDropTarget(under);
    if (!TreeDragRule::TakesDropAt(at.x()))
        SetDropTarget({});
}

void CDragTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    m_pressed = QPersistentModelIndex();
    if (m_dragging) {
        // These are copied first because EndDrag clears both; OnDrop then runs with IsDragging
        // false.
        const QModelIndex dragged = m_dragged;
        const QModelIndex target = m_dropTarget;
        EndDrag();
        // A release with no target, such as one left of the drop edge, ends the drag without a
        // drop.
        if (dragged.isValid() && target.isValid())
            OnDrop(dragged, target);
    } else {
        QTreeView::mouseReleaseEvent(event);
    }
    m_scrollTimer.stop();
    // This runs last, so OnDragFinished follows OnDrop; after a plain click it does nothing.
    FinishAnnounced();
}

void CDragTreeCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && (m_dragging || m_announced)) {
        CancelDrag();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CDragTreeCtrl::focusOutEvent(QFocusEvent* event) {
    CancelDrag();
    QTreeView::focusOutEvent(event);
}

void CDragTreeCtrl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        CancelDrag();
    QTreeView::changeEvent(event);
}

void CDragTreeCtrl::hideEvent(QHideEvent* event) {
    CancelDrag();
    QTreeView::hideEvent(event);
}

void CDragTreeCtrl::CancelDrag() {
    // With no drag under way this only clears the press and stops the timers, so callers need no
    // check first.
    m_pressed = QPersistentModelIndex();
    m_scrollTimer.stop();
    m_hoverTimer.stop();
    if (m_dragging)
        EndDrag();
    FinishAnnounced();
}

void CDragTreeCtrl::FinishAnnounced() {
    if (!m_announced)
        return;
    m_announced = false;
    OnDragFinished();
}

void CDragTreeCtrl::EndDrag() {
    // The view never saw this release: it must not take it for a click on
    // the pressed node (which would rename it) nor stay selecting.
    setState(NoState);
    m_dragging = false;
    delete m_dragImage;
    m_dragImage = nullptr;
    SetDropTarget({});
    m_dragged = QPersistentModelIndex();
}

void CDragTreeCtrl::SetDropTarget(const QModelIndex& target) {
    // Repainting the old and the new rectangle moves the highlight that drawRow paints.
    if (m_dropTarget == target)
        return;
    const QRect before = visualRect(m_dropTarget);
    m_dropTarget = target;
    viewport()->update(before);
    viewport()->update(visualRect(target));
}

void CDragTreeCtrl::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_hoverTimer.timerId()) {
        // QBasicTimer repeats, so the hover timer is stopped here to fire once for each rest.
        m_hoverTimer.stop();
        HoverExpand();
    } else if (event->timerId() == m_scrollTimer.timerId()) {
        ScrollTick();
    } else {
        QTreeView::timerEvent(event);
    }
}

void CDragTreeCtrl::HoverExpand() {
    const QModelIndex under = indexAt(m_cursor);
    if (!m_dragging || !under.isValid())
        return;
    setCurrentIndex(under);
    expand(under);
}

void CDragTreeCtrl::ScrollTick() {
    if (!m_dragging)
        return;
    // y is in viewport coordinates, 0 to its height. A cursor 30 pixels above the viewport is 40
    // past the band, so it scrolls on ticks 4, 8 and so on.
    ++m_scrollTicks;
    const TreeDragRule::ScrollStep step =
        TreeDragRule::ScrollFor(m_cursor.y(), 0, viewport()->height());
    if (!TreeDragRule::ScrollsOnTick(step, m_scrollTicks))
        return;
    if (step.direction == TreeDragRule::Scroll::Up) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        // With per-item scrolling, the row now at the top is the one just scrolled in, and it
        // becomes the target.
        SetDropTarget(indexAt(QPoint(0, 0)));
    } else {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        SetDropTarget(LastVisibleNode());
    }
}

QModelIndex CDragTreeCtrl::LastVisibleNode() const {
    const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
    if (bottom.isValid())
        return bottom;
    // The nodes end above the bottom edge: the last one shown.
    QModelIndex last = indexAt(QPoint(0, 0));
    // In an empty tree the top index is invalid, indexBelow of it is too, and an invalid index is
    // returned.
    for (QModelIndex next = indexBelow(last); next.isValid(); next = indexBelow(next))
        last = next;
    return last;
}

void CDragTreeCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (!m_dropTarget.isValid() || index != m_dropTarget) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    QStyleOptionViewItem highlighted = option;
    // The target is drawn as selected without changing the selection model.
    highlighted.state |= QStyle::State_Selected;
    QTreeView::drawRow(painter, highlighted, index);
}
