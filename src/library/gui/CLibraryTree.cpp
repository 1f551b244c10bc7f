/*
 * Shows the library's node tree from LibraryTreeModel and refills a linked CLibraryList whenever
 * the current node changes. It also runs the tree's context menu. Import commands go through a
 * file chooser or folder picker, then CImportOrderDlg, then LibraryImport into the list's model.
 * During a drag the list model is marked busy so that passing selections do not refill it, and its
 * earlier busy state is restored afterwards. The file chooser is one slot shared by every tree and
 * can be replaced through SetFileChooser.
 */
#include "CLibraryTree.h"

#include "CFolderPicker.h"
#include "CImportOrderDlg.h"
#include "CLibraryList.h"
#include "COwnerDrawMenu.h"
#include "LibraryCommand.h"
#include "LibraryImport.h"
#include "PopupMenu.h"
#include "StringTable.h"
#include "UserQuestion.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QStyledItemDelegate>

namespace {
// Opens a multi-file picker without blocking. answer runs only when the user accepts, so
// cancelling calls nothing.
void ChooseWithDialog(QWidget* parent, std::function<void(const QStringList&)> answer) {
    auto* dialog = new QFileDialog(parent, QString(), QString(),
                                   QStringLiteral("音乐文件(*.mp3 *.rm *.wma);;All files(*)"));
    dialog->setObjectName(QStringLiteral("importFilePicker"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, answer = std::move(answer)] { answer(dialog->selectedFiles()); });
    dialog->open();
}

CLibraryTree::FileChooser& FileChooserSlot() {
    // A function-local static holds one chooser for every tree. SetFileChooser replaces it, and an
    // empty chooser restores ChooseWithDialog.
    static CLibraryTree::FileChooser chooser = ChooseWithDialog;
    return chooser;
}

// A node's icon is the shared image of its kind.
class KindIconDelegate : public QStyledItemDelegate {
public:
    KindIconDelegate(const QList<QIcon>& images, QObject* parent)
        : QStyledItemDelegate(parent), m_images(images) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const int kind = index.data(LibraryTreeModel::KindRole).toInt();
        // A kind outside the image list, including -1, keeps the default decoration.
        if (kind < 0 || kind >= m_images.size())
            return;
        option->icon = m_images[kind];
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
    }

private:
    // A reference to the tree's m_images, so a new image list shows on the next repaint without
    // replacing the delegate.
    const QList<QIcon>& m_images;
};

struct MenuEntry {
    int id;
    const char* text;
};

constexpr MenuEntry kMenu[] = {
    {ID_LIB_NEW_CATEGORY, "新建分类"},
    {ID_LIB_NEW_TOPIC, "新建专题"},
    {ID_LIB_NEW_ARTIST_INDEX, "新建歌手索引"},
    {ID_LIB_NEW_ALBUM_INDEX, "新建专辑索引"},
    {ID_LIB_NEW_GENRE_INDEX, "新建流派索引"},
    {0, nullptr},
    {ID_LIB_DELETE, "删除"},
    {ID_LIB_RENAME, "重命名..."},
    {0, nullptr},
    {ID_LIB_IMPORT_FOLDER, "从目录中导入文件到专题..."},
    {ID_LIB_IMPORT_FILES, "从文件中导入文件到专题..."},
    {ID_LIB_IMPORT_TO_LIBRARY, "导入音乐文件到媒体库..."},
};

// Only the three index commands have their own kinds; ID_LIB_NEW_TOPIC, like any other id, gives
// Topic.
NodeKind KindOfCommand(int id) {
    switch (id) {
    case ID_LIB_NEW_ARTIST_INDEX:
        return NodeKind::ArtistIndex;
    case ID_LIB_NEW_ALBUM_INDEX:
        return NodeKind::AlbumIndex;
    case ID_LIB_NEW_GENRE_INDEX:
        return NodeKind::GenreIndex;
    default:
        return NodeKind::Topic;
    }
}
} // namespace

