#pragma once

#include "AppSettings.h"
#include "CDownloadManager.h"
#include "CThemeApi.h"
#include "CTrayIcon.h"
#include "MainSplitters.h"
#include "MiniBrowser.h"
#include "NoticeReader.h"
#include "ProgramLocations.h"
#include "SecretStore.h"
#include "SettingsFile.h"

#include <QBasicTimer>
#include <QDialog>
#include <QHash>

#include <functional>

class CChartTree;
class CCoolTabCtrl;
class CLibraryList;
class CLibraryTree;
class CMusicListCtrl;
class DownloadListCommands;
class PlayerCommands;
class SearchSession;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QCheckBox;
class QPushButton;
class WebView;

// The one main window: keyword box and search buttons on top, the tab control
// with the chart and library trees on the left, two stacked lists on the
// right (search results over downloads, or library files over the play list),
// a column of command buttons, the player strip along the bottom, and a web
// view that can take the lists' place. It routes every command to its handler
// and every way of closing it ends in ShutdownSequence.
class CMainDlg : public QDialog {
    Q_OBJECT
public:
    struct Options {
        SecretStore::Backend secrets = SecretStore::Backend::KeyringFirst;
        // Not empty: the engine for this run, whatever the settings say; its
        // site also serves the partner pages.
        QString engine;
        // The player's audio sink as GStreamer describes it; empty for the desktop's.
        QString audioSink;
    };

