/*
 * Drives the main music window end to end through Qt Test: each test builds a fresh CMainDlg over
 * its own temporary folder, talks to it through its child controls looked up by resource id, and
 * checks the visible state, layout, routed commands and files written. Searches, chart entries and
 * web pages are served by a local DemoEngineServer started once for the whole run, so
 * network-dependent tests wait with timeouts rather than fixed delays. State written to disk (file
 * type, keyword history, lyrics, library database) persists across restart() because the new
 * window reuses the same folder. Process shutdown is captured through a callback instead of ending
 * the test.
 */
#include "CAboutDlg.h"
#include "CChartTree.h"
#include "CCoolTabCtrl.h"
#include "CLibraryList.h"
#include "CLibraryTree.h"
#include "CMainDlg.h"
#include "CMusicListCtrl.h"
#include "CSaveFilePicker.h"
#include "CodePage.h"
#include "DemoEngineServer.h"
#include "DemoSite.h"
#include "LibraryImport.h"
#include "LinkPage.h"
#include "MainLayout.h"
#include "Player.h"
#include "PlayerCommands.h"
#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "SearchSession.h"
#include "Version.h"
#include "WebView.h"
#include "support/DialogTesting.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrlQuery>

using namespace Res;

// Test fixture; the private slots run in declaration order, each wrapped by init() and cleanup(),
// and the *_data slots feed rows to the test of the same name.
class TestMainDlg : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyControlHasItsIdAndText();
    void controlsFollowTheLayout_data();
    void controlsFollowTheLayout();
    void tabsShowTheirControls();
    void searchNeedsAKeyword_data();
    void searchNeedsAKeyword();
    void commandStatesFollowSelections();
    void stopOnTheSearchTabTakesAClick();
    void enterSearchesLikeTheButton();
    void enterOnAFocusedButtonPressesIt();
    void escapeRunsShutdownOnce();
    void aboutFromTheWindowMenu();
    void splitterDragWithTheMouse();
    void resizeKeepsDraggedBars();
    void webViewToggle();
    void webViewHiddenOnLibraryTab();
    void withoutAWebEngineTheWindowSaysSo();
    void fileTypeClickSurvivesRestart();
    void historyKeepsTheNewestTwenty();
    void searchingTwiceKeepsOne();
    void clearItemEmptiesHistory();
    void ringBackToneSearchOpensThePartner();
    void searchRouting_data();
    void searchRouting();
    void searchFillsTheResultList();
    void auditionPlaysASearchResult();
    void copyAndExportSelectedResults();
    void noConnectionIsReported();
    void dialogsOpenWithoutANestedLoop_data();
    void dialogsOpenWithoutANestedLoop();
    void lyricsAreSavedAndOpened();
    void unwritableLyricsFileOpensNothing();
    void chartSongSearchesItself();
    void chartTreeWebEntries();
    void columnWidthsFitTheNarrowerList();
    void trayClickFlipsTheWindow_data();
    void trayClickFlipsTheWindow();
    void minimiseWithoutTrayMinimises();
    void trayThatComesLateGetsTheIcon();
    void libraryTabListsTopicsAndSearches();

private:
    // Looks up a dialog child by its control id, cast to T; tests compare the result against null
    // where a control may be missing.
    template <class T = QWidget> T* control(int id) const {
        return DialogTesting::Control<T>(m_dlg.get(), id);
    }
    // Puts text into the keyword box's line edit as one input-method commit after clearing it.
    void typeKeyword(const QString& text);
    // Clicks a tab header and verifies the dialog reports that tab as active.
    void switchTab(CMainDlg::Tab page);
    // Destroys the current window and builds a new one over the same temporary folder.
    void restart();
    // Returns every entry of the keyword combo box in order, including the trailing clear-history
    // item.
    QStringList keywordItems() const;

    // Recreated by init() for every test so settings, history and written files never carry from
    // one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Serves the search pages and the partner pages the web view shows.
    DemoEngineServer m_engine{MELODEX_SAMPLES_DIR};
    // Owned here so restart() and cleanup() can destroy the window deterministically before a new
    // one opens the same folder.
    std::unique_ptr<CMainDlg> m_dlg;
    // Each status the window passes to its process-end callback, in call order; cleared on restart
    // so a test sees only its own window's calls.
    QList<int> m_endStatuses;
};

// Starts the demo server once; every window built later points at its base address, so the port
// must stay stable for the whole run.
void TestMainDlg::initTestCase() {
    QVERIFY(m_engine.Start());
}

void TestMainDlg::init() {
    // Replacing the pointer removes the previous test's folder; cleanup() has already destroyed
    // the window that used it.
    m_dir = std::make_unique<QTemporaryDir>();
    restart();
}

void TestMainDlg::restart() {
    // The old window goes first so two windows never share the settings folder at the same time.
    m_dlg.reset();
    m_endStatuses.clear();
    // Program, data and settings locations all resolve inside the temporary folder, with a
    // file-only secret store and the demo server as the search base.
    m_dlg = std::make_unique<CMainDlg>(
        ProgramLocations::resolve(m_dir->filePath("melodex"), m_dir->path(), m_dir->path()),
        CMainDlg::Options{SecretStore::Backend::FileOnly, m_engine.Base(), "fakesink sync=false"});
    // Records the status instead of letting the window end the test process;
    // escapeRunsShutdownOnce relies on this list.
    m_dlg->SetProcessEnd([this](int status) { m_endStatuses << status; });
    m_dlg->show();
    // Later mouse and tab clicks need a mapped window, so construction fails the test here if the
    // window never appears.
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
}

