/*
 * Shows a ResultListModel as a view that selects whole rows and does not edit. It comes in two
 * kinds, chosen at construction: a result list, where clicking a header sorts the model, and a
 * download list. The downloadList flag goes to both the model and CMusicListDelegate, and
 * IsDownloadList reads it back from the model to choose the menu table that BuildContextMenu turns
 * into actions. Each action re-emits its id through command, so the owner handles every menu
 * command. Which items are enabled depends on the job states of the selected rows at the moment
 * the menu is built.
 */
#include "CMusicListCtrl.h"

#include "CImageHeader.h"
#include "CMusicListDelegate.h"
#include "COwnerDrawMenu.h"
#include "ResourceIds.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

namespace {

// One context-menu entry: the id that command emits when the entry is chosen, and its UTF-8 label.
struct MenuItem {
    int id;
    const char* text;
};

// Menu 131 of the result list.
const MenuItem kResultMenu[] = {
    {Res::ID_DOWNLOAD_RESULTS, "下载音乐文件"},
    {Res::ID_AUDITION, "试听"},
    {Res::ID_SELECT_ALL_RESULTS, "全选"},
    {Res::ID_COPY_RESULT_URLS, "复制下载地址"},
    {Res::ID_EXPORT_RESULTS, "生成Html下载文件..."},
};

// Menu 132 of the download list.
const MenuItem kDownloadMenu[] = {
    {Res::ID_RESTART_DOWNLOADS, "下载音乐文件"},
    {Res::ID_STOP_DOWNLOADS, "停止下载"},
    {Res::ID_COPY_DOWNLOAD_URLS, "复制下载地址"},
    {Res::ID_AUDITION, "试听"},
    {Res::ID_OPEN_DOWNLOAD_FOLDER, "打开下载文件目录"},
    {Res::ID_COPY_DOWNLOADS_TO, "复制下载文件到..."},
    {Res::ID_MOVE_DOWNLOADS_TO, "移动下载文件到..."},
    {Res::ID_SELECT_ALL_DOWNLOADS, "全选"},
    {Res::ID_DELETE_DOWNLOADS, "删除"},
};

// Initial widths for nine columns. A 0 hides the column through SetColumnWidths, so the last two
// columns start hidden.
const QList<int> kInitialWidths = {35, 100, 65, 55, 30, 30, 60, 0, 0};

} // namespace

CMusicListCtrl::CMusicListCtrl(int id, bool downloadList, QWidget* parent)
    : QTreeView(parent), m_model(downloadList) {
    setObjectName(QString::number(id));
    setHeader(new CImageHeader(this));
    setModel(&m_model);
    setItemDelegate(new CMusicListDelegate(downloadList, this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    // A minimum of 0 lets a column shrink to nothing instead of being clamped to the style's
    // default minimum.
    header()->setMinimumSectionSize(0);
    SetColumnWidths(kInitialWidths);
    // Only the result list sorts. In the download list the header sections stay unclickable.
    if (!downloadList) {
        header()->setSectionsClickable(true);
        connect(header(), &QHeaderView::sectionClicked, this,
                [this](int column) { m_model.SortByColumn(column); });
    }
}

// Columns beyond widths.size() are left alone. A 0 hides a column and keeps its old width. A
// negative width shows the column without resizing it.
void CMusicListCtrl::SetColumnWidths(const QList<int>& widths) {
    for (int column = 0; column < widths.size(); ++column) {
        setColumnHidden(column, widths[column] == 0);
        if (widths[column] > 0)
            setColumnWidth(column, widths[column]);
    }
}

// selectedRows lists the rows in the order the selection holds them. Sorting gives top-to-bottom
// row numbers: clicking row 5 and then row 2 yields {2, 5}.
QList<int> CMusicListCtrl::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool CMusicListCtrl::HasSelection() const {
    return selectionModel()->hasSelection();
}

// Two selected rows give "a\r\nb\r\n". An empty selection gives an empty string.
QString CMusicListCtrl::SelectedAddresses() const {
    QString addresses;
    for (const int row : SelectedRows())
        addresses += m_model.Text(row, ResultListModel::AddressColumn) + "\r\n";
    return addresses;
}

void CMusicListCtrl::SelectAllRows() {
    selectAll();
}

// A new menu is built on each call, with this view as its parent. contextMenuEvent gives it its
// lifetime.
QMenu* CMusicListCtrl::BuildContextMenu() {
    auto* menu = new COwnerDrawMenu(this);
    const QList<int> rows = SelectedRows();
    // True when at least one selected row's job is in one of the given states. With no selection
    // it is false, so every state-based item is disabled.
    const auto anyState = [&](std::initializer_list<int> states) {
        return std::any_of(rows.begin(), rows.end(), [&](int row) {
            return std::find(states.begin(), states.end(), m_model.Job(row)->nState) !=
                   states.end();
        });
    };
    const bool selected = !rows.isEmpty();
    const bool hasRows = m_model.rowCount() > 0;
    // For example, a selection holding one Completed job and one Stopped job enables Download,
    // Open folder and Delete. It leaves Stop disabled, and also Audition, which needs exactly one
    // row. Ids that are not listed, such as the copy and export items, need only some selection.
    const auto enabled = [&](int id) {
        switch (id) {
        case Res::ID_DOWNLOAD_RESULTS:
        case Res::ID_RESTART_DOWNLOADS:
            return anyState({DownloadJob::Stopped});
        case Res::ID_AUDITION:
            return rows.size() == 1;
        case Res::ID_SELECT_ALL_RESULTS:
        case Res::ID_SELECT_ALL_DOWNLOADS:
            return hasRows;
        case Res::ID_STOP_DOWNLOADS:
            return anyState({DownloadJob::Queued, DownloadJob::Downloading, DownloadJob::Failed});
        case Res::ID_OPEN_DOWNLOAD_FOLDER:
        case Res::ID_COPY_DOWNLOADS_TO:
        case Res::ID_MOVE_DOWNLOADS_TO:
            return anyState({DownloadJob::Completed});
        case Res::ID_DELETE_DOWNLOADS:
            return anyState({DownloadJob::Queued, DownloadJob::Completed, DownloadJob::Stopped,
                             DownloadJob::Failed});
        default:
            return selected;
        }
    };
    // The id is captured by value, so each action emits its own id. The enabled state is fixed
    // when the menu is built and is not updated while the menu is open.
    const auto add = [&](const MenuItem& item) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QString::number(item.id));
        action->setEnabled(enabled(item.id));
        connect(action, &QAction::triggered, this, [this, id = item.id] { emit command(id); });
    };
    if (IsDownloadList())
        std::for_each(std::begin(kDownloadMenu), std::end(kDownloadMenu), add);
    else
        std::for_each(std::begin(kResultMenu), std::end(kResultMenu), add);
    return menu;
}

void CMusicListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = BuildContextMenu();
    // The menu deletes itself after it closes. popup returns at once, without the nested event
    // loop that exec would run.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
