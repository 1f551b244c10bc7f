/*
 * Ties the main window's lists and buttons to a Player it owns and to a PlayListController built
 * on the play list view's model. The window asks Handles whether an id belongs here and then calls
 * Run. Run and the views' own signals route audition, file opening, library-to-play-list adds,
 * loop, play/pause and the play list's menu. Player signals come back to relabel the play/pause
 * button, move the play list selection to the current item and report failures on the status line.
 * An audition plays one address directly through the player, outside the play list.
 */
#include "PlayerCommands.h"

#include "CLibraryList.h"
#include "CMusicListCtrl.h"
#include "LibraryCommand.h"
#include "PlayListController.h"
#include "Player.h"
#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "SortToggle.h"
#include "StringTable.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

using namespace Res;

namespace {
// Filter of the open-files dialog: music extensions first, then all files.
const QString kMusicFilter = QStringLiteral("音乐文件(*.mp3 *.rm *.wma);;All files(*)");

// Links come from remote pages: they may only name a web address, never a
// local file.
QString WebLink(const QString& link) {
    // A link that is not a web address becomes empty, which Audition treats as nothing to play.
    return Player::IsWebAddress(link) ? link : QString();
}
} // namespace

// m_player is declared before m_playList, so the player exists when the controller takes a
// reference to it, and it is destroyed after the controller.
PlayerCommands::PlayerCommands(const Views& views, const QString& audioSink, QWidget* parent)
    : QObject(parent), m_views(views), m_parent(parent),
      m_player(std::make_unique<Player>(audioSink)),
      m_playList(std::make_unique<PlayListController>(views.playList->Model(), *m_player)) {
    connect(m_player.get(), &Player::PlayStateChange, this, &PlayerCommands::OnPlayStateChange);
    connect(m_player.get(), &Player::CurrentItemChange, this, &PlayerCommands::OnCurrentItemChange);
    connect(m_player.get(), &Player::playFailed, this, &PlayerCommands::OnPlayFailed);
    connect(m_player.get(), &Player::audioOutputMissing, this, [this] {
        m_views.statusLine->setText(QStringLiteral("无法试听：没有可用的声音设备"));
    });
    connect(m_playList.get(), &PlayListController::filesLeftOut, this,
            [this](const QStringList& names) {
                m_views.statusLine->setText(
                    QStringLiteral("无法添加：%1").arg(names.join(QStringLiteral("、"))));
            });
    // The library's play request feeds its row list straight into AddLibraryRows.
    connect(views.library, &CLibraryList::playRequested, this, &PlayerCommands::AddLibraryRows);
    connect(views.playList, &CLibraryList::playListCommand, this,
            &PlayerCommands::OnPlayListCommand);
    // Each header click sorts the play list by that column, alternating the order.
    connect(views.playList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &PlayerCommands::SortPlayList);
}

// Defined here, where Player and PlayListController are complete, because the unique_ptr members
// need their full types to delete them.
PlayerCommands::~PlayerCommands() = default;

// This list and the cases in Run go together: an id answered true here only acts if Run has a case
// for it.
bool PlayerCommands::Handles(int id) {
    switch (id) {
    case IDC_AUDITION:
    case ID_AUDITION:
    case IDC_PLAYER_OPEN:
    case IDC_PLAYER_ADD:
    case IDC_PLAYER_LOOP:
    case IDC_PLAYER_STOP:
    case IDC_LIBRARY_LIST:
    case IDC_PLAY_LIST:
        return true;
    default:
        return false;
    }
}

void PlayerCommands::Run(int id) {
    switch (id) {
    case IDC_AUDITION:
    case ID_AUDITION:
        Audition();
        break;
    case IDC_PLAYER_OPEN:
        OpenFiles();
        break;
    case IDC_PLAYER_ADD:
        AddLibraryRows(m_views.library->SelectedRows());
        break;
    case IDC_PLAYER_LOOP:
        m_playList->ToggleLoop();
        break;
    case IDC_PLAYER_STOP:
        // This id goes to the controller's play/pause toggle.
        m_playList->TogglePlayPause();
        break;
    case IDC_LIBRARY_LIST:
        // A double click on the library adds only the current row.
        if (const QModelIndex row = m_views.library->currentIndex(); row.isValid())
            AddLibraryRows({row.row()});
        break;
    case IDC_PLAY_LIST:
        if (const QModelIndex row = m_views.playList->currentIndex(); row.isValid())
            m_playList->PlayRow(row.row());
        break;
    default:
        break;
    }
}

void PlayerCommands::SetProxy(const MiniBrowser::Proxy& proxy) {
    m_player->SetProxy(proxy);
}