QStringList TestMainDlg::keywordItems() const {
    QStringList items;
    auto* box = control<QComboBox>(IDC_KEYWORD);
    // Reads items through the combo box itself, so the clear-history entry at the end is part of
    // the result.
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

void TestMainDlg::fileTypeClickSurvivesRestart() {
    // A real click on the WMA radio button must both change the dialog's search type and be stored
    // so that a rebuilt window restores it.
    QTest::mouseClick(control<QRadioButton>(IDC_TYPE_WMA), Qt::LeftButton);
    QCOMPARE(m_dlg->SearchFileType(), FileType::Wma);
    restart();
    QCOMPARE(m_dlg->SearchFileType(), FileType::Wma);
    // The restored type must also show in the radio button, not only in the dialog's value.
    QVERIFY(control<QRadioButton>(IDC_TYPE_WMA)->isChecked());
}

// Example: 25 keywords give 26 items while running (all 25 plus the clear entry), newest first;
// after restart only 20 remain, so 歌24 is item 0, 歌5 is item 19 and the clear entry is item 20, 21
// in all.
void TestMainDlg::historyKeepsTheNewestTwenty() {
    for (int i = 0; i < 25; ++i) {
        m_dlg->RememberKeyword(QString("歌%1").arg(i));
    }
    QStringList items = keywordItems();
    QCOMPARE(items.size(), 26);
    QCOMPARE(items.first(), QString("歌24"));
    QCOMPARE(items.last(), QString("清空搜索记录!!!"));
    restart();
    items = keywordItems();
    QCOMPARE(items.size(), 21);
    QCOMPARE(items.first(), QString("歌24"));
    QCOMPARE(items.at(19), QString("歌5"));
    QCOMPARE(items.last(), QString("清空搜索记录!!!"));
}

// Repeating "abc" keeps a single entry; the expected list shows the repeat does not move it back
// to the front.
void TestMainDlg::searchingTwiceKeepsOne() {
    for (const char* keyword : {"abc", "月亮", "abc"}) {
        m_dlg->RememberKeyword(keyword);
    }
    QCOMPARE(keywordItems(), QStringList({"abc", "月亮", "清空搜索记录!!!"}));
}

void TestMainDlg::clearItemEmptiesHistory() {
    for (const char* keyword : {"one", "two"}) {
        m_dlg->RememberKeyword(keyword);
    }
    // Activation is emitted directly because setCurrentIndex alone does not raise activated().
    auto* box = control<QComboBox>(IDC_KEYWORD);
    // Activating an ordinary keyword (index 0) must leave the two keywords and the clear entry in
    // place.
    box->setCurrentIndex(0);
    emit box->activated(0);
    QCOMPARE(box->count(), 3);
    // Index 2 is the clear entry; activating it empties both the list and the edit text, and
    // restart() shows the empty history was saved.
    box->setCurrentIndex(2);
    emit box->activated(2);
    QCOMPARE(box->count(), 0);
    QCOMPARE(box->currentText(), QString());
    restart();
    QCOMPARE(keywordItems(), QStringList());
}

void TestMainDlg::ringBackToneSearchOpensThePartner() {
    // A ring-tone search leaves the result list for the partner page in the web view and does not
    // add the keyword to the history.
    QTest::mouseClick(control<QRadioButton>(IDC_TYPE_RING), Qt::LeftButton);
    typeKeyword("月亮 代表");
    QTest::mouseClick(control<QPushButton>(IDC_SEARCH), Qt::LeftButton);
    auto* view = m_dlg->WebBrowser();
    // The online notice may have replaced the search address by now; the
    // keyword is what every form of it carries.
    QCOMPARE(QUrlQuery(view->LocationURL()).queryItemValue("keywords", QUrl::FullyDecoded),
             QString("月亮 代表"));
    // The title is awaited because the page loads from the demo server asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QString("合作伙伴"), 20000);
    QCOMPARE(m_dlg->WebPage(), int(CMainDlg::RingSearchPage));
    QVERIFY(m_dlg->IsWebView());
    QVERIFY(!control(IDC_RESULT_LIST)->isVisible());
    // While the web view shows, the toggle button is labelled MP3, offering the way back to the
    // lists.
    QCOMPARE(control<QPushButton>(IDC_WEB_VIEW)->text(), QString("MP3"));
    QCOMPARE(control<QComboBox>(IDC_KEYWORD)->count(), 0);
    // The ring-tone button now loads its own page again.
    QTest::mouseClick(control<QPushButton>(IDC_WEB_VIEW), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(IDC_WEB_VIEW), Qt::LeftButton);
    QCOMPARE(view->LocationURL(), QUrl(m_dlg->RingUrl()));
}

// Rows: tab, type radio, keyword, and the status text expected after pressing Return; an empty
// status means no search started.
void TestMainDlg::searchRouting_data() {
    QTest::addColumn<CMainDlg::Tab>("tab");
    QTest::addColumn<int>("typeRadio");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("status");
    QTest::newRow("online") << CMainDlg::Tab::Search << int(IDC_TYPE_MP3) << "晴天"
                            << "稍候，正在搜索......";
    // A lone full-width space still searches from Return, unlike searchNeedsAKeyword where it
    // keeps the Search button disabled.
    QTest::newRow("spaces still search") << CMainDlg::Tab::Search << int(IDC_TYPE_ALL) << "\u3000"
                                         << "稍候，正在搜索......";
    QTest::newRow("empty does nothing") << CMainDlg::Tab::Search << int(IDC_TYPE_MP3) << ""
                                        << "";
    // On the library tab Return filters locally, so no online status appears whichever type is
    // chosen.
    QTest::newRow("library tab whatever the type")
        << CMainDlg::Tab::Library << int(IDC_TYPE_RING) << "晴天"
        << "";
}

void TestMainDlg::searchRouting() {
    QFETCH(CMainDlg::Tab, tab);
    QFETCH(int, typeRadio);
    QFETCH(QString, keyword);
    QFETCH(QString, status);
    QTest::mouseClick(control<QRadioButton>(typeRadio), Qt::LeftButton);
    // Puts the window into web view first, so each row can check whether the search leaves it.
    QTest::mouseClick(control<QPushButton>(IDC_WEB_VIEW), Qt::LeftButton);
    switchTab(tab);
    typeKeyword(keyword);
    control<QComboBox>(IDC_KEYWORD)->setFocus();
    QTest::keyClick(control<QComboBox>(IDC_KEYWORD)->lineEdit(), Qt::Key_Return);
    QCOMPARE(control<QLineEdit>(IDC_STATUS)->text(), status);
    // Any started search returns to the lists; otherwise the web view stays, and in every row the
    // web page stays the ring page.
    QCOMPARE(m_dlg->IsWebView(), status.isEmpty());
    QCOMPARE(m_dlg->WebPage(), int(CMainDlg::RingPage));
}

void TestMainDlg::cleanup() {
    m_dlg.reset();
}

void TestMainDlg::typeKeyword(const QString& text) {
    // Chinese text goes in as an input method commit, as a real input method sends it.
    QLineEdit* edit = control<QComboBox>(IDC_KEYWORD)->lineEdit();
    // Clearing first makes the commit replace any earlier text rather than append to it.
    edit->clear();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

void TestMainDlg::switchTab(CMainDlg::Tab page) {
    auto* tab = control<CCoolTabCtrl>(IDC_TAB);
    // The click lands at the centre of the tab rectangle the control reports for that page.
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->Page(int(page)).rcTab.center());
    QCOMPARE(m_dlg->ActiveTab(), page);
}

void TestMainDlg::everyControlHasItsIdAndText() {
    // Every button with its id and caption; a missing control fails with its id printed.
    const QList<std::pair<int, QString>> buttons = {
        {IDC_SEARCH, "搜索"},       {IDC_MORE, "更多"},        {IDC_DOWNLOAD, "下载"},
        {IDC_AUDITION, "试听"},     {IDC_WEB_VIEW, "图铃"},    {IDC_SETTINGS, "设置"},
        {IDC_HELP, "帮助"},         {IDC_STOP, "停止"},        {IDC_ABOUT, "关于"},
        {IDC_EXIT, "退出"},         {IDC_PLAYER_OPEN, "打开"}, {IDC_PLAYER_ADD, "加入播放"},
        {IDC_PLAYER_LOOP, "循环"},  {IDC_PLAYER_STOP, "停止"}, {IDC_TYPE_MP3, "mp3"},
        {IDC_TYPE_RM, "rm"},        {IDC_TYPE_WMA, "wma"},     {IDC_TYPE_LYRICS, "歌词"},
        {IDC_TYPE_ALL, "全部音乐"}, {IDC_TYPE_RING, "彩铃"},   {IDC_EDIT_INFO, "修改音乐文件信息"},
    };
    for (const auto& [id, text] : buttons) {
        auto* button = control<QAbstractButton>(id);
        QVERIFY2(button, qPrintable(QString::number(id)));
        QCOMPARE(button->text(), text);
    }
    // These controls are only checked to exist; their text is not fixed.
    for (const int id : {IDC_KEYWORD, IDC_STATUS, IDC_TYPE_LABEL, IDC_RESULT_LIST,
                         IDC_DOWNLOAD_LIST, IDC_LIBRARY_LIST, IDC_PLAY_LIST, IDC_CHART_TREE,
                         IDC_LIBRARY_TREE, IDC_TAB, IDC_PLAYER, IDC_WEB_BROWSER})
        QVERIFY2(control(id), qPrintable(QString::number(id)));
    // Controls carried over from the dialog template stay in the window but are hidden.
    for (const int id : {IDOK, IDCANCEL, IDC_BUTTON1})
        QVERIFY(control(id)->isHidden());
    // The title is the product name with the version macro appended at compile time.
    QCOMPARE(m_dlg->windowTitle(), QString("Melodex" MELODEX_VERSION));
    QVERIFY(!control(IDC_MORE)->isEnabled());
    QVERIFY(control<QAbstractButton>(IDC_TYPE_MP3)->isChecked());
    QVERIFY(control<QLineEdit>(IDC_STATUS)->isReadOnly());
    auto* tab = control<CCoolTabCtrl>(IDC_TAB);
    // The tab control has exactly two pages, each owning its tree as the page window.
    QCOMPARE(tab->PageCount(), 2);
    QCOMPARE(tab->Page(0).strTitle, QString("搜索音乐"));
    QCOMPARE(tab->Page(1).strTitle, QString("本地音乐"));
    QCOMPARE(tab->Page(0).pWnd, control(IDC_CHART_TREE));
    QCOMPARE(tab->Page(1).pWnd, control(IDC_LIBRARY_TREE));
}

// One template size plus one wider and one taller than it, so both axes of the layout are
// exercised.
void TestMainDlg::controlsFollowTheLayout_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("template") << QSize(756, 500);
    QTest::newRow("wide") << QSize(1100, 560);
    QTest::newRow("tall") << QSize(640, 820);
}

