/*
 * Builds and runs the program's main window: a search tab and a local-library tab, result and
 * download lists, a player strip, an optional web view and a row of command buttons. The
 * constructor's steps run in a fixed order: settings are loaded and the web view and tab trees
 * exist before the template controls connect to them, and the player and command map come before
 * InitDialog fills and lays out everything. Buttons, menus, list signals and Enter all go through
 * OnCommand, which tries the command map, then the download-list commands, then the player
 * commands. Every settings change goes through SaveSettings, which hands the record to the
 * downloads and player before writing it; a periodic timer refreshes button states and drives the
 * search, and ShutdownSequence ends the process.
 */
#include "CMainDlg.h"

#include "CAboutDlg.h"
#include "CChartTree.h"
#include "CCoolTabCtrl.h"
#include "CLibraryList.h"
#include "CLibraryTree.h"
#include "CMusicListCtrl.h"
#include "CPlayerStrip.h"
#include "CSaveAsDlg.h"
#include "CSaveFilePicker.h"
#include "CSettingsDlg.h"
#include "CSystemMenu.h"
#include "CThemeButton.h"
#include "CodePage.h"
#include "DesktopShortcuts.h"
#include "DownloadListCommands.h"
#include "LinkPage.h"
#include "LocalSearch.h"
#include "MainLayout.h"
#include "PlayerCommands.h"
#include "ProcessExit.h"
#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "SearchSession.h"
#include "SortToggle.h"
#include "StringTable.h"
#include "UserQuestion.h"
#include "Version.h"
#include "WebView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <iterator>

using namespace Res;

// These are the default ring page and ring search addresses; an engine given on the command line
// or a later online notice may replace them for the run.
const QString CMainDlg::kRingUrl = QStringLiteral("https://ring.melodex.example.org/");
const QString CMainDlg::kRingSearchUrl = QStringLiteral(
    "https://ring.melodex.example.org/search/1.html?c=0&a=0&b=0&d=0&e=0&keywords=1mycurkeywords1");

namespace {

// The dialog template's size in pixels.
constexpr QSize kTemplateSize(756, 500);
// This is the smallest size the window can be dragged to; the constructor then starts it at the
// template size.
constexpr QSize kMinimumSize(560, 420);

// Controls that keep their template positions.
constexpr QRect kPromptRect(5, 10, 400, 16);
constexpr QRect kTypeLabelRect(5, 58, 80, 18);

// Each entry is one radio button per searchable file type: its resource id, label, fixed template
// rectangle and the setting it selects.
struct FileTypeRadio {
    int id;
    const char* text;
    QRect rect;
    FileType type;
};
// The group's ids are the radios' places here.
constexpr FileTypeRadio kFileTypeRadios[] = {
    {IDC_TYPE_MP3, "mp3", QRect(88, 58, 50, 18), FileType::Mp3},
    {IDC_TYPE_RM, "rm", QRect(140, 58, 44, 18), FileType::Rm},
    {IDC_TYPE_WMA, "wma", QRect(186, 58, 52, 18), FileType::Wma},
    {IDC_TYPE_LYRICS, "歌词", QRect(240, 58, 56, 18), FileType::Lyrics},
    {IDC_TYPE_ALL, "全部音乐", QRect(298, 58, 84, 18), FileType::AllMusic},
    {IDC_TYPE_RING, "彩铃", QRect(384, 58, 56, 18), FileType::RingTone},
};

// The window background colour is also painted behind the status line and on every command
// button's faces, so they blend in.
const QColor kBackground(207, 228, 253);

// ASCII and full-width spaces do not make a keyword.
bool HasKeyword(const QString& text) {
    // Example: a text of two ASCII spaces and one full-width space yields false, so the search
    // button stays disabled; any other character makes it true.
    return std::any_of(text.begin(), text.end(),
                       [](QChar ch) { return ch != u' ' && ch != u'\u3000'; });
}

// Negative sizes from a layout squeezed below its needs become zero, so the widget collapses to
// nothing.
void Place(QWidget* widget, const QRect& rect) {
    widget->setGeometry(rect.x(), rect.y(), std::max(0, rect.width()), std::max(0, rect.height()));
}

// The two list types report selection differently; these overloads let UpdateCommandStates ask
// both the same way.
bool HasSelection(const CMusicListCtrl* list) {
    return list->HasSelection();
}

bool HasSelection(const CLibraryList* list) {
    return !list->SelectedRows().isEmpty();
}

// The library database lives in the data folder and is read by both the library list model and the
// library tree.
constexpr auto kLibraryDatabase = "FileInfo.fif";

// Lyrics are written to this one file in the data folder, replaced on each find.
constexpr auto kLyricsFile = "Mp3Text.txt";

// The updater is started from the program folder when the user accepts an update notice.
constexpr auto kUpdaterFile = "Update";

} // namespace

// Each step relies on the ones before it: CreateRunTimeChildren loads the settings and creates the
// web view and both tab trees, CreateTemplateControls wires them into the lists and search,
// CreatePlayer needs the lists and the player stop button, and InitDialog needs everything.
CMainDlg::CMainDlg(const ProgramLocations& locations, const Options& options, QWidget* parent)
    : QDialog(parent), m_locations(locations), m_secrets(options.secrets),
      m_settingsFile(locations.dataFile("DataSet.ini"), m_secrets), m_endProcess(EndProcess),
      m_strRingUrl(kRingUrl), m_strRingSearchUrl(kRingSearchUrl) {
    setObjectName(QString::number(IDD_MAIN));
    setWindowTitle(QStringLiteral("Melodex" MELODEX_VERSION));
    setWindowIcon(ResourceIcons::icon(IDR_MAINFRAME));
    // These flags give the dialog a normal window's title bar buttons, including minimise (which
    // changeEvent turns into going to the tray) and maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    // Mouse tracking delivers moves without a pressed button, so hovering over a splitter bar can
    // change the cursor.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, kBackground);
    setPalette(background);
    setMinimumSize(kMinimumSize);
    resize(kTemplateSize);

    CreateRunTimeChildren(options);
    CreateTemplateControls();
    CreatePlayer(options.audioSink);
    BuildCommandMap();
    InitDialog();
}