// A selected result takes precedence over downloads, and only the first selected row counts. A
// result yields only a web link. A download prefers its local path and falls back to its web link.
// With nothing selected the source is empty.
PlayerCommands::AuditionSource PlayerCommands::ChooseAudition() const {
    const QList<int> results = m_views.results->SelectedRows();
    if (!results.isEmpty()) {
        const ResultListModel& rows = m_views.results->Model();
        return {WebLink(rows.Text(results.first(), ResultListModel::AddressColumn)),
                rows.Text(results.first(), ResultListModel::TitleColumn)};
    }
    const QList<int> downloads = m_views.downloads->SelectedRows();
    if (downloads.isEmpty())
        return {};
    const ResultListModel& rows = m_views.downloads->Model();
    const int row = downloads.first();
    const QString path = rows.Text(row, ResultListModel::PathColumn);
    return {path.isEmpty() ? WebLink(rows.Text(row, ResultListModel::AddressColumn)) : path,
            rows.Text(row, ResultListModel::TitleColumn)};
}

void PlayerCommands::Audition() {
    const AuditionSource source = ChooseAudition();
    // The address is empty either when nothing is selected or when the selected link was filtered
    // out; the message appears only in the second case.
    if (!source.address.isEmpty())
        AuditionAddress(source.address, source.title);
    else if (!m_views.results->SelectedRows().isEmpty() ||
             !m_views.downloads->SelectedRows().isEmpty())
        m_views.statusLine->setText(QStringLiteral("无法试听：只能试听 http 或 https 链接"));
}

void PlayerCommands::AuditionAddress(const QString& address, const QString& title) {
    // If the player could not start, its last error goes to the status line and nothing plays.
    if (!m_player->IsReady()) {
        m_views.statusLine->setText(QStringLiteral("无法试听：没有可用的播放组件（GStreamer）。%1")
                                        .arg(m_player->LastError()));
        return;
    }
    m_player->SetURL(address, title);
}

void PlayerCommands::AddLibraryRows(const QList<int>& rows) {
    const LibraryListModel& library = m_views.library->Model();
    std::vector<MediaFileInfo> records;
    // Rows outside the library are dropped silently. A row listed twice is appended twice.
    for (const int row : rows)
        if (row >= 0 && row < library.rowCount())
            records.push_back(library.Record(row));
    if (records.empty())
        return;
    m_playList->AppendRecords(records);
}

void PlayerCommands::OpenFiles() {
    // The dialog is not modal: open() returns at once, and the dialog deletes itself when closed.
    // Chosen files reach the controller through filesSelected, so cancelling does nothing.
    auto* dialog = new QFileDialog(m_parent, QString(), QString(), kMusicFilter);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, m_playList.get(), &PlayListController::OpenFiles);
    dialog->open();
}

void PlayerCommands::OnPlayListCommand(int id) {
    // The selection is read once before the switch. Play uses the first selected row, Remove takes
    // them all.
    const QList<int> selected = m_views.playList->SelectedRows();
    switch (id) {
    case ID_PLAYLIST_PLAY:
        if (!selected.isEmpty())
            m_playList->PlayRow(selected.first());
        break;
    case ID_PLAYLIST_REMOVE:
        m_playList->RemoveRows(selected);
        break;
    case ID_PLAYLIST_CLEAR:
        m_playList->Clear();
        break;
    default:
        break;
    }
}

// The button shows what a click would do, which the request decides even
// while the stream is still on its way.
void PlayerCommands::OnPlayStateChange() {
    QPushButton* button = m_views.playPause;
    if (m_player->PlayRequested()) {
        // Comparing the text sets the label and icon only when they change.
        if (button->text() != LoadResString(IDS_PAUSE)) {
            button->setText(LoadResString(IDS_PAUSE));
            button->setIcon(ResourceIcons::icon(IDI_STOP));
        }
    } else if (button->text() != LoadResString(IDS_PLAY)) {
        button->setIcon(ResourceIcons::icon(IDI_AUDITION));
        button->setText(LoadResString(IDS_PLAY));
    }
}

// Rows and items go by index, so a file listed twice marks only the copy
// that plays.
void PlayerCommands::OnCurrentItemChange() {
    // A negative index means no current item, so the selection is cleared.
    const int current = m_player->CurrentIndex();
    if (current >= 0)
        m_views.playList->SelectOnly(current);
    else
        m_views.playList->clearSelection();
}

void PlayerCommands::OnPlayFailed(const QString& file) {
    m_views.statusLine->setText(QStringLiteral("无法播放：%1").arg(file));
}

void PlayerCommands::SortPlayList(int column) {
    // ToggleOrder reads the global flag before it flips. ResultListModel::SortByColumn flips the
    // same flag, so a sort in either list alternates the order for both.
    m_views.playList->Model().sort(column, LibraryListModel::ToggleOrder(column, g_bSortToggle));
    g_bSortToggle = !g_bSortToggle;
}
