#pragma once

#include "CEditableListCtrl.h"
#include "LibraryListModel.h"

class CLibraryTree;
class QMenu;

// The library list 1033 (and, in play-list mode, the play list 1034): a view
// of LibraryListModel with its context menu 155 (161 in play-list mode). Tags are edited in place
// when check box 1040 allows it.
class CLibraryList : public CEditableListCtrl {
    Q_OBJECT
public:
    CLibraryList(int id, bool playList, QWidget* parent = nullptr);

    LibraryListModel& Model() { return m_model; }
    bool IsPlayList() const { return m_bPlayList; }
    // The tree whose selected node pastes, imports and titles link pages.
    void SetTree(CLibraryTree* tree) { m_tree = tree; }
    void SetEditEnabled(bool enabled);

    // Runs a command of menu 155.
    void OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    // The link page of every row, titled by the tree's selected node.
    void WriteLinkPage();

signals:
    // Rows to append to the play list.
    void playRequested(const QList<int>& rows);
    // A command of the play list's menu 161.
    void playListCommand(int id);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FillMenu(QMenu& menu);
    void DeleteLinks();
    void DeleteFiles();
    // Asks for a folder; the selected files go there once it is chosen.
    void TransferFiles(bool move);
    void TransferFiles(bool move, const QString& folder);
    void OpenFolder();
    void MoveLink(int id);

    LibraryListModel m_model;
    bool m_bPlayList;
    CLibraryTree* m_tree = nullptr;
};