CMainDlg::~CMainDlg() = default;

// Finds a child by its object name, which each control here gets as its resource id in decimal;
// returns null when no child of that name and type exists.
template <class T> T* CMainDlg::Control(int id) const {
    return findChild<T*>(QString::number(id));
}

// Relies on the tab pages having been added in the order of Tab's values: search page first,
// library page second.
CMainDlg::Tab CMainDlg::ActiveTab() const {
    return static_cast<Tab>(m_tab->GetActivePage());
}

void CMainDlg::CreateRunTimeChildren(const Options& options) {
    m_trayIcon.Create(this, LoadResString(IDS_PRODUCT_NAME), ResourceIcons::icon(IDR_MAINFRAME),
                      IDC_TRAY_ICON);
    m_trayIcon.SetIcon(IDR_MAINFRAME);

    // The keyring may be slow or ask to be unlocked: the window never waits for it.
    m_settingsFile.answerLater({this,
                                [this](const QString& password) {
                                    // A password the store answers after load() goes into the
                                    // record, and the save that follows writes the file from the
                                    // updated record.
                                    m_settings.strProxyPassword = password;
                                    SaveSettings();
                                },
                                [this] { SaveSettings(); }});
    // answerLater must come before this load, so the keyring read it starts is only asked and not
    // waited on.
    LoadSettings();
    // An engine from the command line overrides the loaded search settings and derives both ring
    // addresses from its site; an engine ending in '/' loses that slash, so each joined path has a
    // single separator.
    if (!options.engine.isEmpty()) {
        m_settings.UseEngine(options.engine);
        const QString site =
            options.engine.endsWith('/') ? options.engine.chopped(1) : options.engine;
        m_strRingUrl = site + "/partner/ring.html";
        m_strRingSearchUrl = site + "/partner/search/1.html?keywords=" + kKeywordToken;
    }

    // When the engine cannot run, m_wndWebBrowser stays null, and every web-view path checks for
    // that.
    CreateWebView();

    m_tab = new CCoolTabCtrl(this, IDC_TAB);
    // This is a starting geometry only (inclusive corners, so 200 by 450 pixels); LayoutControls
    // replaces it.
    m_tab->setGeometry(QRect(QPoint(20, 50), QPoint(219, 499)));
    m_chartTree = new CChartTree(IDC_CHART_TREE, this);
    m_libraryTree = new CLibraryTree(IDC_LIBRARY_TREE, this);
    // The search page is added first and the library page second, the order ActiveTab's cast
    // depends on.
    m_tab->AddPage(m_chartTree, LoadResString(IDS_TAB_SEARCH_MUSIC), IDI_DOWNLOAD);
    m_tab->AddPage(m_libraryTree, LoadResString(IDS_TAB_LOCAL_MUSIC), IDI_LOCAL_MUSIC);
    m_tab->Refresh();
    connect(m_tab, &CCoolTabCtrl::activePageChanged, this, &CMainDlg::OnTabChanged);
}

// Trees made here have no header and start editing an item by the edit key or a click on the
// already selected item.
QTreeWidget* CMainDlg::AddTree(int id) {
    auto* tree = new QTreeWidget(this);
    tree->setObjectName(QString::number(id));
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tree->setIconSize(QSize(16, 16));
    return tree;
}

// Each button is named by its id for Control lookups and sends that id to OnCommand when clicked;
// auto-default is off so a focused button never becomes the dialog's default, leaving Enter to
// keyPressEvent.
QPushButton* CMainDlg::AddCommandButton(int id, const QString& text, int iconId) {
    auto* button = new CThemeButton(text, this);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    button->SetThemeApi(&m_themeApi);
    button->SetIcon(iconId);
    // The hot, focused and normal faces all use the window background, so only the icon and text
    // stand out.
    for (const int face :
         {CHoverButton::FaceHot, CHoverButton::FaceFocused, CHoverButton::FaceNormal})
        button->SetColor(face, kBackground, false);
    connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    return button;
}

