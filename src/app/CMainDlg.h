#pragma once

#include "CTrayIcon.h"
#include "MainSplitters.h"
#include "ProgramLocations.h"

#include <QBasicTimer>
#include <QDialog>
#include <QHash>

#include <functional>

class CCoolTabCtrl;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QCheckBox;
class QPushButton;
class WebViewPlaceholder;

// The one main window: keyword box and search buttons on top, the tab control
// with the chart and library trees on the left, two stacked lists on the
// right (search results over downloads, or library files over the play list),
// a column of command buttons, the player strip along the bottom, and a web
// view that can take the lists' place. It routes every command to its handler
// and every way of closing it ends in ShutdownSequence.
class CMainDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMainDlg(const ProgramLocations& locations, QWidget* parent = nullptr);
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
    // Timer 1, every 200 ms.
    void OnTimer();

    int ActiveTab() const;
    bool IsWebView() const { return m_bWebView; }
    int WebPage() const { return m_nWebPage; }
    int FileType() const { return m_nFileType; }
    const MainSplitters& Splitters() const { return m_splitters; }
    CTrayIcon& TrayIcon() { return m_trayIcon; }
    QWidget* WebView() const;

    // The partner page of pictures and ring tones that button 1017 shows.
    static const QString kRingUrl;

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

    void CreateRunTimeChildren();
    void CreateTemplateControls();
    void CreateFileTypeRadios();
    QPushButton* AddCommandButton(int id, const QString& text, int iconId);
    QTreeWidget* AddReportList(int id);
    QTreeWidget* AddTree(int id);
    void InitDialog();
    void BuildCommandMap();

    void OnCommand(int id);
    void OnHelp();
    void OnAbout();
    void OnWebViewToggle();
    void OnFileTypeChanged();
    void OnTabChanged();
    void ShowWebView(bool shown);
    void SaveDownloadList();

    template <class T> T* Control(int id) const;

    ProgramLocations m_locations;
    std::function<void(int)> m_endProcess;
    bool m_bShuttingDown = false;

    CTrayIcon m_trayIcon;
    QWidget* m_player = nullptr;
    WebViewPlaceholder* m_wndWebBrowser = nullptr;
    CCoolTabCtrl* m_tab = nullptr;
    QTreeWidget* m_chartTree = nullptr;
    QTreeWidget* m_libraryTree = nullptr;

    QComboBox* m_keywordBox = nullptr;
    QLineEdit* m_statusLine = nullptr;
    QLabel* m_typeLabel = nullptr;
    QButtonGroup* m_fileTypes = nullptr;
    QCheckBox* m_editInfoCheck = nullptr;
    QTreeWidget* m_resultList = nullptr;
    QTreeWidget* m_downloadList = nullptr;
    QTreeWidget* m_libraryList = nullptr;
    QTreeWidget* m_playList = nullptr;
    QWidget* m_dragFeedback = nullptr;

    QHash<int, Handler> m_commandMap;
    QBasicTimer m_timer;
    MainSplitters m_splitters;

    int m_nFileType = 0;
    bool m_bWebView = false;
    int m_nWebPage = 0;
    QString m_strRingUrl;
};