CLibraryTree::CLibraryTree(int id, QWidget* parent) : CDragTreeCtrl(parent) {
    setObjectName(QString::number(id));
    setModel(&m_model);
    setHeaderHidden(true);
    setIconSize(QSize(16, 16));
    // Renaming in place starts with a click on an already selected node or the platform's edit
    // key.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new KindIconDelegate(m_images, this));
}

void CLibraryTree::SetFileChooser(FileChooser chooser) {
    FileChooserSlot() = chooser ? std::move(chooser) : ChooseWithDialog;
}

void CLibraryTree::SetImageList(const QList<QIcon>& images) {
    m_images = images;
    viewport()->update();
}

void CLibraryTree::LoadTree(const QString& dbPath) {
    m_model.LoadTree(dbPath);
}

NodeKind CLibraryTree::SelectedKind() const {
    return currentIndex().isValid() ? LibraryTreeModel::KindOf(currentIndex()) : NodeKind(-1);
}

int CLibraryTree::SelectedClassId() const {
    return LibraryTreeModel::ClassIdOf(currentIndex());
}

QString CLibraryTree::SelectedText() const {
    return currentIndex().data().toString();
}

void CLibraryTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // The list is left as it is when no list is linked, when its model is busy (during an import,
    // or during a drag through OnBeginDrag), or while a tag is being edited.
    if (!m_list || m_list->Model().IsBusy() || m_bEditingTag)
        return;
    // Rows are cleared before the query runs, so a node without a query leaves the list empty.
    m_list->Model().ClearRows();
    ShowNodeFiles(current);
}

void CLibraryTree::ShowNodeFiles(const QModelIndex& node) {
    const LibraryTreeModel::FilesQuery query = LibraryTreeModel::FilesOf(node);
    if (query.sql)
        m_list->Model().ShowQuery(query.sql, query.params);
}

bool CLibraryTree::IsCommandEnabled(int id) const {
    const bool selected = currentIndex().isValid();
    const NodeKind kind = SelectedKind();
    switch (id) {
    case ID_LIB_NEW_CATEGORY:
    case ID_LIB_NEW_TOPIC:
    case ID_LIB_NEW_ARTIST_INDEX:
    case ID_LIB_NEW_ALBUM_INDEX:
    case ID_LIB_NEW_GENRE_INDEX:
        // New nodes go only under a node whose kind holds children.
        return selected && LibraryTreeModel::HoldsChildren(kind);
    case ID_LIB_RENAME:
        return selected && kind != NodeKind::Root;
    case ID_LIB_DELETE:
        return selected && kind != NodeKind::Root;
    case ID_LIB_IMPORT_FOLDER:
    case ID_LIB_IMPORT_FILES:
        return selected && kind == NodeKind::Topic;
    case ID_LIB_IMPORT_TO_LIBRARY:
        // Importing to the whole library needs no selected node.
        return true;
    default:
        return false;
    }
}

void CLibraryTree::OnCommand(int id) {
    // Checked again because the call can come from the Delete key or from CLibraryList, and the
    // state may have changed since the menu was built.
    if (!IsCommandEnabled(id))
        return;
    const QModelIndex selected = currentIndex();
    switch (id) {
    case ID_LIB_NEW_CATEGORY: {
        const QModelIndex category = m_model.NewCategory(selected);
        expand(selected);
        // A new category becomes current, which refills the list through currentChanged. Other new
        // nodes leave the selection where it was.
        setCurrentIndex(category);
        break;
    }
    case ID_LIB_NEW_TOPIC:
    case ID_LIB_NEW_ARTIST_INDEX:
    case ID_LIB_NEW_ALBUM_INDEX:
    case ID_LIB_NEW_GENRE_INDEX:
        m_model.NewNode(selected, KindOfCommand(id));
        expand(selected);
        break;
    case ID_LIB_RENAME:
        edit(selected);
        break;
    case ID_LIB_DELETE:
        DeleteSelected();
        break;
    case ID_LIB_IMPORT_FILES:
        ImportFiles();
        break;
    case ID_LIB_IMPORT_FOLDER:
        ImportFolder(SelectedClassId());
        break;
    case ID_LIB_IMPORT_TO_LIBRARY:
        // ID_LIB_IMPORT_TO_LIBRARY passes class id 0 instead of the selected node's id.
        ImportFolder(0);
        break;
    default:
        break;
    }
}

