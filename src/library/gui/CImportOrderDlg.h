#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QListWidgetItem;

// Dialog 110, "导入初始化": the paths to import, in the order to import them.
// The left list holds them sorted; rows moved to the right list are imported
// alone, in the right list's order.
class CImportOrderDlg : public QDialog {
    Q_OBJECT
public:
    explicit CImportOrderDlg(const QStringList& paths, QWidget* parent = nullptr);

    void accept() override;
    // After OK: the paths to import, in their order.
    const QStringList& Paths() const { return m_paths; }

    QListWidget* LeftList() const { return m_left; }
    QListWidget* RightList() const { return m_right; }
    void MoveRows(QListWidget* from, QListWidget* to);
    void DeleteRows(QListWidget* list);
    void Shift(QListWidget* list, int step);

private:
    QListWidget* AddList(int id);
    void AddRow(QListWidget* list, QListWidgetItem* item);

    QStringList m_paths;
    QListWidget* m_left;
    QListWidget* m_right;
};
