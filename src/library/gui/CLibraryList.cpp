/*
 * Shows the rows of a LibraryListModel as an editable table, draws each row's file-type icon and
 * offers a context menu of library or play-list commands. The menu is built from a static entry
 * table, with each entry enabled by IsCommandEnabled. A chosen id comes back to OnCommand, which
 * checks the same rule again before acting. Commands change the model directly, forward to the
 * linked CLibraryTree, or emit a signal for the owner. Others open a confirmation, folder picker
 * or save picker whose callback does the work later.
 */
#include "CLibraryList.h"

#include "CFolderPicker.h"
#include "CLibraryTransferDlg.h"
#include "CLibraryTree.h"
#include "COwnerDrawMenu.h"
#include "CSaveFilePicker.h"
#include "LibraryCommand.h"
#include "LibraryFiles.h"
#include "LibraryTreeModel.h"
#include "LinkPage.h"
#include "LocalPath.h"
#include "PopupMenu.h"
#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "StringTable.h"
#include "UserQuestion.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QMimeDatabase>
#include <QStyledItemDelegate>
#include <QUrl>

#include <span>

namespace {
// Each row shows the desktop's icon for its file type in column 0.
class FileTypeIconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Every column other than ColIcon keeps the base style options unchanged.
        if (index.column() != ColIcon)
            return;
        const QString path = index.siblingAtColumn(ColPath).data().toString();
        // The suffix is the text after the last dot, lowercased: "/m/Song.MP3" gives "mp3". A path
        // with no dot gives the whole path lowercased, since lastIndexOf returns -1 and mid(0)
        // takes everything.
        option->icon = IconFor(path.mid(path.lastIndexOf('.') + 1).toLower());
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
    }

private:
    QIcon IconFor(const QString& suffix) const {
        // Icons are cached per suffix in a mutable hash, because initStyleOption is const and runs
        // for each painted cell.
        auto cached = m_icons.constFind(suffix);
        if (cached != m_icons.constEnd())
            return *cached;
        const QMimeType type =
            QMimeDatabase().mimeTypeForFile("x." + suffix, QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        // Without an icon theme (or a type it knows) every row shows the program's music icon.
        if (icon.isNull())
            icon = QIcon::fromTheme(QStringLiteral("audio-x-generic"),
                                    ResourceIcons::icon(Res::IDI_LOCAL_MUSIC));
        m_icons.insert(suffix, icon);
        return icon;
    }
    mutable QHash<QString, QIcon> m_icons;
};

struct MenuEntry {
    int id;
    const char* text;
};

// An entry with id 0 stands for a separator in FillMenu.
constexpr MenuEntry kMenu[] = {
    {ID_LIB_IMPORT_FILES, "从文件中导入MP3..."},
    {ID_LIB_IMPORT_FOLDER, "从目录中导入MP3..."},
    {0, nullptr},
    {ID_LIB_CUT_LINKS, "剪切链接"},
    {ID_LIB_PASTE_LINKS, "粘贴链接"},
    {ID_LIB_DELETE, "删除链接"},
    {0, nullptr},
    {ID_LIB_LINK_PAGE, "建立HTML文件"},
    {0, nullptr},
    {ID_LIB_PLAY, "播放"},
    {ID_LIB_OPEN_FOLDER, "进入文件目录"},
    {ID_LIB_MOVE_FILES, "移动文件到..."},
    {ID_LIB_COPY_FILES, "复制文件到..."},
    {ID_LIB_DELETE_FILES, "删除文件"},
    {0, nullptr},
    {ID_LIB_LINK_UP, "链接上移"},
    {ID_LIB_LINK_DOWN, "链接下移"},
    {ID_LIB_LINK_TO_TOP, "链接置顶"},
};

constexpr MenuEntry kPlayListMenu[] = {
    {ID_PLAYLIST_PLAY, "播放"},
    {ID_PLAYLIST_REMOVE, "从播放列表中删除"},
    {ID_PLAYLIST_CLEAR, "清空播放列表"},
};

// One width per column, in column order; the array's size ties it to kLibraryColumnCount.
constexpr int kColumnWidths[kLibraryColumnCount] = {30, 150, 90, 80, 60, 60, 65, 60, 70, 160};
} // namespace