void TestMainDlg::controlsFollowTheLayout() {
    QFETCH(QSize, size);
    m_dlg->resize(size);
    // The resize must be honoured exactly, or the layout below would be computed for a different
    // rectangle.
    QCOMPARE(m_dlg->size(), size);
    const MainLayout::Client client = MainLayout::Client::fromRect(m_dlg->rect());
    // Expected geometry comes from the same layout function with the window's current splitter
    // positions, so this checks placement rather than fixed numbers.
    const MainLayout expected =
        MainLayout::compute(client, m_dlg->Splitters().splitX(), m_dlg->Splitters().splitY());
    QCOMPARE(control(IDC_TAB)->geometry(), expected.tab);
    QCOMPARE(control(IDC_RESULT_LIST)->geometry(), expected.upperList);
    QCOMPARE(control(IDC_DOWNLOAD_LIST)->geometry(), expected.lowerList);
    QCOMPARE(control(IDC_PLAYER)->geometry(), expected.player);
    QCOMPARE(control(IDC_STATUS)->geometry(), expected.statusLine);
    QCOMPARE(control(IDC_SEARCH)->geometry(), expected.searchButton);
    QCOMPARE(control(IDC_EXIT)->geometry(), expected.exitButton);
    QCOMPARE(control(IDC_ABOUT)->geometry(), expected.aboutButton);
    // For the keyword box only position and width are compared.
    const QRect keyword = control(IDC_KEYWORD)->geometry();
    QCOMPARE(keyword.topLeft(), expected.keywordBox.topLeft());
    QCOMPARE(keyword.width(), expected.keywordBox.width());
    QCOMPARE(m_dlg->Splitters().verticalBar(), expected.verticalBar);
    QCOMPARE(m_dlg->Splitters().horizontalBar(), expected.horizontalBar);
}

void TestMainDlg::tabsShowTheirControls() {
    const QList<int> searchOnly = {IDC_TYPE_MP3, IDC_TYPE_RING, IDC_DOWNLOAD,    IDC_STOP,
                                   IDC_AUDITION, IDC_MORE,      IDC_RESULT_LIST, IDC_DOWNLOAD_LIST};
    const QList<int> libraryOnly = {IDC_EDIT_INFO,   IDC_LIBRARY_LIST, IDC_PLAY_LIST,
                                    IDC_PLAYER_OPEN, IDC_PLAYER_ADD,   IDC_PLAYER_LOOP,
                                    IDC_PLAYER_STOP};
    // Runs the same checks for either tab; searchTab true means the search page is showing.
    const auto check = [&](bool searchTab) {
        for (const int id : searchOnly)
            QVERIFY2(control(id)->isVisible() == searchTab, qPrintable(QString::number(id)));
        for (const int id : libraryOnly)
            QVERIFY2(control(id)->isVisible() != searchTab, qPrintable(QString::number(id)));
        // The web view toggle stays visible on both tabs.
        QVERIFY(control(IDC_WEB_VIEW)->isVisible());
        QCOMPARE(control(IDC_CHART_TREE)->isVisible(), searchTab);
        QCOMPARE(control(IDC_LIBRARY_TREE)->isVisible(), !searchTab);
        QCOMPARE(control<QLabel>(IDC_TYPE_LABEL)->text(),
                 searchTab ? QString("搜索文件类型") : QString("本地搜索"));
    };
    check(true);
    switchTab(CMainDlg::Tab::Library);
    check(false);
    switchTab(CMainDlg::Tab::Search);
    check(true);
}

// ASCII and full-width spaces count as blank, but a tab character does not.
void TestMainDlg::searchNeedsAKeyword_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("ascii spaces") << "   " << false;
    QTest::newRow("full-width spaces") << "\u3000\u3000" << false;
    QTest::newRow("mixed spaces") << " \u3000 " << false;
    QTest::newRow("word") << "月亮" << true;
    QTest::newRow("word in spaces") << "\u3000a " << true;
    QTest::newRow("tab counts") << "\t" << true;
}