void CMainDlg::CreateTemplateControls() {
    auto* prompt = new QLabel(QStringLiteral("请输入要搜索的关键词，然后点击搜索按钮。"), this);
    prompt->setGeometry(kPromptRect);

    m_keywordBox = new QComboBox(this);
    m_keywordBox->setObjectName(QString::number(IDC_KEYWORD));
    m_keywordBox->setEditable(true);
    // Typed text is never added to the list on Enter; the list changes only through
    // FillKeywordHistory, RememberKeyword and the clear item.
    m_keywordBox->setInsertPolicy(QComboBox::NoInsert);
    connect(m_keywordBox, &QComboBox::activated, this, &CMainDlg::OnKeywordSelected);

    m_statusLine = new QLineEdit(this);
    m_statusLine->setObjectName(QString::number(IDC_STATUS));
    m_statusLine->setReadOnly(true);
    // Read-only, frameless and painted in the background colour, the status line reads as text on
    // the window rather than as an input.
    m_statusLine->setAlignment(Qt::AlignRight);
    m_statusLine->setFrame(false);
    QPalette status = m_statusLine->palette();
    status.setColor(QPalette::Base, kBackground);
    m_statusLine->setPalette(status);

    m_typeLabel = new QLabel(this);
    m_typeLabel->setObjectName(QString::number(IDC_TYPE_LABEL));
    m_typeLabel->setGeometry(kTypeLabelRect);
    CreateFileTypeRadios();

    m_editInfoCheck = new QCheckBox(QStringLiteral("修改音乐文件信息"), this);
    m_editInfoCheck->setObjectName(QString::number(IDC_EDIT_INFO));
    // The check box is shown only on the library tab, by LayoutControls.
    m_editInfoCheck->hide();
    connect(m_editInfoCheck, &QCheckBox::clicked, this, [this] { OnCommand(IDC_EDIT_INFO); });

    AddCommandButton(IDC_SEARCH, QStringLiteral("搜索"), IDI_SEARCH);
    // The More button is enabled later only by the search session's moreEnabled signal.
    AddCommandButton(IDC_MORE, QStringLiteral("更多"), IDI_MORE)->setEnabled(false);
    AddCommandButton(IDC_DOWNLOAD, QStringLiteral("下载"), IDI_DOWNLOAD);
    AddCommandButton(IDC_AUDITION, QStringLiteral("试听"), IDI_AUDITION);
    AddCommandButton(IDC_WEB_VIEW, LoadResString(IDS_WEB_VIEW_ENTER), IDI_WEB);
    AddCommandButton(IDC_SETTINGS, QStringLiteral("设置"), IDI_SETTINGS);
    AddCommandButton(IDC_HELP, QStringLiteral("帮助"), IDI_HELP);
    AddCommandButton(IDC_STOP, QStringLiteral("停止"), IDI_STOP);
    AddCommandButton(IDC_ABOUT, QStringLiteral("关于"), IDI_ABOUT);
    AddCommandButton(IDC_EXIT, QStringLiteral("退出"), IDI_EXIT);
    AddCommandButton(IDC_PLAYER_OPEN, QStringLiteral("打开"), IDI_OPEN);
    AddCommandButton(IDC_PLAYER_ADD, QStringLiteral("加入播放"), IDI_ADD_PLAY);
    AddCommandButton(IDC_PLAYER_LOOP, QStringLiteral("循环"), IDI_LOOP);
    AddCommandButton(IDC_PLAYER_STOP, QStringLiteral("停止"), IDI_STOP);
    // OK and Cancel stand for Enter and Escape; Button1 has no function.
    AddCommandButton(IDOK, QStringLiteral("OK"), 0)->hide();
    AddCommandButton(IDCANCEL, QStringLiteral("Cancel"), 0)->hide();
    AddCommandButton(IDC_BUTTON1, QStringLiteral("Button1"), 0)->hide();

    m_resultList = new CMusicListCtrl(IDC_RESULT_LIST, false, this);
    m_downloadList = new CMusicListCtrl(IDC_DOWNLOAD_LIST, true, this);
    // Menu commands and double-clicks from either list go through OnCommand; a double-click sends
    // the list's own id, which the command map sends to that list's double-click handler.
    for (CMusicListCtrl* list : {m_resultList, m_downloadList}) {
        connect(list, &CMusicListCtrl::command, this, &CMainDlg::OnCommand);
        connect(list, &QAbstractItemView::doubleClicked, this,
                [this, list] { OnCommand(list->objectName().toInt()); });
    }
    // The library views need m_libraryTree from CreateRunTimeChildren.
    CreateLibraryViews();
    m_playList = new CLibraryList(IDC_PLAY_LIST, true, this);
    connect(m_playList, &QAbstractItemView::doubleClicked, this,
            [this] { OnCommand(IDC_PLAY_LIST); });
    // ConnectSearch needs the result list's model and the keyword box; CreateDownloadManager needs
    // the download list.
    ConnectSearch();
    CreateDownloadManager();

    // Shows where a dragged splitter bar is.
    m_dragFeedback = new QWidget(this);
    // A dark bar stands in for the splitter while it is dragged, and stays hidden until a drag
    // begins.
    m_dragFeedback->setAutoFillBackground(true);
    QPalette feedback = m_dragFeedback->palette();
    feedback.setColor(QPalette::Window, QColor(90, 90, 90));
    m_dragFeedback->setPalette(feedback);
    m_dragFeedback->hide();
}

void CMainDlg::CreateFileTypeRadios() {
    m_fileTypes = new QButtonGroup(this);
    int place = 0;
    for (const FileTypeRadio& radio : kFileTypeRadios) {
        auto* button = new QRadioButton(QString::fromUtf8(radio.text), this);
        button->setObjectName(QString::number(radio.id));
        button->setGeometry(radio.rect);
        // Each button's group id is its index in kFileTypeRadios, so OnFileTypeChanged and
        // InitDialog can index the table directly.
        m_fileTypes->addButton(button, place++);
    }
    connect(m_fileTypes, &QButtonGroup::idClicked, this, &CMainDlg::OnFileTypeChanged);
}

void CMainDlg::BuildCommandMap() {
    // These commands have handlers of their own; ids absent here fall through to the download-list
    // and player commands in OnCommand. Some handlers serve several ids, such as the About button
    // and the system menu entry.
    m_commandMap = {
        {IDC_SEARCH, &CMainDlg::StartSearch},
        {IDCANCEL, &CMainDlg::reject},
        {IDC_SETTINGS, &CMainDlg::OnSettings},
        {IDC_MORE, &CMainDlg::OnMore},
        {ID_COPY_RESULT_URLS, &CMainDlg::OnCopyAddresses},
        {ID_SELECT_ALL_RESULTS, &CMainDlg::OnSelectAllResults},
        {ID_EXPORT_RESULTS, &CMainDlg::OnExportResults},
        {IDC_HELP, &CMainDlg::OnHelp},
        {IDC_ABOUT, &CMainDlg::OnAbout},
        {IDM_ABOUTBOX, &CMainDlg::OnAbout},
        {IDC_WEB_VIEW, &CMainDlg::OnWebViewToggle},
        {IDC_EXIT, &CMainDlg::ShutdownSequence},
        {IDC_EDIT_INFO, &CMainDlg::OnEditInfo},
        {IDC_DOWNLOAD, &CMainDlg::OnDownloadResults},
        {ID_DOWNLOAD_RESULTS, &CMainDlg::OnDownloadResults},
        {IDC_RESULT_LIST, &CMainDlg::OnResultDoubleClick},
        {IDC_DOWNLOAD_LIST, &CMainDlg::OnDownloadDoubleClick},
    };
}