CLibraryList::CLibraryList(int id, bool playList, QWidget* parent)
    : CEditableListCtrl(id, parent), m_bPlayList(playList) {
    setModel(&m_model);
    setItemDelegate(new FileTypeIconDelegate(this));
    for (int column = 0; column < kLibraryColumnCount; ++column)
        setColumnWidth(column, kColumnWidths[column]);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
}

void CLibraryList::SetEditEnabled(bool enabled) {
    // A play list never edits in place: in play-list mode the model and the view both get false,
    // whatever is passed.
    m_model.SetEditEnabled(enabled && !m_bPlayList);
    CEditableListCtrl::SetEditEnabled(enabled && !m_bPlayList);
}

void CLibraryList::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new COwnerDrawMenu(this);
    menu->setObjectName(QStringLiteral("MyLibMenu"));
    FillMenu(*menu);
    PopupMenu::Open(menu, event->globalPos(), [this](int id) { OnCommand(id); });
}

void CLibraryList::FillMenu(QMenu& menu) {
    const auto entries =
        m_bPlayList ? std::span<const MenuEntry>(kPlayListMenu) : std::span<const MenuEntry>(kMenu);
    for (const MenuEntry& entry : entries) {
        if (!entry.id) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(entry.text));
        action->setData(entry.id);
        // The enabled state is fixed when the menu is built, from the selection and tree node at
        // that moment.
        action->setEnabled(IsCommandEnabled(entry.id));
    }
}

bool CLibraryList::IsCommandEnabled(int id) const {
    // Each mode runs the commands of its own menu only.
    const bool playListCommand =
        id == ID_PLAYLIST_PLAY || id == ID_PLAYLIST_REMOVE || id == ID_PLAYLIST_CLEAR;
    // For example, ID_LIB_PLAY in play-list mode gives false here, and so does ID_PLAYLIST_CLEAR
    // in library mode.
    if (playListCommand != m_bPlayList)
        return false;
    const int selected = int(SelectedRows().size());
    // The tree is optional; without it, importing and pasting stay disabled.
    const bool topic = m_tree && m_tree->SelectedKind() == NodeKind::Topic;
    switch (id) {
    case ID_LIB_IMPORT_FILES:
    case ID_LIB_IMPORT_FOLDER:
        return topic;
    case ID_LIB_PASTE_LINKS:
        return topic && m_model.CutPending();
    case ID_LIB_LINK_PAGE:
    case ID_PLAYLIST_CLEAR:
        return m_model.rowCount() > 0;
    case ID_LIB_LINK_UP:
    case ID_LIB_LINK_DOWN:
    case ID_LIB_LINK_TO_TOP:
        return selected == 1;
    // Cutting, deleting links, playing, opening the folder, moving, copying and deleting files,
    // and the play list's play and remove all need at least one selected row.
    default:
        return selected > 0;
    }
}

void CLibraryList::OnCommand(int id) {
    // Checked again because the selection or tree node may have changed since the menu was built,
    // and OnCommand can also be called directly.
    if (!IsCommandEnabled(id))
        return;
    switch (id) {
    case ID_LIB_IMPORT_FILES:
    case ID_LIB_IMPORT_FOLDER:
        // m_tree is non-null here, since these commands are enabled only when a tree is set and
        // its node is a topic.
        m_tree->OnCommand(id);
        break;
    case ID_LIB_CUT_LINKS:
        m_model.CutLinks(SelectedRows());
        break;
    case ID_LIB_PASTE_LINKS:
        SelectOnly(m_model.PasteLinks(m_tree->SelectedClassId()));
        break;
    case ID_LIB_DELETE:
        DeleteLinks();
        break;
    case ID_LIB_LINK_PAGE:
        WriteLinkPage();
        break;
    case ID_LIB_PLAY:
        emit playRequested(SelectedRows());
        break;
    case ID_PLAYLIST_PLAY:
    case ID_PLAYLIST_REMOVE:
    case ID_PLAYLIST_CLEAR:
        // This view only emits the id; whoever listens to playListCommand carries the command out.
        emit playListCommand(id);
        break;
    case ID_LIB_OPEN_FOLDER:
        OpenFolder();
        break;
    case ID_LIB_MOVE_FILES:
        TransferFiles(true);
        break;
    case ID_LIB_COPY_FILES:
        TransferFiles(false);
        break;
    case ID_LIB_DELETE_FILES:
        DeleteFiles();
        break;
    case ID_LIB_LINK_UP:
    case ID_LIB_LINK_DOWN:
    case ID_LIB_LINK_TO_TOP:
        MoveLink(id);
        break;
    default:
        break;
    }
}