void CLibraryTree::DeleteSelected() {
    // The node asked about, not whichever is current when the answer comes.
    UserQuestion::Confirm(this, Res::LoadResString(Res::IDS_CONFIRM_DELETE),
                          [this, node = QPersistentModelIndex(currentIndex())] {
                              // The persistent index turns invalid if the node is removed before
                              // the answer comes, and then nothing is removed.
                              if (node.isValid())
                                  m_model.RemoveNode(node);
                          });
}

void CLibraryTree::ImportFiles() {
    // The class id is captured when asking, so the files go to that topic even if the selection
    // changes while the user is choosing.
    FileChooserSlot()(this, [this, classId = SelectedClassId()](const QStringList& paths) {
        if (!paths.isEmpty())
            ImportPaths(paths, classId);
    });
}

void CLibraryTree::ImportFolder(int classId) {
    CFolderPicker::Browse(this, CFolderPicker::Media::AnyFolder,
                          [this, classId](const QString& folder) {
                              QStringList paths;
                              LibraryImport::CollectMusicFiles(folder, paths);
                              ImportPaths(paths, classId);
                          });
}

void CLibraryTree::ImportPaths(const QStringList& paths, int classId) {
    auto* order = new CImportOrderDlg(paths, this);
    order->setAttribute(Qt::WA_DeleteOnClose);
    // The wait cursor covers the call to LibraryImport::ImportFiles. The paths come from the order
    // dialog, in the order the user settled on.
    connect(order, &QDialog::accepted, this, [this, order, classId] {
        // Without a linked list there is no model to receive the rows, so nothing is imported.
        if (!m_list)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        LibraryImport::ImportFiles(m_model.DatabasePath(), order->Paths(), classId,
                                   &m_list->Model());
        QApplication::restoreOverrideCursor();
    });
    order->open();
}

void CLibraryTree::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new COwnerDrawMenu(this);
    menu->setObjectName(QStringLiteral("MyDbLibMenu"));
    // As in the list's menu, an id of 0 adds a separator, and each item's enabled state is fixed
    // when the menu is built.
    for (const MenuEntry& entry : kMenu) {
        if (!entry.id) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(entry.text));
        action->setData(entry.id);
        action->setEnabled(IsCommandEnabled(entry.id));
    }
    PopupMenu::Open(menu, event->globalPos(), [this](int id) { OnCommand(id); });
}

void CLibraryTree::mousePressEvent(QMouseEvent* event) {
    // A right click opens the menu for the selected node without moving the selection.
    if (event->button() == Qt::RightButton)
        return;
    CDragTreeCtrl::mousePressEvent(event);
}

void CLibraryTree::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        // Delete removes only a category with no children. On any other node the key is swallowed
        // and not passed to the base class.
        if (SelectedKind() == NodeKind::Category && m_model.rowCount(currentIndex()) == 0)
            OnCommand(ID_LIB_DELETE);
        return;
    }
    CDragTreeCtrl::keyPressEvent(event);
}

void CLibraryTree::OnBeginDrag() {
    // Selections made while dragging must not refill the list.
    if (!m_list)
        return;
    // The earlier busy flag is kept so that OnDragFinished can restore it instead of simply
    // clearing it.
    m_busyBeforeDrag = m_list->Model().IsBusy();
    m_list->Model().SetBusy(true);
}

void CLibraryTree::OnDrop(const QModelIndex& dragged, const QModelIndex& target) {
    const QModelIndex moved = m_model.Drop(dragged, target);
    // An invalid result leaves the current node unchanged.
    if (moved.isValid())
        setCurrentIndex(moved);
}

// An import that was running when the drag began still owns the marker.
void CLibraryTree::OnDragFinished() {
    if (m_list)
        m_list->Model().SetBusy(m_busyBeforeDrag);
}
