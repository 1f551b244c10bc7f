/*
 * Shows a table view whose cell editing can be switched on and off and whose open editor moves
 * between rows from the keyboard. edit records the edited cell and emits editingChanged(true);
 * closeEditor emits false. Every child widget of the viewport gets this view as its filter, so
 * keys typed into an editor reach EditorTargetRow and MoveEditor.
 */
#include "CEditableListCtrl.h"

#include "CImageHeader.h"

#include <QChildEvent>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

CEditableListCtrl::CEditableListCtrl(int id, QWidget* parent) : QTableView(parent) {
    setObjectName(QString::number(id));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalHeader(new CImageHeader(this));
    verticalHeader()->hide();
    // Fixed row heights keep scrolling through 100,000 rows cheap.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Editors are made as children of the viewport; their keys pass here.
    viewport()->installEventFilter(this);
}

void CEditableListCtrl::SetEditEnabled(bool enabled) {
    m_bEditEnabled = enabled;
    setEditTriggers(enabled
                        ? QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed
                        : QAbstractItemView::NoEditTriggers);
}

bool CEditableListCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // AllEditTriggers passes even when editing is off; MoveEditor reopens the editor with it.
    if (!m_bEditEnabled && trigger != AllEditTriggers)
        return false;
    const bool opened = QTableView::edit(index, trigger, event);
    // Only an editor that put the view into EditingState records its cell and is announced.
    if (opened && state() == EditingState) {
        m_edited = index;
        emit editingChanged(true);
    }
    return opened;
}

void CEditableListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // This is emitted on every close, so a move between rows emits false and then true.
    emit editingChanged(false);
}

bool CEditableListCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // Editors are created as viewport children, so each one gets this filter before it sees
        // its keys.
        if (child->isWidgetType())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::KeyPress && watched->parent() == viewport() &&
               state() == EditingState) {
        // Returning true swallows the key, so the editor never sees it.
        if (MoveEditor(static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QTableView::eventFilter(watched, event);
}

int CEditableListCtrl::EditorTargetRow(QKeyCombination key, int row, int rows, int pageRows) {
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const bool control = modifiers == Qt::ControlModifier;
    int target = -1;
    switch (key.key()) {
    case Qt::Key_Up:
        target = plain ? row - 1 : -1;
        break;
    case Qt::Key_Down:
        target = plain ? row + 1 : -1;
        break;
    case Qt::Key_PageUp:
        target = plain ? row - pageRows : -1;
        break;
    case Qt::Key_PageDown:
        target = plain ? row + pageRows : -1;
        break;
    case Qt::Key_Home:
        return control ? 0 : -1;
    case Qt::Key_End:
        return control ? std::max(rows - 1, 0) : -1;
    default:
        return -1;
    }
    // The clamp below would turn the -1 of a modified key, such as Shift+Up, into row 0.
    if (!plain)
        return -1;
    // For row 5 of 10 with pages of 4, PageDown gives 9; at row 8 it gives 12, which is clamped to
    // 9.
    return std::clamp(target, 0, std::max(rows - 1, 0));
}

int CEditableListCtrl::PageRows() const {
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

// Leaving the cell commits it, as losing the focus does; the editor then
// opens on the same column of the target row.
bool CEditableListCtrl::MoveEditor(QWidget* editor, const QKeyEvent& key) {
    // Without a model or a recorded cell, the key goes on to the editor.
    if (!model() || !m_edited.isValid())
        return false;
    const int target =
        EditorTargetRow(key.keyCombination(), m_edited.row(), model()->rowCount(), PageRows());
    if (target < 0)
        return false;
    // At the first or last row the key is swallowed and the editor stays open.
    if (target == m_edited.row())
        return true;
    const QModelIndex next = model()->index(target, m_edited.column());
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    setCurrentIndex(next);
    scrollTo(next);
    // setCurrentIndex may already have opened an editor through the CurrentChanged trigger; this
    // check keeps a second one from opening.
    if (state() != EditingState)
        edit(next, AllEditTriggers, nullptr);
    return true;
}

QList<int> CEditableListCtrl::SelectedRows() const {
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    // The rows come back in ascending order, whatever order they were selected in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CEditableListCtrl::SelectOnly(int row) {
    if (!model() || row < 0 || row >= model()->rowCount()) {
        clearSelection();
        return;
    }
    const QModelIndex index = model()->index(row, 1);
    // ClearAndSelect with Rows replaces the whole selection with this row; the current index is
    // set in column 1.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
}