void CLibraryList::DeleteLinks() {
    // The rows are read when the user confirms, not when asked. The row the model returns becomes
    // the only selection.
    UserQuestion::Confirm(this, Res::LoadResString(Res::IDS_CONFIRM_DELETE),
                          [this] { SelectOnly(m_model.DeleteLinks(SelectedRows())); });
}

void CLibraryList::MoveLink(int id) {
    // Gives -1 when nothing is selected. The enabling rule requires exactly one selected row, so
    // the first selected row is the one moved.
    const int row = SelectedRows().value(0, -1);
    const int selected = id == ID_LIB_LINK_TO_TOP
                             ? m_model.MoveLinkToTop(row)
                             : m_model.MoveLink(row, id == ID_LIB_LINK_UP ? -1 : 1);
    if (selected >= 0)
        SelectOnly(selected);
}

void CLibraryList::OpenFolder() {
    const QString path = m_model.Record(SelectedRows().first()).path;
    // The folder keeps its trailing slash: "/m/a.mp3" gives "/m/". A path with no '/' gives an
    // empty folder.
    const QString folder = path.left(path.lastIndexOf('/') + 1);
    QDesktopServices::openUrl(QUrl::fromLocalFile(LocalPath::display(folder)));
}

void CLibraryList::DeleteFiles() {
    // The count is taken when asking, while the rows trashed are those selected when the user
    // confirms.
    const QString question =
        QStringLiteral("确实要把这 %1 个文件放入回收站吗？").arg(SelectedRows().size());
    UserQuestion::Confirm(this, question, [this] {
        // Rows go only for files that reached the trash.
        QList<int> trashed;
        for (int row : SelectedRows())
            if (LibraryFiles::MoveToTrash(m_model.Record(row).path))
                trashed << row;
        // Files that did not reach the trash keep their rows. trashed is in ascending order, as
        // SelectedRows returns it.
        m_model.DeleteLinks(trashed);
    });
}

void CLibraryList::TransferFiles(bool move) {
    // Only writable destinations are offered, and the transfer starts from the picker's callback,
    // not here.
    CFolderPicker::Browse(this, CFolderPicker::Media::WritableOnly,
                          [this, move](const QString& folder) { TransferFiles(move, folder); });
}

void CLibraryList::TransferFiles(bool move, const QString& folder) {
    const QList<int> rows = SelectedRows();
    QStringList paths;
    // rows and paths stay parallel, as the dialog expects: paths[i] is the file of rows[i].
    for (int row : rows)
        paths << m_model.Record(row).path;
    using Kind = CLibraryTransferDlg::Kind;
    auto* dialog =
        new CLibraryTransferDlg(move ? Kind::Move : Kind::Copy, rows, paths, folder, this);
    // Only a move changes where files are, so only then does the model get the new folder for the
    // rows that succeeded. A copy leaves the list as it is.
    if (move)
        connect(dialog, &CLibraryTransferDlg::transferred, this,
                [this](const QList<int>& moved, const QString& to) {
                    m_model.SetMovedPaths(moved, to);
                });
    // Start opens the dialog and returns at once; the files are handled afterwards, one per
    // event-loop turn.
    dialog->Start();
}

void CLibraryList::WriteLinkPage() {
    // Without a tree, the title is empty and the suggested file name is just ".htm".
    const QString title = m_tree ? m_tree->SelectedText() : QString();
    // The page lists the rows shown now, whatever the list holds once a file is chosen.
    std::vector<LinkPage::Entry> entries;
    entries.reserve(size_t(m_model.rowCount()));
    for (int row = 0; row < m_model.rowCount(); ++row)
        entries.push_back(
            LinkPage::ForLibraryFile(m_model.Record(row).title, m_model.Record(row).path));
    // The entries are moved into the callback, which writes the page once a file name is chosen.
    CSaveFilePicker::Ask(this, {title + ".htm", "HTM File(*.htm)", "htm"},
                         [title, entries = std::move(entries)](const QString& path) {
                             // A file that cannot be written is not reported.
                             LinkPage::Write(path, title, entries);
                         });
}