    CMainDlg(const ProgramLocations& locations, const Options& options, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Stops the timer, removes the tray icon, saves the download list and ends
    // the process. Runs once, however many ways of closing arrive.
    void ShutdownSequence();
    // How the process ends; tests replace it to keep running.
    void SetProcessEnd(std::function<void(int)> endProcess) {
        m_endProcess = std::move(endProcess);
    }

    void LayoutControls();
    void UpdateCommandStates();

    bool LoadSettings();
    bool SaveSettings();
    AppSettings& Settings() { return m_settings; }

    // Search (1009) and Enter: routes the keyword to the local library, the
    // ring-back-tone partner or the engine.
    void StartSearch();
    // Puts a searched keyword at the top of the history and stores it.
    void RememberKeyword(const QString& keyword);
    // Widths of the result and download lists' columns, fitted to the narrower list.
    void RecalcColumnWidths();

    // The library tab's local search: the hits replace list 1033's rows.
    void SearchLibrary(const QString& keyword);
    CLibraryTree* LibraryTree() const { return m_libraryTree; }
    // The notice adds its links here.
    CChartTree* ChartTree() const { return m_chartTree; }
    CLibraryList* LibraryList() const { return m_libraryList; }
    CLibraryList* PlayList() const { return m_playList; }
    PlayerCommands& Playback() { return *m_playerCommands; }
    // The tree's image list: one icon per image index, shared by both trees.
    static QList<QIcon> TreeImageList();

    CMusicListCtrl* ResultList() const { return m_resultList; }
    CMusicListCtrl* DownloadList() const { return m_downloadList; }
    CDownloadManager& Downloads() { return *m_downloads; }
    SearchSession& Search() { return *m_search; }
    // Timer 1, every 200 ms.
    void OnTimer();

    // The tab control's pages, in their order.
    enum class Tab { Search = 0, Library = 1 };
    Tab ActiveTab() const;
    bool IsWebView() const { return m_bWebView; }
    int WebPage() const { return m_nWebPage; }
    FileType SearchFileType() const { return m_settings.nFileType; }
    const MainSplitters& Splitters() const { return m_splitters; }
    CTrayIcon& TrayIcon() { return m_trayIcon; }
    WebView* WebBrowser() const { return m_wndWebBrowser; }
    QString RingUrl() const { return m_strRingUrl; }
    QString RingSearchUrl() const { return m_strRingSearchUrl; }
    QString PartnerUrl() const { return m_strPartnerUrl; }

    // The online notice read at start: its addresses and links take effect,
    // and a newer version is announced and updated to.
    void OnNotice(const OnlineNotice& notice);

    // Partner pages: pictures and ring tones (button 1017), and the
    // ring-back-tone search, whose keyword token is replaced by the keyword.
    static const QString kRingUrl;
    static const QString kRingSearchUrl;
    static constexpr auto kKeywordToken = "1mycurkeywords1";
    // Which page the web view holds.
    enum WebPage { NoWebPage = 0, RingPage = 1, RingSearchPage = 3, NoticePage = 4 };

signals:
    // A command or notification reached the window's routing, with its id.
    void commandRouted(int id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void reject() override;

private:
    using Handler = void (CMainDlg::*)();

    void CreateRunTimeChildren(const Options& options);
    void CreateTemplateControls();
    void CreateFileTypeRadios();
    QPushButton* AddCommandButton(int id, const QString& text, int iconId);
    QTreeWidget* AddTree(int id);
    void InitDialog();
    void BuildCommandMap();

    void OnCommand(int id);
    void OnHelp();
    void OnAbout();
    void OnWebViewToggle();
    // The web view, unless the web engine cannot start here.
    void CreateWebView();
    // False, with a note on the status line, when there is no web view.
    bool HasWebView();
    void OpenRingPage();
    void ConnectChartTree();
    void OnFileTypeChanged();
    void OnKeywordSelected(int index);
    void OnSettings();
    void OnTabChanged();
    void OnMore();
    void OnCopyAddresses();
    void OnSelectAllResults();
    void OnExportResults();
    void OnNoConnection();
    void OpenWithoutNesting(QDialog* dialog);
    void OnLyrics(const QString& lyrics);
    void ConnectSearch();
    void EnterWebView(int page);
    void LeaveWebView();
    void FillKeywordHistory();
    void CreateDownloadManager();
    // The download settings follow every change of the settings.
    void ApplyDownloadSettings();
    // The save dialog for a new download, window-modal; answer runs when it closes.
    void AskSaveAs(const CDownloadManager::SaveRequest& request,
                   CDownloadManager::NameBuilder buildName, CDownloadManager::SaveAnswer answer);
    void OnSaveDialogSettings();
    void OnDownloadResults();
    void OnResultDoubleClick();
    void OnDownloadDoubleClick();
    void OnAuditionFile(const QString& path);
    void SaveDownloadList();
    void CreateLibraryViews();
    void CreatePlayer(const QString& audioSink);
    void OnEditInfo();
    // Tells the user a new version is there, starts the updater and ends.
    void AnnounceUpdate();
    void StartUpdater();

    template <class T> T* Control(int id) const;

    ProgramLocations m_locations;
    SecretStore m_secrets;
    SettingsFile m_settingsFile;
    AppSettings m_settings;
    std::function<void(int)> m_endProcess;
    bool m_bShuttingDown = false;

    CTrayIcon m_trayIcon;
    CThemeApi m_themeApi;
    QWidget* m_player = nullptr;
    WebView* m_wndWebBrowser = nullptr; // none when the web engine cannot start
    QString m_webViewProblem;
    CCoolTabCtrl* m_tab = nullptr;
    CChartTree* m_chartTree = nullptr;
    CLibraryTree* m_libraryTree = nullptr;

    QComboBox* m_keywordBox = nullptr;
    QLineEdit* m_statusLine = nullptr;
    QLabel* m_typeLabel = nullptr;
    QButtonGroup* m_fileTypes = nullptr;
    QCheckBox* m_editInfoCheck = nullptr;
    CMusicListCtrl* m_resultList = nullptr;
    CMusicListCtrl* m_downloadList = nullptr;
    CLibraryList* m_libraryList = nullptr;
    CLibraryList* m_playList = nullptr;
    PlayerCommands* m_playerCommands = nullptr;
    QWidget* m_dragFeedback = nullptr;

    // The hidden browser the search drives.
    MiniBrowser m_wndSearchBrowser;
    std::unique_ptr<SearchSession> m_search;
    // Destroyed before the lists whose rows it works on.
    std::unique_ptr<CDownloadManager> m_downloads;
    DownloadListCommands* m_downloadCommands = nullptr;

    QHash<int, Handler> m_commandMap;
    QBasicTimer m_timer;
    MainSplitters m_splitters;

    bool m_bWebView = false;
    int m_nWebPage = NoWebPage;
    QString m_strRingUrl;
    QString m_strRingSearchUrl;
    QString m_strPartnerUrl;
    // The notice's link addresses, in the order of their items' data numbers.
    NoticeReader* m_noticeReader = nullptr;
};