void TestMainDlg::searchNeedsAKeyword() {
    QFETCH(QString, keyword);
    QFETCH(bool, enabled);
    typeKeyword(keyword);
    // Button enable states are refreshed by the timer handler, so it is called directly instead of
    // waiting for the timer.
    m_dlg->OnTimer();
    QCOMPARE(control(IDC_SEARCH)->isEnabled(), enabled);
}

void TestMainDlg::commandStatesFollowSelections() {
    CMusicListCtrl* results = m_dlg->ResultList();
    CMusicListCtrl* downloads = m_dlg->DownloadList();
    CLibraryList* library = m_dlg->LibraryList();
    // With nothing selected or listed, every command button below starts disabled.
    m_dlg->OnTimer();
    for (const int id : {IDC_DOWNLOAD, IDC_AUDITION, IDC_STOP, IDC_PLAYER_STOP, IDC_PLAYER_ADD})
        QVERIFY2(!control(id)->isEnabled(), qPrintable(QString::number(id)));

    // One selected download row enables audition and stop, but not download.
    downloads->Model().InsertRow(0, 0);
    downloads->selectAll();
    m_dlg->OnTimer();
    QVERIFY(control(IDC_AUDITION)->isEnabled());
    QVERIFY(control(IDC_STOP)->isEnabled());
    QVERIFY(!control(IDC_DOWNLOAD)->isEnabled());

    // The download selection is cleared so stop turns off; a selected result, a play-list row and
    // a selected library row then enable the other commands together.
    downloads->clearSelection();
    results->Model().AppendResult({"result", "", "", "", "", "http://127.0.0.1/x.mp3", 1});
    results->selectAll();
    m_dlg->PlayList()->Model().InsertRecord(MediaFileInfo{}, 0);
    library->Model().InsertRecord(MediaFileInfo{}, 0);
    library->selectAll();
    m_dlg->OnTimer();
    for (const int id : {IDC_DOWNLOAD, IDC_AUDITION, IDC_PLAYER_STOP, IDC_PLAYER_ADD})
        QVERIFY2(control(id)->isEnabled(), qPrintable(QString::number(id)));
    QVERIFY(!control(IDC_STOP)->isEnabled());
}

void TestMainDlg::stopOnTheSearchTabTakesAClick() {
    // A selected download enables Stop, which must be clickable on the search tab.
    m_dlg->DownloadList()->Model().InsertRow(0, 0);
    m_dlg->DownloadList()->selectAll();
    m_dlg->OnTimer();
    auto* stop = control<QPushButton>(IDC_STOP);
    QVERIFY(stop->isEnabled());
    QSignalSpy clicked(stop, &QPushButton::clicked);
    QSignalSpy routed(m_dlg.get(), &CMainDlg::commandRouted);
    // Through the window, as a user's click arrives: whatever lies on top takes it.
    const QPoint centre = stop->mapTo(m_dlg.get(), stop->rect().center());
    QTest::mouseClick(m_dlg->windowHandle(), Qt::LeftButton, {}, centre);
    // Exactly one click reaches the button and the dialog routes the IDC_STOP command.
    QCOMPARE(clicked.count(), 1);
    QVERIFY(routed.contains(QVariantList{int(IDC_STOP)}));
}

// Return in the keyword box routes the same IDC_SEARCH command as the button; together they route
// two, and neither ends the program.
void TestMainDlg::enterSearchesLikeTheButton() {
    QSignalSpy routed(m_dlg.get(), &CMainDlg::commandRouted);
    typeKeyword("晴天");
    control<QComboBox>(IDC_KEYWORD)->setFocus();
    QTest::keyClick(control<QComboBox>(IDC_KEYWORD)->lineEdit(), Qt::Key_Return);
    m_dlg->OnTimer();
    QTest::mouseClick(control<QPushButton>(IDC_SEARCH), Qt::LeftButton);
    QCOMPARE(routed.count(), 2);
    QCOMPARE(routed.at(0).at(0).toInt(), int(IDC_SEARCH));
    QCOMPARE(routed.at(1).at(0).toInt(), int(IDC_SEARCH));
    // The history is still empty just after the searches start.
    QCOMPARE(control<QComboBox>(IDC_KEYWORD)->count(), 0);
    QVERIFY(m_endStatuses.isEmpty());
}

