#pragma once

#include "CDragTreeCtrl.h"
#include "LibraryTreeModel.h"

#include <QIcon>

#include <functional>

class CLibraryList;

// The library tree 1035: categories, topics and indexes over
// LibraryTreeModel, with its context menu 156, renaming in place, the
// Delete key and dragging nodes. Selecting a topic or an index fills the
// library list.
class CLibraryTree : public CDragTreeCtrl {
    Q_OBJECT
public:
    explicit CLibraryTree(int id, QWidget* parent = nullptr);

    LibraryTreeModel& Model() { return m_model; }
    void SetList(CLibraryList* list) { m_list = list; }
    // One icon per node kind (image index), shared with the chart tree.
    void SetImageList(const QList<QIcon>& images);
    void LoadTree(const QString& dbPath);

    NodeKind SelectedKind() const;
    int SelectedClassId() const;
    QString SelectedText() const;
    bool HasSelection() const { return currentIndex().isValid(); }

    void OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    // Whether the main window has an in-place tag edit open: the list then stays.
    void SetEditingTag(bool editing) { m_bEditingTag = editing; }
    // Opens the import-order dialog window-modal for paths; on its OK they
    // are imported into a topic or, with class id 0, the library as a whole.
    void ImportPaths(const QStringList& paths, int classId);

    // What chooses files for an import, answering later with them (none when
    // cancelled); replaced where no one can be asked (tests).
    using FileChooser =
        std::function<void(QWidget* parent, std::function<void(const QStringList&)> answer)>;
    static void SetFileChooser(FileChooser chooser);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void OnBeginDrag() override;
    void OnDrop(const QModelIndex& dragged, const QModelIndex& target) override;
    void OnDragFinished() override;

private:
    void ShowNodeFiles(const QModelIndex& node);
    void DeleteSelected();
    void ImportFiles();
    void ImportFolder(int classId);

    LibraryTreeModel m_model;
    CLibraryList* m_list = nullptr;
    bool m_busyBeforeDrag = false;
    QList<QIcon> m_images;
    bool m_bEditingTag = false;
};