void CMainDlg::InitDialog() {
    // Without a web view, the status line says so from the start.
    m_statusLine->clear();
    if (!m_wndWebBrowser)
        m_statusLine->setText(LoadResString(IDS_NO_WEB_VIEW));
    // System menu entries reach OnCommand by id, as buttons do.
    CSystemMenu::Install(this, [this](int id) { OnCommand(id); });
    m_chartTree->InsertBuiltInItems();
    // The timer drives OnTimer through timerEvent until ShutdownSequence stops it.
    m_timer.start(kMainTimerPeriodMs, this);
    // This runs after LoadSettings has filled the history in the record.
    FillKeywordHistory();
    // A type the file made up checks no radio.
    for (int place = 0; place < int(std::size(kFileTypeRadios)); ++place)
        if (kFileTypeRadios[place].type == m_settings.nFileType)
            m_fileTypes->button(place)->setChecked(true);
    // Reads back the download jobs that SaveDownloadList writes on shutdown.
    m_downloads->LoadJobs();
    // The splitters are reset to the window's current rectangle before the first layout, which
    // reads their positions.
    m_splitters.reset(rect());
    LayoutControls();
    m_noticeReader = new NoticeReader(this);
    connect(m_noticeReader, &NoticeReader::noticeRead, this, &CMainDlg::OnNotice);
    // The notice reader starts last, once the chart tree and ring addresses exist for OnNotice to
    // change.
    m_noticeReader->Start(m_settings.strNoticeUrl);
}

void CMainDlg::OnNotice(const OnlineNotice& notice) {
    // An empty address in the notice keeps the current one, so a notice can replace any of the
    // three addresses on its own, including one derived from a command-line engine.
    for (auto [address, replacement] : {std::pair{&m_strRingUrl, &notice.ringUrl},
                                        {&m_strPartnerUrl, &notice.partnerUrl},
                                        {&m_strRingSearchUrl, &notice.ringSearchUrl}})
        if (!replacement->isEmpty())
            *address = *replacement;
    // Each notice link becomes an entry in the chart tree.
    for (const OnlineNotice::Link& link : notice.links)
        m_chartTree->AddNoticeLink(link.title, link.url);
    if (notice.IsNewerVersion())
        AnnounceUpdate();
}

void CMainDlg::AnnounceUpdate() {
    // The update runs only after the user acknowledges the message: the updater is started, and
    // the program then shuts down, saving its download list.
    UserQuestion::Tell(this, QMessageBox::Information, LoadResString(IDS_NEW_VERSION), [this] {
        StartUpdater();
        ShutdownSequence();
    });
}

void CMainDlg::StartUpdater() {
    // A missing updater is not reported: the program ends all the same.
    const QString directory = m_locations.programDirectory();
    // The updater is started detached with the program folder as its working directory, so it
    // survives this process ending right after.
    QProcess::startDetached(directory + kUpdaterFile, {}, directory);
}

void CMainDlg::OnCommand(int id) {
    // Enter is the search command, as the search button is.
    if (id == IDOK)
        id = IDC_SEARCH;
    // Emitted for every command, handled or not, before any handler runs.
    emit commandRouted(id);
    // A handler from the map wins; otherwise the download-list commands and then the player
    // commands are offered the id, and an id none of them handles does nothing.
    if (const Handler handler = m_commandMap.value(id))
        (this->*handler)();
    else if (DownloadListCommands::Handles(id))
        m_downloadCommands->Run(id);
    else if (PlayerCommands::Handles(id))
        m_playerCommands->Run(id);
}

void CMainDlg::LayoutControls() {
    const MainLayout::Client client = MainLayout::Client::fromRect(rect());
    const int workBottom = MainLayout::workBottom(client);
    // The splitters' range is updated first, since compute reads their current positions; the
    // upper limit is 81 pixels below the client top.
    m_splitters.setExtents(client.top + 81, workBottom, MainLayout::listsRight(client));
    const MainLayout layout =
        MainLayout::compute(client, m_splitters.splitX(), m_splitters.splitY());

    Place(m_player, layout.player);
    const QRect keyword = layout.keywordBox;
    // The keyword box keeps its own natural height rather than the layout's.
    Place(m_keywordBox,
          QRect(keyword.topLeft(), QSize(keyword.width(), m_keywordBox->sizeHint().height())));
    Place(m_tab, layout.tab);
    // The result and library lists share the upper place, and the download and play lists the
    // lower one; the visibility rules below decide which shows.
    Place(m_resultList, layout.upperList);
    Place(m_libraryList, layout.upperList);
    Place(m_downloadList, layout.lowerList);
    Place(m_playList, layout.lowerList);
    Place(m_editInfoCheck, layout.editInfoCheck);
    Place(m_statusLine, layout.statusLine);
    const std::pair<int, QRect> buttons[] = {
        {IDC_SEARCH, layout.searchButton},
        {IDC_MORE, layout.moreButton},
        {IDC_PLAYER_ADD, layout.moreButton},
        {IDC_DOWNLOAD, layout.downloadButton},
        {IDC_PLAYER_OPEN, layout.downloadButton},
        {IDC_AUDITION, layout.auditionButton},
        {IDC_PLAYER_LOOP, layout.auditionButton},
        {IDC_WEB_VIEW, layout.webViewButton},
        {IDC_SETTINGS, layout.settingsButton},
        {IDC_HELP, layout.helpButton},
        {IDC_STOP, layout.stopButton},
        {IDC_PLAYER_STOP, layout.stopButton},
        {IDC_ABOUT, layout.aboutButton},
        {IDC_EXIT, layout.exitButton},
    };
    for (const auto& [id, geometry] : buttons)
        Place(Control<QWidget>(id), geometry);

    // Everything below depends on the tab: the search tab shows the file types and search
    // commands, the library tab the player commands, the edit check and the library lists.
    const bool searchTab = ActiveTab() == Tab::Search;
    m_typeLabel->setText(searchTab ? QStringLiteral("搜索文件类型")
                                   : LoadResString(IDS_LOCAL_SEARCH));
    for (QAbstractButton* radio : m_fileTypes->buttons())
        radio->setVisible(searchTab);
    for (const int id : {IDC_DOWNLOAD, IDC_STOP, IDC_AUDITION, IDC_MORE})
        Control<QWidget>(id)->setVisible(searchTab);
    // Each pair of command buttons shares one place: only the tab's own shows,
    // or the other, even disabled, would swallow its clicks.
    for (const int id : {IDC_PLAYER_OPEN, IDC_PLAYER_ADD, IDC_PLAYER_LOOP, IDC_PLAYER_STOP})
        Control<QWidget>(id)->setVisible(!searchTab);
    m_editInfoCheck->setVisible(!searchTab);
    m_libraryList->setVisible(!searchTab);
    m_playList->setVisible(!searchTab);
    // The web view shows only on the search tab; there it replaces both lists, and it is placed
    // only when it is to be shown.
    const bool webView = searchTab && m_bWebView;
    m_resultList->setVisible(searchTab && !m_bWebView);
    m_downloadList->setVisible(searchTab && !m_bWebView);
    if (webView)
        Place(m_wndWebBrowser, layout.webView);
    if (m_wndWebBrowser)
        m_wndWebBrowser->setVisible(webView);
    // Column widths then follow the new list sizes.
    RecalcColumnWidths();
}

