#pragma once

#include "ResultListModel.h"

#include <QTreeView>

class QMenu;

// The result list 1011 and the download list 1012: rows of songs with their
// records, a drawn bar in column 6, column-click sorting (results only) and
// the context menus 131 and 132, whose commands go to the owner.
class CMusicListCtrl : public QTreeView {
    Q_OBJECT
public:
    CMusicListCtrl(int id, bool downloadList, QWidget* parent);

    ResultListModel& Model() { return m_model; }
    bool IsDownloadList() const { return m_model.IsDownloadList(); }
    // Selected rows, top to bottom.
    QList<int> SelectedRows() const;
    bool HasSelection() const;
    // The addresses of the selected rows, top to bottom, each followed by CR LF.
    QString SelectedAddresses() const;
    void SelectAllRows();
    void SetColumnWidths(const QList<int>& widths);

    // The context menu as it would open now, its items enabled by the selection.
    QMenu* BuildContextMenu();

signals:
    // A command of the context menu, by its id.
    void command(int id);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ResultListModel m_model;
};
