#pragma once

#include <QTableView>

// A report list whose cells may be edited in place: a click on an editable
// cell opens the editor when editing is switched on. Enter commits, Esc
// cancels, leaving the cell commits.
class CEditableListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CEditableListCtrl(int id, QWidget* parent = nullptr);

    void SetEditEnabled(bool enabled);
    bool EditEnabled() const { return m_bEditEnabled; }
    // Selected rows in ascending order.
    QList<int> SelectedRows() const;
    void SelectOnly(int row);

signals:
    // An in-place editor opened or closed.
    void editingChanged(bool editing);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool m_bEditEnabled = false;
};