void CMainDlg::RecalcColumnWidths() {
    // The title column takes what the others leave, but never vanishes.
    constexpr int kOtherColumns = 350;
    constexpr int kMinTitleWidth = 40;
    // Client widths follow the lists' geometry at once, shown or not.
    const int narrower =
        std::min(m_resultList->contentsRect().width(), m_downloadList->contentsRect().width());
    const QList<int> widths = {
        30, std::max(kMinTitleWidth, narrower - kOtherColumns), 80, 80, 60, 40, 60, 0, 0};
    m_resultList->SetColumnWidths(widths);
    m_downloadList->SetColumnWidths(widths);
}

// Called on each timer tick, so button states follow selections and typing within one timer
// period.
void CMainDlg::UpdateCommandStates() {
    Control<QWidget>(IDC_DOWNLOAD)->setEnabled(HasSelection(m_resultList));
    Control<QWidget>(IDC_AUDITION)
        ->setEnabled(HasSelection(m_resultList) || HasSelection(m_downloadList));
    Control<QWidget>(IDC_STOP)->setEnabled(HasSelection(m_downloadList));
    Control<QWidget>(IDC_PLAYER_STOP)->setEnabled(m_playList->Model().rowCount() > 0);
    Control<QWidget>(IDC_PLAYER_ADD)->setEnabled(HasSelection(m_libraryList));
    // Search is enabled only when the typed text has a character other than a space.
    Control<QWidget>(IDC_SEARCH)->setEnabled(HasKeyword(m_keywordBox->currentText()));
}

void CMainDlg::OnTimer() {
    UpdateCommandStates();
    // Each tick also gives the search session its own timed step.
    m_search->OnTimer();
}

void CMainDlg::ConnectSearch() {
    // The session drives the search browser and fills the result list's model; its signals feed
    // the status line, the More button, the keyword history and the column widths.
    m_search = std::make_unique<SearchSession>(m_wndSearchBrowser, m_resultList->Model());
    connect(m_search.get(), &SearchSession::statusChanged, m_statusLine, &QLineEdit::setText);
    connect(m_search.get(), &SearchSession::moreEnabled, Control<QWidget>(IDC_MORE),
            &QWidget::setEnabled);
    connect(m_search.get(), &SearchSession::noConnection, this, &CMainDlg::OnNoConnection);
    // A keyword enters the history only once the search form is submitted, not when it is typed.
    connect(m_search.get(), &SearchSession::formSubmitted, this, &CMainDlg::RememberKeyword);
    connect(m_search.get(), &SearchSession::pagesFinished, this, &CMainDlg::RecalcColumnWidths);
    connect(m_search.get(), &SearchSession::lyricsFound, this, &CMainDlg::OnLyrics);
    ConnectChartTree();
}

void CMainDlg::ConnectChartTree() {
    // This needs m_search, so it runs only from ConnectSearch after the session exists.
    m_chartTree->SetSearch(*m_search);
    m_chartTree->SetChartSite(m_settings.strChartSite);
    m_chartTree->SetImageList(TreeImageList());
    connect(m_chartTree, &CChartTree::songSelected, m_keywordBox, &QComboBox::setEditText);
    // A song asked for from the chart tree is put in the keyword box and searched at once, through
    // the same command path as the button.
    connect(m_chartTree, &CChartTree::songSearchRequested, this, [this](const QString& song) {
        m_keywordBox->setEditText(song);
        OnCommand(IDC_SEARCH);
    });
    connect(m_chartTree, &CChartTree::ringPageRequested, this, &CMainDlg::OpenRingPage);
    connect(m_chartTree, &CChartTree::noticeLinkRequested, this, [this](const QString& address) {
        // Notice links open in the web view only when it exists; otherwise HasWebView has already
        // left its message in the status line.
        if (!HasWebView())
            return;
        m_wndWebBrowser->Navigate(QUrl(address));
        EnterWebView(NoticePage);
    });
}

void CMainDlg::OnNoConnection() {
    UserQuestion::Tell(this, QMessageBox::Warning, LoadResString(IDS_NO_CONNECTION));
}