// With a button focused, keypad Enter presses that button instead of searching.
void TestMainDlg::enterOnAFocusedButtonPressesIt() {
    QSignalSpy routed(m_dlg.get(), &CMainDlg::commandRouted);
    control(IDC_WEB_VIEW)->setFocus();
    QTest::keyClick(m_dlg.get(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(routed.count(), 1);
    QCOMPARE(routed.at(0).at(0).toInt(), int(IDC_WEB_VIEW));
    QVERIFY(m_dlg->IsWebView());
}

void TestMainDlg::escapeRunsShutdownOnce() {
    // Escape runs shutdown once with status 0; a later close and the Exit button must not run it
    // again.
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    QCOMPARE(m_endStatuses, QList<int>{0});
    m_dlg->close();
    QTest::mouseClick(control<QPushButton>(IDC_EXIT), Qt::LeftButton);
    QCOMPARE(m_endStatuses, QList<int>{0});
}

void TestMainDlg::aboutFromTheWindowMenu() {
    // A point on the window's own background near the top, where no child control catches the
    // context-menu event.
    const QPoint background(100, 8);
    QContextMenuEvent click(QContextMenuEvent::Mouse, background, m_dlg->mapToGlobal(background));
    QApplication::sendEvent(m_dlg.get(), &click);
    // The menu is found by object name, and its About action by the numeric id text used as the
    // action's object name.
    auto* menu = m_dlg->findChild<QMenu*>(QStringLiteral("SystemMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    auto* about = menu->findChild<QAction*>(QString::number(IDM_ABOUTBOX));
    QVERIFY(about);
    about->trigger();
    // The About dialog opens as a child of the main window, awaited because it may show
    // asynchronously.
    QTRY_VERIFY(m_dlg->findChild<CAboutDlg*>() && m_dlg->findChild<CAboutDlg*>()->isVisible());
}

void TestMainDlg::splitterDragWithTheMouse() {
    // The bars' cursors are the program's own images.
    const auto showsCursor = [this](int id) {
        // Compares rendered images, because the cursor is a bitmap and has no distinct shape
        // value.
        return m_dlg->cursor().shape() == Qt::BitmapCursor &&
               m_dlg->cursor().pixmap().toImage() == ResourceIcons::cursor(id).pixmap().toImage();
    };
    const int x = m_dlg->Splitters().splitX();
    // Grabs three pixels right of the split position; the offset is kept while dragging.
    const QPoint grab(x + 3, 200);
    QTest::mouseMove(m_dlg.get(), grab);
    QVERIFY(showsCursor(IDC_CURSOR_VSPLIT));
    QTest::mousePress(m_dlg.get(), Qt::LeftButton, {}, grab);
    // Dragging to the left edge clamps: the pointer stops at 20, so splitX becomes 20 minus the
    // 3-pixel offset, 17; the tab width is splitX minus 5, 12, and the horizontal bar starts at
    // splitX plus 10, 27.
    QTest::mouseMove(m_dlg.get(), QPoint(0, 200));
    QTest::mouseRelease(m_dlg.get(), Qt::LeftButton, {}, QPoint(0, 200));
    QCOMPARE(m_dlg->Splitters().splitX(), 20 - 3);
    QCOMPARE(control(IDC_TAB)->width(), 20 - 3 - 5);
    QCOMPARE(m_dlg->Splitters().horizontalBar().left(), 20 - 3 + 10);

    const int y = m_dlg->Splitters().splitY();
    // Grabs two pixels below the horizontal split.
    const QPoint grabH(400, y + 2);
    QTest::mouseMove(m_dlg.get(), grabH);
    QVERIFY(showsCursor(IDC_CURSOR_HSPLIT));
    QTest::mousePress(m_dlg.get(), Qt::LeftButton, {}, grabH);
    // Dragging far below the window clamps the pointer to workBottom minus 40, so splitY becomes
    // workBottom minus 42 after the 2-pixel offset; the download list then starts 6 pixels below
    // splitY.
    QTest::mouseMove(m_dlg.get(), QPoint(400, 5000));
    QTest::mouseRelease(m_dlg.get(), Qt::LeftButton, {}, QPoint(400, 5000));
    const int workBottom = MainLayout::workBottom(MainLayout::Client::fromRect(m_dlg->rect()));
    QCOMPARE(m_dlg->Splitters().splitY(), y + (workBottom - 40 - (y + 2)));
    QCOMPARE(control(IDC_DOWNLOAD_LIST)->y(), m_dlg->Splitters().splitY() + 6);

    QTest::mouseMove(m_dlg.get(), QPoint(600, 70)); // the window's own background
    // Leaving the bars restores the normal arrow cursor.
    QCOMPARE(m_dlg->cursor().shape(), Qt::ArrowCursor);
}

void TestMainDlg::resizeKeepsDraggedBars() {
    // Drags the vertical bar 60 pixels right so its position differs from the default.
    const QPoint grab(m_dlg->Splitters().splitX() + 1, 150);
    QTest::mouseMove(m_dlg.get(), grab);
    QTest::mousePress(m_dlg.get(), Qt::LeftButton, {}, grab);
    QTest::mouseMove(m_dlg.get(), grab + QPoint(60, 0));
    QTest::mouseRelease(m_dlg.get(), Qt::LeftButton, {}, grab + QPoint(60, 0));
    const int x = m_dlg->Splitters().splitX();
    const int y = m_dlg->Splitters().splitY();
    // Growing then shrinking must not reset the dragged bars; example with x = 200: the result
    // list sits at 206 and is 800 minus 97 minus 200 minus 6, 497 pixels wide.
    m_dlg->resize(1024, 700);
    m_dlg->resize(800, 560);
    QCOMPARE(m_dlg->Splitters().splitX(), x);
    QCOMPARE(m_dlg->Splitters().splitY(), y);
    QCOMPARE(control(IDC_RESULT_LIST)->x(), x + 6);
    QCOMPARE(control(IDC_RESULT_LIST)->width(), 800 - 97 - x - 6);
}

// The engine would end the program without its helper: the window goes
// without the view, and whatever asks for it gets a note instead.
void TestMainDlg::withoutAWebEngineTheWindowSaysSo() {
    // Pointing the web engine at a helper that does not exist makes the window start without a web
    // view.
    qputenv("QTWEBENGINEPROCESS_PATH", QFile::encodeName(m_dir->filePath("no-such-helper")));
    restart();
    // The variable is removed right after the window is built and before any check can return
    // early, so later windows start the engine normally.
    qunsetenv("QTWEBENGINEPROCESS_PATH");
    const QString note = "网页浏览不可用：网页引擎无法启动";
    QVERIFY(!m_dlg->WebBrowser());
    QCOMPARE(control<QLineEdit>(IDC_STATUS)->text(), note);
    // The status is cleared so the next check proves the toggle writes the note again.
    control<QLineEdit>(IDC_STATUS)->clear();
    QTest::mouseClick(control<QPushButton>(IDC_WEB_VIEW), Qt::LeftButton);
    QVERIFY(!m_dlg->IsWebView());
    QCOMPARE(control<QLineEdit>(IDC_STATUS)->text(), note);
    QVERIFY(control(IDC_RESULT_LIST)->isVisible());
    // With the variable gone, a rebuilt window has its browser again.
    restart();
    QVERIFY(m_dlg->WebBrowser());
}

void TestMainDlg::webViewToggle() {
    auto* button = control<QPushButton>(IDC_WEB_VIEW);
    auto* view = m_dlg->WebBrowser();
    // Counts page loads so the test can prove the page loads once and a later return does not
    // reload it.
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(m_dlg->IsWebView());
    // Page 1 is the ring page, whose address is on the demo server.
    QCOMPARE(m_dlg->WebPage(), 1);
    QCOMPARE(button->text(), QString("MP3"));
    QCOMPARE(view->LocationURL(), QUrl(m_dlg->RingUrl()));
    QVERIFY(m_dlg->RingUrl().startsWith(m_engine.Base()));
    QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 1, 20000);
    QCOMPARE(loads.at(0).at(0).toBool(), true);
    QCOMPARE(view->title(), QString("合作伙伴"));
    QVERIFY(view->isVisible());
    QVERIFY(!control(IDC_RESULT_LIST)->isVisible());
    QVERIFY(!control(IDC_DOWNLOAD_LIST)->isVisible());
    // Showing the web view maximises the window, and the view takes the layout's web view
    // rectangle.
    QVERIFY(m_dlg->isMaximized());
    const MainLayout expected =
        MainLayout::compute(MainLayout::Client::fromRect(m_dlg->rect()),
                            m_dlg->Splitters().splitX(), m_dlg->Splitters().splitY());
    QCOMPARE(view->geometry(), expected.webView);

    // The second click returns to the lists and restores the button's caption.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!m_dlg->IsWebView());
    QCOMPARE(button->text(), QString("图铃"));
    QVERIFY(!view->isVisible());
    QVERIFY(control(IDC_RESULT_LIST)->isVisible());

    // Back to the page without loading it again.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(view->isVisible());
    // Gives a reload time to happen, so a count of one shows none did.
    QTest::qWait(200);
    QCOMPARE(loads.count(), 1);
}

void TestMainDlg::webViewHiddenOnLibraryTab() {
    QTest::mouseClick(control<QPushButton>(IDC_WEB_VIEW), Qt::LeftButton);
    // The library tab hides the web view but keeps the web view mode, and going back to the search
    // tab shows it again instead of the result list.
    switchTab(CMainDlg::Tab::Library);
    QVERIFY(!m_dlg->WebBrowser()->isVisible());
    QVERIFY(control(IDC_LIBRARY_LIST)->isVisible());
    QVERIFY(m_dlg->IsWebView());
    switchTab(CMainDlg::Tab::Search);
    QVERIFY(m_dlg->WebBrowser()->isVisible());
    QVERIFY(!control(IDC_RESULT_LIST)->isVisible());
}

void TestMainDlg::searchFillsTheResultList() {
    // With two pages per search, the first search fills 2 × kRowsPerPage rows and More adds two
    // more pages, 4 × kRowsPerPage in all.
    m_dlg->Settings().nSearchPages = 2;
    typeKeyword("练习曲");
    control<QComboBox>(IDC_KEYWORD)->setFocus();
    QTest::keyClick(control<QComboBox>(IDC_KEYWORD)->lineEdit(), Qt::Key_Return);
    QCOMPARE(control<QLineEdit>(IDC_STATUS)->text(), QString("稍候，正在搜索......"));
    // The history takes the keyword searched, not what the box holds when the form goes.
    typeKeyword("下一个");
    ResultListModel& results = m_dlg->ResultList()->Model();
    QTRY_COMPARE_WITH_TIMEOUT(results.rowCount(), 2 * DemoSite::kRowsPerPage, 20000);
    // Waits until no search task runs and More is enabled before checking the status is cleared
    // and the history entry.
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->Search().CurrentTask(), int(SearchSession::NoTask), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(control(IDC_MORE)->isEnabled(), 5000);
    QCOMPARE(control<QLineEdit>(IDC_STATUS)->text(), QString());
    QCOMPARE(keywordItems().first(), QString("练习曲"));
    QTest::mouseClick(control<QPushButton>(IDC_MORE), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(results.rowCount(), 4 * DemoSite::kRowsPerPage, 20000);
}

void TestMainDlg::auditionPlaysASearchResult() {
    // OnTimer is called so the Search button is enabled before it is clicked.
    typeKeyword("月光");
    m_dlg->OnTimer();
    QTest::mouseClick(control<QPushButton>(IDC_SEARCH), Qt::LeftButton);
    ResultListModel& results = m_dlg->ResultList()->Model();
    QTRY_VERIFY_WITH_TIMEOUT(results.rowCount() > 0, 20000);
    // Selects the first result row, then refreshes states so Audition is enabled.
    m_dlg->ResultList()->selectionModel()->select(
        results.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_dlg->OnTimer();
    Player& player = m_dlg->Playback().MediaPlayer();
    QList<Player::State> states;
    // Records every state change, since playback of the short sample may start and end before a
    // single state check would see it.
    connect(&player, &Player::PlayStateChange, this, [&] { states << player.PlayState(); });
    QTest::mouseClick(control<QPushButton>(IDC_AUDITION), Qt::LeftButton);
    // Audition plays the selected row's address column.
    QCOMPARE(player.URL(), results.Text(0, ResultListModel::AddressColumn));
    QTRY_VERIFY(states.contains(Player::State::Playing));
    QTRY_COMPARE(player.PlayState(), Player::State::Stopped);
    // The status must not show an error text after playback.
    QVERIFY(!control<QLineEdit>(IDC_STATUS)->text().startsWith(QStringLiteral("无法")));

    // The result list's menu command does the same.
    states.clear();
    emit m_dlg->ResultList()->command(ID_AUDITION);
    QTRY_VERIFY(states.contains(Player::State::Playing));
    // Auditioning plays directly and does not add the result to the play list.
    QCOMPARE(m_dlg->PlayList()->Model().rowCount(), 0);
}

void TestMainDlg::copyAndExportSelectedResults() {
    CMusicListCtrl* list = m_dlg->ResultList();
    for (const char* title : {"晴天", "<雨天>", "阴天"})
        list->Model().AppendResult(
            {title, "", "", "", "", QString("http://127.0.0.1/m/%1.mp3").arg(title), 1});
    // Rows 0 and 2 are selected, so the middle row must appear neither in the clipboard nor in the
    // page.
    for (const int row : {0, 2})
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    emit list->command(ID_COPY_RESULT_URLS);
    // Each selected address ends with CRLF, including the last.
    QCOMPARE(QApplication::clipboard()->text(),
             QString("http://127.0.0.1/m/晴天.mp3\r\nhttp://127.0.0.1/m/阴天.mp3\r\n"));

    const QString path = m_dir->filePath("export.htm");
    CSaveFilePicker::Request asked;
    CSaveFilePicker::Answer answer;
    // Replaces the save dialog: the chooser keeps the request and the callback that answers it, so
    // the test can answer later.
    CSaveFilePicker::SetChooser(
        [&](QWidget*, const CSaveFilePicker::Request& request, CSaveFilePicker::Answer chosen) {
            asked = request;
            answer = std::move(chosen);
        });
    emit list->command(ID_EXPORT_RESULTS);
    // The chooser is reset before any check that might return early.
    CSaveFilePicker::SetChooser(nullptr);
    // The page lists the rows selected when asked, even if the list changes meanwhile.
    list->clearSelection();
    // Answers only after the selection is cleared, showing the rows were taken when the command
    // ran.
    answer(path);
    QCOMPARE(asked.initialName, QString("Mp3下载文件.htm"));
    QCOMPARE(asked.defaultSuffix, QString("htm"));
    QFile page(path);
    QVERIFY(page.open(QIODevice::ReadOnly));
    // The written file must match LinkPage::Build for the two selected rows, byte for byte.
    QCOMPARE(page.readAll(),
             LinkPage::Build("Mp3下载文件",
                             {LinkPage::ForAddress("晴天", "http://127.0.0.1/m/晴天.mp3"),
                              LinkPage::ForAddress("阴天", "http://127.0.0.1/m/阴天.mp3")}));
    emit list->command(ID_SELECT_ALL_RESULTS);
    QCOMPARE(list->SelectedRows(), QList<int>({0, 1, 2}));
}

void TestMainDlg::noConnectionIsReported() {
    // The port is kept so the server can restart on it and the base address used by later windows
    // stays the same.
    const quint16 port = m_engine.Port();
    m_engine.Stop();
    // An old row is present so the test can show a failed search clears the list.
    m_dlg->ResultList()->Model().AppendResult({"old", "", "", "", "", "", 1});
    typeKeyword("晴天");
    QTest::mouseClick(control<QPushButton>(IDC_SEARCH), Qt::LeftButton);
    QVERIFY(DialogTesting::OpenQuestion(20000));
    // The message box is answered with Ok, and its text is compared.
    QCOMPARE(DialogTesting::Answer(QMessageBox::Ok), QString("无法搜索，您还没有建立上网连接！"));
    QCOMPARE(m_dlg->ResultList()->Model().rowCount(), 0);
    QCOMPARE(control<QLineEdit>(IDC_STATUS)->text(), QString());
    // The server is restarted on the old port for the tests that follow.
    QVERIFY(m_engine.Start(port));
}

void TestMainDlg::dialogsOpenWithoutANestedLoop_data() {
    QTest::addColumn<int>("button");
    QTest::newRow("settings") << int(IDC_SETTINGS);
    QTest::newRow("about") << int(IDC_ABOUT);
}

// A nested loop would run timer 1 and the search inside the click; the
// click returns with the dialog open instead.
void TestMainDlg::dialogsOpenWithoutANestedLoop() {
    QFETCH(int, button);
    QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    // The click has returned with the dialog already open and modal; reject() closes it for the
    // next row.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    dialog->reject();
}

// Receives what the window hands to the desktop to open.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the handler, in order.
    QList<QUrl> opened;
public slots:
    // Invoked by QDesktopServices for file URLs once registered as the handler.
    void open(const QUrl& url) { opened << url; }
};

void TestMainDlg::lyricsAreSavedAndOpened() {
    DesktopOpener desktop;
    // Routes file URLs to the recorder instead of opening them on the desktop.
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    QTest::mouseClick(control<QRadioButton>(IDC_TYPE_LYRICS), Qt::LeftButton);
    typeKeyword("海边");
    QTest::mouseClick(control<QPushButton>(IDC_SEARCH), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.opened.size(), 1, 20000);
    // The handler is removed before checks that may return early, so it never outlives the local
    // recorder.
    QDesktopServices::unsetUrlHandler("file");
    const QString path = m_dir->filePath("Mp3Text.txt");
    QCOMPARE(desktop.opened.first(), QUrl::fromLocalFile(path));
    QFile lyrics(path);
    QVERIFY(lyrics.open(QIODevice::ReadOnly));
    // The file holds the lyric text with CRLF line breaks, encoded by CodePage::fromUnicode, not
    // UTF-8.
    QCOMPARE(lyrics.readAll(),
             CodePage::fromUnicode(QStringLiteral(
                 "\r\n歌曲：海边的风\r\n歌手：王一鸣\r\n海边的风吹呀吹\r\n吹走了昨天的泪")));
    // A lyric search fills no result rows and leaves More disabled.
    QCOMPARE(m_dlg->ResultList()->Model().rowCount(), 0);
    QVERIFY(!control(IDC_MORE)->isEnabled());
}

void TestMainDlg::unwritableLyricsFileOpensNothing() {
    // A folder in the file's place: the file cannot be created, whoever runs the test.
    QVERIFY(QDir(m_dir->path()).mkdir("Mp3Text.txt"));
    DesktopOpener desktop;
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    // Waits for the search session's finished signal, since no file will open to wait for.
    QSignalSpy finished(&m_dlg->Search(), &SearchSession::finished);
    QTest::mouseClick(control<QRadioButton>(IDC_TYPE_LYRICS), Qt::LeftButton);
    typeKeyword("海边");
    QTest::mouseClick(control<QPushButton>(IDC_SEARCH), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    // Lets anything queued after finished run before checking nothing opened.
    QTest::qWait(50);
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(desktop.opened.size(), 0);
    // The folder is left in place, and no error text is left in the status line.
    QVERIFY(QFileInfo(m_dir->filePath("Mp3Text.txt")).isDir());
    QCOMPARE(control<QLineEdit>(IDC_STATUS)->text(), QString());
}

void TestMainDlg::chartSongSearchesItself() {
    CChartTree* tree = m_dlg->ChartTree();
    // The chart tree lives inside the tab control.
    QCOMPARE(tree->parentWidget(), control(IDC_TAB));
    // Child 1 of the first top-level item is a chart whose songs load on double-click; 10 songs
    // are awaited.
    QTreeWidgetItem* chart = tree->topLevelItem(0)->child(1);
    auto doubleClick = [tree](QTreeWidgetItem* item) {
        const QPoint point = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, point);
    };
    doubleClick(chart);
    QTRY_COMPARE_WITH_TIMEOUT(chart->childCount(), 10, 20000);
    QTreeWidgetItem* song = chart->child(4);
    // Selecting a song fills the keyword box but starts no search.
    tree->setCurrentItem(song);
    QCOMPARE(control<QComboBox>(IDC_KEYWORD)->currentText(), song->text(0));
    QCOMPARE(m_dlg->ResultList()->Model().rowCount(), 0);

    QSignalSpy finished(&m_dlg->Search(), &SearchSession::finished);
    // Double-clicking the song starts a search for its own text, which then becomes the newest
    // history entry.
    doubleClick(song);
    QCOMPARE(control<QLineEdit>(IDC_STATUS)->text(), QString("稍候，正在搜索......"));
    QVERIFY(finished.wait(20000));
    // "练习曲NN 示范乐队": the étude and its mirrors.
    QCOMPARE(m_dlg->ResultList()->Model().rowCount(), 2);
    QCOMPARE(keywordItems().first(), song->text(0));
}

void TestMainDlg::chartTreeWebEntries() {
    CChartTree* tree = m_dlg->ChartTree();
    // Adds a link to a demo page; the engine must accept it.
    QVERIFY(tree->AddNoticeLink("演示页面", m_engine.Base() + "/about/utf8.html"));
    // Child 12 of the first top-level item is the ring page entry.
    QTreeWidgetItem* ringPage = tree->topLevelItem(0)->child(12);
    // The engine's own notice may have added links before this one.
    QTreeWidgetItem* link =
        tree->findItems("演示页面", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    QVERIFY(link);
    // Each entry shows the picture drawn for its use.
    QCOMPARE(ringPage->icon(0).cacheKey(), ResourceIcons::icon(IDI_WEB_PAGE).cacheKey());
    QCOMPARE(link->icon(0).cacheKey(), ResourceIcons::icon(IDI_NOTICE_LINK).cacheKey());
    // Both entries open in the web view on double-click; the notice link loads last, so its page
    // and address are checked after the loop.
    for (QTreeWidgetItem* item : {ringPage, link}) {
        const QPoint point = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, point);
        QVERIFY(m_dlg->IsWebView());
        QVERIFY(!control(IDC_RESULT_LIST)->isVisible());
        QCOMPARE(control<QPushButton>(IDC_WEB_VIEW)->text(), QString("MP3"));
    }
    QCOMPARE(m_dlg->WebPage(), int(CMainDlg::NoticePage));
    QCOMPARE(m_dlg->WebBrowser()->LocationURL(), QUrl(m_engine.Base() + "/about/utf8.html"));
}

void TestMainDlg::columnWidthsFitTheNarrowerList() {
    // One wide and one narrow size; example: narrower content width 700 gives a title column of
    // 350, while 300 gives 40 because of the minimum.
    for (const QSize size : {QSize(1100, 700), QSize(640, 600)}) {
        m_dlg->resize(size);
        const int narrower = std::min(m_dlg->ResultList()->contentsRect().width(),
                                      m_dlg->DownloadList()->contentsRect().width());
        QCOMPARE(m_dlg->ResultList()->columnWidth(ResultListModel::TitleColumn),
                 std::max(40, narrower - 350));
        // The artist column keeps 80 pixels, and the address column stays hidden.
        QCOMPARE(m_dlg->DownloadList()->columnWidth(ResultListModel::ArtistColumn), 80);
        QVERIFY(m_dlg->ResultList()->isColumnHidden(ResultListModel::AddressColumn));
    }
}

void TestMainDlg::trayClickFlipsTheWindow_data() {
    QTest::addColumn<int>("iconId");
    QTest::addColumn<int>("event");
    QTest::addColumn<bool>("flips");
    // Left release, double click and right release flip visibility; press and move do not, nor do
    // events for any other icon id.
    QTest::newRow("left button up") << int(IDC_TRAY_ICON) << int(CTrayIcon::LButtonUp) << true;
    QTest::newRow("double click") << int(IDC_TRAY_ICON) << int(CTrayIcon::LButtonDblClk) << true;
    QTest::newRow("right button up") << int(IDC_TRAY_ICON) << int(CTrayIcon::RButtonUp) << true;
    QTest::newRow("left button down") << int(IDC_TRAY_ICON) << int(CTrayIcon::LButtonDown) << false;
    QTest::newRow("mouse move") << int(IDC_TRAY_ICON) << int(CTrayIcon::MouseMove) << false;
    QTest::newRow("another icon") << 106 << int(CTrayIcon::LButtonUp) << false;
}

void TestMainDlg::trayClickFlipsTheWindow() {
    QFETCH(int, iconId);
    QFETCH(int, event);
    QFETCH(bool, flips);
    CTrayIcon& tray = m_dlg->TrayIcon();
    // Each notification returns 0; a flip hides the visible window, and the second call must leave
    // it visible again in every row.
    QCOMPARE(tray.OnTrayNotification(iconId, CTrayIcon::MouseEvent(event)), 0);
    QCOMPARE(m_dlg->isVisible(), !flips);
    tray.OnTrayNotification(iconId, CTrayIcon::MouseEvent(event));
    QVERIFY(m_dlg->isVisible());
}

void TestMainDlg::minimiseWithoutTrayMinimises() {
    // Without a tray, minimising keeps the window visible and minimised instead of hiding it.
    QVERIFY(!m_dlg->TrayIcon().IsEnabled()); // the offscreen platform has no tray
    m_dlg->showMinimized();
    QTest::qWait(20);
    QVERIFY(m_dlg->isMinimized());
    QVERIFY(m_dlg->isVisible());
}

void TestMainDlg::trayThatComesLateGetsTheIcon() {
    // The panel starts after the program, as at an autostart at log-in.
    QVERIFY(!m_dlg->TrayIcon().IsEnabled());
    // The probe now reports a tray, so IsEnabled finds it late and minimising hides the window
    // into it.
    CTrayIcon::SetTrayProbe([] { return true; });
    // The result is kept and checked after the probe is reset, so a failing check never leaves the
    // probe installed.
    const bool enabled = m_dlg->TrayIcon().IsEnabled();
    m_dlg->showMinimized();
    QTRY_VERIFY(!m_dlg->isVisible());
    CTrayIcon::SetTrayProbe(nullptr);
    QVERIFY(enabled);
}

void TestMainDlg::libraryTabListsTopicsAndSearches() {
    const QString database = m_dir->filePath("FileInfo.fif");
    // The copy's permissions are set to owner read and write so the test can change the database.
    QVERIFY(QFile::copy(MELODEX_TEMPLATE_DB, database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    {
        LibraryTreeModel tree;
        tree.LoadTree(database);
        // Adds a topic under the root, then an artist index node named "林".
        const QModelIndex topic = tree.NewNode(tree.RootIndex(), NodeKind::Topic);
        tree.setData(tree.NewNode(tree.RootIndex(), NodeKind::ArtistIndex), "林");
        QStringList paths;
        LibraryImport::CollectMusicFiles(MELODEX_SAMPLES_DIR, paths);
        // The samples give five files, all imported into the new topic.
        QCOMPARE(LibraryImport::ImportFiles(database, paths, LibraryTreeModel::ClassIdOf(topic)),
                 5);
    }
    restart();
    switchTab(CMainDlg::Tab::Library);
    CLibraryTree* tree = m_dlg->LibraryTree();
    CLibraryList* list = m_dlg->LibraryList();
    QVERIFY(tree->isVisible() && list->isVisible());
    const QModelIndex root = tree->Model().RootIndex();
    QCOMPARE(root.data().toString(), "本地文件目录");
    QVERIFY(tree->isExpanded(root));
    // Row 0 of the root is the topic, listing all five imports; row 1 is the artist index, listing
    // the one file whose artist starts with its name.
    tree->setCurrentIndex(tree->Model().index(0, 0, root));
    QCOMPARE(list->Model().rowCount(), 5);
    tree->setCurrentIndex(tree->Model().index(1, 0, root));
    QCOMPARE(list->Model().rowCount(), 1);
    QCOMPARE(list->Model().index(0, ColArtist).data().toString(), "林晓风");
    // The root itself lists nothing.
    tree->setCurrentIndex(root);
    QCOMPARE(list->Model().rowCount(), 0);

    typeKeyword("春天");
    // On the library tab Return filters the list by title.
    QTest::keyClick(control<QComboBox>(IDC_KEYWORD)->lineEdit(), Qt::Key_Return);
    QCOMPARE(list->Model().rowCount(), 1);
    QCOMPARE(list->Model().index(0, ColTitle).data().toString(), "春天的约定");
    // A bulk operation holds the list.
    list->Model().SetBusy(true);
    typeKeyword("月光");
    QTest::keyClick(control<QComboBox>(IDC_KEYWORD)->lineEdit(), Qt::Key_Return);
    QCOMPARE(list->Model().index(0, ColTitle).data().toString(), "春天的约定");
    list->Model().SetBusy(false);

    // Check box 1040 switches in-place editing.
    QVERIFY(!(list->Model().flags(list->Model().index(0, ColTitle)) & Qt::ItemIsEditable));
    QTest::mouseClick(control<QCheckBox>(IDC_EDIT_INFO), Qt::LeftButton);
    QVERIFY(list->Model().flags(list->Model().index(0, ColTitle)) & Qt::ItemIsEditable);
}

QTEST_MAIN(TestMainDlg)
#include "tst_maindlg.moc"
