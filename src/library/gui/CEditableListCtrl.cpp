#include "CEditableListCtrl.h"

#include "CImageHeader.h"

#include <QHeaderView>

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
}

void CEditableListCtrl::SetEditEnabled(bool enabled) {
    m_bEditEnabled = enabled;
    setEditTriggers(enabled
                        ? QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed
                        : QAbstractItemView::NoEditTriggers);
}

bool CEditableListCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!m_bEditEnabled && trigger != AllEditTriggers)
        return false;
    const bool opened = QTableView::edit(index, trigger, event);
    if (opened && state() == EditingState)
        emit editingChanged(true);
    return opened;
}

void CEditableListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    emit editingChanged(false);
}

QList<int> CEditableListCtrl::SelectedRows() const {
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CEditableListCtrl::SelectOnly(int row) {
    if (!model() || row < 0 || row >= model()->rowCount()) {
        clearSelection();
        return;
    }
    const QModelIndex index = model()->index(row, 1);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
}