void CMainDlg::OpenWithoutNesting(QDialog* dialog) {
    // Modal, but the window's event loop (timer 1, the search) runs on
    // without a loop nested inside it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void CMainDlg::OnLyrics(const QString& lyrics) {
    // The lyrics open in the desktop's text editor.
    const QString path = m_locations.dataFile(kLyricsFile);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(CodePage::fromUnicode(lyrics));
    file.close();
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void CMainDlg::OnMore() {
    m_search->More();
}

void CMainDlg::OnCopyAddresses() {
    // With nothing selected, the clipboard keeps its contents.
    const QString addresses = m_resultList->SelectedAddresses();
    if (!addresses.isEmpty())
        QApplication::clipboard()->setText(addresses);
}

void CMainDlg::OnSelectAllResults() {
    m_resultList->SelectAllRows();
}

void CMainDlg::OnExportResults() {
    // The keyword becomes the page title and file name; example: keyword abc suggests abc.htm, and
    // an empty box falls back to the download-page title string.
    QString title = m_keywordBox->currentText();
    if (title.isEmpty())
        title = LoadResString(IDS_DOWNLOAD_PAGE_TITLE);
    // The page lists the rows selected now, whatever the list holds once a file is chosen.
    std::vector<LinkPage::Entry> entries;
    const ResultListModel& results = m_resultList->Model();
    // Title and address are read for each selected row now; the lambda then owns the entries,
    // moved in.
    for (const int row : m_resultList->SelectedRows())
        entries.push_back(LinkPage::ForAddress(results.Text(row, ResultListModel::TitleColumn),
                                               results.Text(row, ResultListModel::AddressColumn)));
    CSaveFilePicker::Ask(this, {title + ".htm", "HTM File(*.htm)", "htm"},
                         [title, entries = std::move(entries)](const QString& path) {
                             // A file that cannot be written is not reported.
                             LinkPage::Write(path, title, entries);
                         });
}

void CMainDlg::timerEvent(QTimerEvent* event) {
    // Only the main timer is handled here; other timers go to QDialog.
    if (event->timerId() == m_timer.timerId())
        OnTimer();
    else
        QDialog::timerEvent(event);
}

void CMainDlg::OnTabChanged() {
    LayoutControls();
}

void CMainDlg::OnFileTypeChanged() {
    // The clicked radio's group id is its index in the table, giving both the file type to store
    // and the radio's own id to announce.
    const FileTypeRadio& radio = kFileTypeRadios[m_fileTypes->checkedId()];
    m_settings.nFileType = radio.type;
    SaveSettings();
    emit commandRouted(radio.id);
}

bool CMainDlg::LoadSettings() {
    return m_settingsFile.load(m_settings);
}

bool CMainDlg::SaveSettings() {
    // Each save first hands the record to the download manager and the player's proxy, so a
    // changed setting takes effect as it is written; both steps allow a save before those objects
    // exist.
    ApplyDownloadSettings();
    if (m_playerCommands)
        m_playerCommands->SetProxy(m_settings.SearchProxy());
    return m_settingsFile.save(m_settings);
}

void CMainDlg::OnSettings() {
    // The dialog gets SaveSettings to call while it is open; on OK the record is saved again and
    // the desktop settings are applied.
    auto* dialog = new CSettingsDlg(
        m_settings, [this] { SaveSettings(); }, this);
    connect(dialog, &QDialog::accepted, this, [this] {
        SaveSettings();
        ApplyDesktopSettings(m_settings, m_locations);
    });
    OpenWithoutNesting(dialog);
}

void CMainDlg::FillKeywordHistory() {
    // With no history, the box gets no clear item either.
    if (m_settings.history.isEmpty())
        return;
    m_keywordBox->addItems(m_settings.history);
    m_keywordBox->addItem(LoadResString(IDS_CLEAR_HISTORY));
    // Leaves the edit field empty instead of showing the first history entry.
    m_keywordBox->setEditText(QString());
}

void CMainDlg::OnKeywordSelected(int index) {
    // Every activation is announced, including one that is not the clear item.
    emit commandRouted(IDC_KEYWORD);
    const QString clearItem = LoadResString(IDS_CLEAR_HISTORY);
    // Only the last item, and only when its text is the clear text, clears the history; a history
    // entry spelled like the clear item but not last is kept.
    if (index != m_keywordBox->count() - 1 || m_keywordBox->itemText(index) != clearItem)
        return;
    // Clearing empties both the box and the record, then saves so the file's history is emptied
    // too.
    m_keywordBox->clear();
    m_keywordBox->setEditText(QString());
    m_settings.history.clear();
    SaveSettings();
}

void CMainDlg::RememberKeyword(const QString& keyword) {
    const QString clearItem = LoadResString(IDS_CLEAR_HISTORY);
    // The keyword goes to the top and its first older copy, if any, is removed; example: items b,
    // a, b, clear become b, a, clear after remembering b.
    m_keywordBox->insertItem(0, keyword);
    for (int i = 1; i < m_keywordBox->count(); ++i) {
        if (m_keywordBox->itemText(i) == keyword) {
            m_keywordBox->removeItem(i);
            break;
        }
    }
    m_keywordBox->setCurrentIndex(0);
    // The count is taken before any clear item is appended, so the loop below reads at most
    // kMaxHistory of the items already there.
    const int count = m_keywordBox->count();
    if (m_keywordBox->itemText(count - 1) != clearItem)
        m_keywordBox->addItem(clearItem);
    QStringList history;
    // Only real keywords are kept: the clear item and empty items are skipped, so fewer than
    // kMaxHistory remain when either falls within the first kMaxHistory items.
    for (int i = 0; i < std::min(count, SettingsFile::kMaxHistory); ++i) {
        const QString text = m_keywordBox->itemText(i);
        if (!text.isEmpty() && text != clearItem)
            history << text;
    }
    m_settings.history = history;
    SaveSettings();
}

void CMainDlg::StartSearch() {
    // An empty box does nothing; the search button is already disabled when the text is only
    // spaces.
    const QString keyword = m_keywordBox->currentText();
    if (keyword.isEmpty())
        return;
    // On the library tab, the keyword searches the local library model instead of the web.
    if (ActiveTab() == Tab::Library) {
        SearchLibrary(keyword);
        return;
    }
    // Ring tones are searched on the partner site in the web view, with the keyword put in place
    // of kKeywordToken in the ring search address.
    if (m_settings.nFileType == FileType::RingTone) {
        if (!HasWebView())
            return;
        // The partner takes the keyword as typed, in its own query.
        QString address = m_strRingSearchUrl;
        m_wndWebBrowser->Navigate(QUrl(address.replace(kKeywordToken, keyword)));
        EnterWebView(RingSearchPage);
        return;
    }
    // A web search shows its progress, leaves any web view so the result list shows, and takes the
    // current proxy before starting.
    m_statusLine->setText(QStringLiteral("稍候，正在搜索......"));
    LeaveWebView();
    m_wndSearchBrowser.SetProxy(m_settings.SearchProxy());
    m_search->Start(
        {m_settings.strSearchUrl, keyword, m_settings.nFileType, m_settings.nSearchPages});
}

QList<QIcon> CMainDlg::TreeImageList() {
    // The order gives the index each tree uses for its images, so it must not change; the first
    // two places hold the same icon.
    QList<QIcon> images;
    for (const int id : {IDI_LOCAL_MUSIC, IDI_LOCAL_MUSIC, IDI_WEB_PAGE, IDI_TOPIC, IDI_NOTICE_LINK,
                         IDI_ARTIST_INDEX, IDI_ALBUM_INDEX, IDI_GENRE_INDEX})
        images << ResourceIcons::icon(id);
    return images;
}

void CMainDlg::CreateLibraryViews() {
    // The library list and tree point at each other and read the same database file; the tree
    // starts with its root expanded.
    m_libraryList = new CLibraryList(IDC_LIBRARY_LIST, false, this);
    m_libraryList->Model().SetDatabasePath(m_locations.dataFile(kLibraryDatabase));
    m_libraryList->SetTree(m_libraryTree);
    m_libraryTree->SetList(m_libraryList);
    m_libraryTree->SetImageList(TreeImageList());
    m_libraryTree->LoadTree(m_locations.dataFile(kLibraryDatabase));
    m_libraryTree->expand(m_libraryTree->Model().RootIndex());
    connect(m_libraryList, &QAbstractItemView::doubleClicked, this,
            [this] { OnCommand(IDC_LIBRARY_LIST); });
    connect(m_libraryList, &CEditableListCtrl::editingChanged, m_libraryTree,
            &CLibraryTree::SetEditingTag);
    connect(m_libraryList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) {
                emit commandRouted(IDC_LIBRARY_LIST);
                // The sort direction comes from the global toggle, which flips after every header
                // click whatever the column; example: two clicks on the same column sort it one
                // way and then the other.
                m_libraryList->Model().sort(column,
                                            LibraryListModel::ToggleOrder(column, g_bSortToggle));
                g_bSortToggle = !g_bSortToggle;
            });
}

