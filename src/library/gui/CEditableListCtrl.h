#pragma once

#include <QTableView>

// A report list whose cells may be edited in place: a click on an editable
// cell opens the editor when editing is switched on. Enter commits, Esc
// cancels, leaving the cell commits. Up, Down, Page Up, Page Down, Ctrl+Home
// and Ctrl+End move the editor to the same column of another row.
class CEditableListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CEditableListCtrl(int id, QWidget* parent = nullptr);

    void SetEditEnabled(bool enabled);
    bool EditEnabled() const { return m_bEditEnabled; }
    // Selected rows in ascending order.
    QList<int> SelectedRows() const;
    void SelectOnly(int row);

    // The row the in-place editor on row (of rows, pageRows to a page) moves
    // to for key, or -1 when the key is the editor's own. It never leaves the
    // list: at the first or last row it stays where it is.
    static int EditorTargetRow(QKeyCombination key, int row, int rows, int pageRows);

signals:
    // An in-place editor opened or closed.
    void editingChanged(bool editing);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int PageRows() const;
    bool MoveEditor(QWidget* editor, const QKeyEvent& key);

    bool m_bEditEnabled = false;
    QPersistentModelIndex m_edited;
};