void CMainDlg::OnEditInfo() {
    // The check box decides whether library cells can be edited.
    m_libraryList->SetEditEnabled(m_editInfoCheck->isChecked());
}

void CMainDlg::SearchLibrary(const QString& keyword) {
    LocalSearch::SearchLibrary(m_libraryList->Model(), keyword);
}

void CMainDlg::OnHelp() {
    // A desktop without a browser simply shows nothing, as a failed start would.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_locations.programFile("help.html")));
}

void CMainDlg::OnAbout() {
    OpenWithoutNesting(new CAboutDlg(this));
}

void CMainDlg::CreateWebView() {
    // An empty problem text means the engine can run; otherwise the reason goes to stderr and the
    // window runs without a browser.
    m_webViewProblem = WebView::EngineProblem();
    if (!m_webViewProblem.isEmpty()) {
        std::fprintf(stderr, "melodex: running without the web view: %s\n",
                     qPrintable(m_webViewProblem));
        return;
    }
    m_wndWebBrowser = new WebView(this);
    m_wndWebBrowser->setObjectName(QString::number(IDC_WEB_BROWSER));
    // The browser stays hidden until EnterWebView sets the flag that LayoutControls shows it by.
    m_wndWebBrowser->hide();
}

bool CMainDlg::HasWebView() {
    // Besides answering, this leaves the no-web-view message in the status line when there is no
    // browser, so callers can simply return.
    if (!m_wndWebBrowser)
        m_statusLine->setText(LoadResString(IDS_NO_WEB_VIEW));
    return m_wndWebBrowser;
}

void CMainDlg::OnWebViewToggle() {
    // The button alternates: outside the web view it opens the ring page, inside it returns to the
    // lists.
    if (m_bWebView)
        LeaveWebView();
    else
        OpenRingPage();
}

void CMainDlg::OpenRingPage() {
    if (!HasWebView())
        return;
    // The ring page is reloaded only when the browser shows some other page, so returning to it
    // keeps where the user was.
    if (m_nWebPage != RingPage)
        m_wndWebBrowser->Navigate(QUrl(m_strRingUrl));
    EnterWebView(RingPage);
}

void CMainDlg::EnterWebView(int page) {
    // m_nWebPage records which page the browser shows, which OpenRingPage checks.
    m_nWebPage = page;
    m_bWebView = true;
    Control<QPushButton>(IDC_WEB_VIEW)->setText(LoadResString(IDS_WEB_VIEW_LEAVE));
    // Entering the web view maximises the window; leaving it does not restore the size.
    showMaximized();
    LayoutControls();
}

void CMainDlg::LeaveWebView() {
    m_bWebView = false;
    // Leaving sets back the label EnterWebView changed and lays the lists out again.
    Control<QPushButton>(IDC_WEB_VIEW)->setText(LoadResString(IDS_WEB_VIEW_ENTER));
    LayoutControls();
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Enter alone, or with the keypad flag, is handled here; other keys and modified Enter go
    // to QDialog.
    if (!enter || event->modifiers() & ~Qt::KeypadModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Enter presses the focused command button, or else searches.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isVisible())
        focused->click();
    else
        OnCommand(IDOK);
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls();
}

void CMainDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Without a drag, moving only picks the bar under the pointer and sets its split cursor, or
    // cursor id 0 over no bar; during a drag, the feedback bar follows the pointer.
    if (!m_splitters.isDragging()) {
        m_splitters.hover(pos);
        setCursor(ResourceIcons::cursor(
            m_splitters.currentBar() == MainSplitters::Horizontal ? IDC_CURSOR_HSPLIT
            : m_splitters.currentBar() == MainSplitters::Vertical ? IDC_CURSOR_VSPLIT
                                                                  : 0));
        return;
    }
    m_splitters.dragTo(pos);
    m_dragFeedback->setGeometry(m_splitters.dragRect());
}

void CMainDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Hover is refreshed at the press point first, so a press on a bar starts a drag even when
        // no move was seen there.
        m_splitters.hover(event->position().toPoint());
        if (m_splitters.beginDrag(event->position().toPoint())) {
            m_dragFeedback->setGeometry(m_splitters.dragRect());
            // Raising it makes the feedback bar paint above the lists it crosses.
            m_dragFeedback->raise();
            m_dragFeedback->show();
            return;
        }
    }
    QDialog::mousePressEvent(event);
}

void CMainDlg::mouseReleaseEvent(QMouseEvent* event) {
    // The splitter positions take effect only on release: the feedback bar hides and the controls
    // are laid out once with the new positions.
    if (event->button() == Qt::LeftButton && m_splitters.endDrag()) {
        m_dragFeedback->hide();
        LayoutControls();
        update();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void CMainDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Minimised, the window lives on in the tray; without a tray it could not
    // be brought back, so it minimises as usual.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayIcon.IsEnabled()) {
        // Deferred until the state change has been handled: the minimised state is cleared and the
        // window hidden, so it comes back from the tray in its normal state.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        });
    }
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    // Closing never lets Qt close the window; ShutdownSequence ends the process instead.
    event->ignore();
    ShutdownSequence();
}

// Escape and Cancel end the program too, rather than just closing the dialog.
void CMainDlg::reject() {
    ShutdownSequence();
}

void CMainDlg::CreateDownloadManager() {
    // Download jobs are kept in Download.dat in the data folder.
    m_downloads = std::make_unique<CDownloadManager>(m_downloadList->Model(),
                                                     m_locations.dataFile("Download.dat"));
    // The manager asks for file names through AskSaveAs, passing a name builder and the callback
    // that takes the answer.
    m_downloads->SetSaveDialog([this](const CDownloadManager::SaveRequest& request,
                                      CDownloadManager::NameBuilder buildName,
                                      CDownloadManager::SaveAnswer answer) {
        AskSaveAs(request, std::move(buildName), std::move(answer));
    });
    // When the manager's own settings change, they are copied back into the record and saved.
    connect(m_downloads.get(), &CDownloadManager::settingsChanged, this,
            &CMainDlg::OnSaveDialogSettings);
    // Applied once here, since SaveSettings skips this step while m_downloads is null.
    ApplyDownloadSettings();
    // Created after the manager, since the commands need both the download list and the manager.
    m_downloadCommands = new DownloadListCommands(*m_downloadList, *m_downloads, this);
    connect(m_downloadCommands, &DownloadListCommands::auditionRequested, this,
            &CMainDlg::OnAuditionFile);
}

void CMainDlg::ApplyDownloadSettings() {
    if (!m_downloads)
        return;
    m_downloads->SetSettings(m_settings.ForDownloads());
}

void CMainDlg::AskSaveAs(const CDownloadManager::SaveRequest& request,
                         CDownloadManager::NameBuilder buildName,
                         CDownloadManager::SaveAnswer answer) {
    // saveDefaults is handed to the dialog to store its choices as the new defaults, with the save
    // directory normalised first.
    const auto saveDefaults = [this](const CSaveAsDlg::Choices& choices) {
        m_settings.nNoPrompt = choices.nNoPrompt;
        m_settings.strSaveDir = AppSettings::NormalizeSaveDir(choices.strSaveDir);
        m_settings.naming = choices.naming;
        SaveSettings();
    };
    auto* dialog =
        new CSaveAsDlg({request.saveDir, request.nNoPrompt, request.naming, request.fileName},
                       std::move(buildName), saveDefaults, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the connection's context: a cancelled dialog answers nullopt, and OK answers
    // with the chosen directory, file name, naming and prompt flag, the directory normalised as in
    // saveDefaults.
    connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        if (result != QDialog::Accepted) {
            answer(std::nullopt);
            return;
        }
        const CSaveAsDlg::Choices choices = dialog->CurrentChoices();
        answer(CDownloadManager::SaveRequest{AppSettings::NormalizeSaveDir(choices.strSaveDir),
                                             choices.strFileName, choices.naming,
                                             choices.nNoPrompt});
    });
    // open() keeps the event loop running, so downloads and the timer carry on while the dialog is
    // shown.
    dialog->open();
}

void CMainDlg::OnSaveDialogSettings() {
    // OK in the save dialog keeps its folder, naming and prompt flag.
    const DownloadSettings& chosen = m_downloads->Settings();
    m_settings.strSaveDir = chosen.strSaveDir;
    m_settings.naming = chosen.naming;
    m_settings.nNoPrompt = chosen.nNoPrompt;
    // Saving also hands the record back to the manager through ApplyDownloadSettings.
    SaveSettings();
}

void CMainDlg::OnDownloadResults() {
    // Each download takes the equal rows with it, so rows are found again by record.
    ResultListModel& results = m_resultList->Model();
    std::vector<const DownloadJob*> chosen;
    for (const int row : m_resultList->SelectedRows())
        chosen.push_back(results.Job(row));
    // The wait cursor covers the whole batch and is restored once every job has been offered.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const DownloadJob* job : chosen) {
        // A job whose row an earlier download in this batch already took is found at -1 and
        // skipped.
        const int row = results.FindRowByRecord(job);
        if (row >= 0)
            m_downloads->AddDownload(results, row, true);
    }
    QApplication::restoreOverrideCursor();
}

void CMainDlg::OnResultDoubleClick() {
    // A double-click with no current row adds nothing.
    const QModelIndex current = m_resultList->currentIndex();
    if (current.isValid())
        m_downloads->AddDownload(m_resultList->Model(), current.row(), false);
}

void CMainDlg::OnDownloadDoubleClick() {
    m_downloadCommands->OnDoubleClick(m_downloadList->currentIndex());
}

void CMainDlg::OnAuditionFile(const QString& path) {
    m_playerCommands->AuditionAddress(path);
}

void CMainDlg::CreatePlayer(const QString& audioSink) {
    // PlayerCommands gets all four lists, the player stop button and the status line, so
    // CreateTemplateControls must have run.
    m_playerCommands = new PlayerCommands({m_resultList, m_downloadList, m_libraryList, m_playList,
                                           Control<QPushButton>(IDC_PLAYER_STOP), m_statusLine},
                                          audioSink, this);
    // The proxy is set at once; SaveSettings later keeps it in step with the record.
    m_playerCommands->SetProxy(m_settings.SearchProxy());
    // The player strip along the bottom edge.
    m_player = new CPlayerStrip(m_playerCommands->MediaPlayer(), this);
    m_player->setObjectName(QString::number(IDC_PLAYER));
    m_player->setWindowTitle(QStringLiteral("PlayMusic"));
}

void CMainDlg::SaveDownloadList() {
    m_downloads->SaveJobs();
}

void CMainDlg::ShutdownSequence() {
    // The close button, Escape, the Exit button and an accepted update all reach this; the flag
    // makes only the first call act.
    if (m_bShuttingDown)
        return;
    m_bShuttingDown = true;
    // The timer stops and the tray icon is removed before the process ends, and the download jobs
    // are saved for the next start. Settings are not written here.
    m_timer.stop();
    m_trayIcon.RemoveIcon();
    SaveDownloadList();
    m_endProcess(0);
}
