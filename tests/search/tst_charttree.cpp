/*
 * Drives a CChartTree widget against a local demo engine server through a real SearchSession, and
 * checks the children, expansion, signals and session task that follow from simulated clicks and
 * keys. init() builds a fresh browser, result model, session and tree for every test. A 5 ms timer
 * feeds SearchSession::OnTimer so that background page loads keep moving while the QTRY macros
 * poll. A QAbstractItemModelTester watches the tree's model the whole time. The engine server is
 * started once for the whole run.
 */
#include "CChartTree.h"
#include "ChartList.h"
#include "DemoEngineServer.h"
#include "LoopbackPort.h"
#include "MiniBrowser.h"
#include "ResultListModel.h"
#include "SearchSession.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace ChartList;

class TestChartTree : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void builtInItems();
    void chartIsReadOnce_data();
    void chartIsReadOnce();
    void songsGoUnderTheChartAskedFor();
    void chartThatGaveNothingCanBeAskedAgain();
    void songSelectionAndSearch();
    void nothingOpensWhileASearchRuns();
    void ringPageAndNoticeLinks();

private:
    // Maps 1-based chart numbers onto the root's children, so Chart(1) is child 0. It needs the
    // root that InsertBuiltInItems creates.
    QTreeWidgetItem* Chart(int number) const { return m_tree->topLevelItem(0)->child(number - 1); }
    void DoubleClick(QTreeWidgetItem* item);
    void WaitForIdleBrowser();

    DemoEngineServer m_engine;
    std::unique_ptr<MiniBrowser> m_browser;
    std::unique_ptr<ResultListModel> m_results;
    std::unique_ptr<SearchSession> m_session;
    std::unique_ptr<CChartTree> m_tree;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QTimer> m_timer;
};

void TestChartTree::initTestCase() {
    QVERIFY(m_engine.Start());
}

void TestChartTree::init() {
    m_browser = std::make_unique<MiniBrowser>();
    m_results = std::make_unique<ResultListModel>(false);
    m_session = std::make_unique<SearchSession>(*m_browser, *m_results);
    m_tree = std::make_unique<CChartTree>(1026, nullptr);
    // The tester is attached before InsertBuiltInItems runs, so it also checks the rows the tree
    // inserts for its built-in items.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_tree->model());
    m_tree->SetSearch(*m_session);
    m_tree->SetChartSite(m_engine.Base());
    // Five empty icons are enough, because the tests check only the image role numbers and never
    // pixels.
    m_tree->SetImageList({QIcon(), QIcon(), QIcon(), QIcon(), QIcon()});
    m_tree->InsertBuiltInItems();
    m_tree->resize(240, 600);
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    m_timer = std::make_unique<QTimer>();
    // Without this timer the session never advances, and every load would hang until the 20 s
    // timeouts.
    connect(m_timer.get(), &QTimer::timeout, m_session.get(), &SearchSession::OnTimer);
    m_timer->start(5);
}

// Teardown runs in reverse of construction. The timer stops first so that no tick reaches a
// deleted session. The tester goes before the tree whose model it watches. The tree, which was
// handed the session, goes before the session, and the session goes before the browser and model
// it was built on.
void TestChartTree::cleanup() {
    m_timer.reset();
    m_tester.reset();
    m_tree.reset();
    m_session.reset();
    m_results.reset();
    m_browser.reset();
}

void TestChartTree::DoubleClick(QTreeWidgetItem* item) {
    // Scrolling first keeps the item's visual rect inside the viewport, so the centre point really
    // lands on the item.
    m_tree->scrollToItem(item);
    const QPoint point = m_tree->visualItemRect(item).center();
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(m_tree->viewport(), Qt::LeftButton, {}, point);
}

void TestChartTree::WaitForIdleBrowser() {
    // Polls for up to 20 s until the session reports NoTask, meaning every load or search has
    // ended.
    QTRY_COMPARE_WITH_TIMEOUT(m_session->CurrentTask(), int(SearchSession::NoTask), 20000);
}

void TestChartTree::builtInItems() {
    QCOMPARE(m_tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    QCOMPARE(root->text(0), QString("MP3最新排行榜"));
    QVERIFY(root->isExpanded());
    // There are thirteen expected children: twelve charts followed by the ring-tone page.
    const QStringList texts = {"中文金曲榜", "新歌TOP100", "歌曲TOP500",  "电影金曲", "电视金曲",
                               "经典老歌",   "民歌精选",   "中国民乐",    "军旅歌曲", "校园歌曲",
                               "少儿歌曲",   "歌手TOP200", "图片铃声下载"};
    QCOMPARE(root->childCount(), texts.size());
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* item = root->child(i);
        QCOMPARE(item->text(0), texts[i]);
        // With i < 12, index 11 (歌手TOP200) is still a chart and index 12 is the web page item. The
        // data role numbers the items from 1 to 13.
        QCOMPARE(item->data(0, CChartTree::kImageRole).toInt(),
                 i < 12 ? int(ChartImage) : int(WebPageImage));
        QCOMPARE(item->data(0, CChartTree::kDataRole).toInt(), i + 1);
    }
}

void TestChartTree::chartIsReadOnce_data() {
    QTest::addColumn<int>("chart");
    // Chart 1 and chart 7 are the two page layouts that the row names refer to.
    QTest::newRow("link walk") << 1;
    QTest::newRow("cell walk") << 7;
}

void TestChartTree::chartIsReadOnce() {
    QFETCH(int, chart);
    QSignalSpy loaded(m_session.get(), &SearchSession::chartPageLoaded);
    DoubleClick(Chart(chart));
    // The double-click switches the session to ChartPageLoading at once, before any event loop
    // runs.
    QCOMPARE(m_session->CurrentTask(), int(SearchSession::ChartPageLoading));
    QTRY_COMPARE_WITH_TIMEOUT(Chart(chart)->childCount(), 10, 20000);
    QVERIFY(Chart(chart)->isExpanded());
    QCOMPARE(Chart(chart)->child(0)->data(0, CChartTree::kImageRole).toInt(), int(SongImage));
    // Song texts start with a blank exactly when the chart is kLinkChart.
    QCOMPARE(Chart(chart)->child(0)->text(0).startsWith(' '), chart == kLinkChart);
    // A chart with songs is not asked for again.
    DoubleClick(Chart(chart));
    QCOMPARE(m_session->CurrentTask(), int(SearchSession::NoTask));
    // Waiting 100 ms lets any late second load show up in the spy before the count is taken.
    QTest::qWait(100);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(Chart(chart)->childCount(), 10);
}

void TestChartTree::songsGoUnderTheChartAskedFor() {
    DoubleClick(Chart(3));
    // Moving the current item to chart 4 while chart 3 loads checks that the songs attach to the
    // chart that was double-clicked, not to the current one.
    m_tree->setCurrentItem(Chart(4));
    WaitForIdleBrowser();
    QCOMPARE(Chart(3)->childCount(), 10);
    QCOMPARE(Chart(4)->childCount(), 0);
}

void TestChartTree::chartThatGaveNothingCanBeAskedAgain() {
    // An unused loopback port makes the chart load fail. The chart then stays empty and collapsed,
    // and it can be requested again once the real site is restored.
    m_tree->SetChartSite(QString("http://127.0.0.1:%1").arg(UnusedLoopbackPort()));
    DoubleClick(Chart(2));
    WaitForIdleBrowser();
    QCOMPARE(Chart(2)->childCount(), 0);
    QVERIFY(!Chart(2)->isExpanded());
    m_tree->SetChartSite(m_engine.Base());
    DoubleClick(Chart(2));
    QTRY_COMPARE_WITH_TIMEOUT(Chart(2)->childCount(), 10, 20000);
}

void TestChartTree::songSelectionAndSearch() {
    DoubleClick(Chart(2));
    QTRY_COMPARE_WITH_TIMEOUT(Chart(2)->childCount(), 10, 20000);
    QSignalSpy selected(m_tree.get(), &CChartTree::songSelected);
    QSignalSpy search(m_tree.get(), &CChartTree::songSearchRequested);
    m_tree->setCurrentItem(Chart(2));
    m_tree->setFocus();
    // Chart 2 is expanded, so Key_Down moves to its first song. Selecting a song emits
    // songSelected with the song's text but requests no search.
    QTest::keyClick(m_tree.get(), Qt::Key_Down);
    QCOMPARE(m_tree->currentItem(), Chart(2)->child(0));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().first().toString(), Chart(2)->child(0)->text(0));
    QCOMPARE(search.count(), 0);
    // Charts and the root are no keywords.
    QTest::keyClick(m_tree.get(), Qt::Key_Home);
    QCOMPARE(selected.count(), 1);

    // A double-click on a song, unlike a plain selection, emits songSearchRequested with the
    // song's text.
    DoubleClick(Chart(2)->child(1));
    QCOMPARE(search.count(), 1);
    QCOMPARE(search.first().first().toString(), Chart(2)->child(1)->text(0));
}

void TestChartTree::nothingOpensWhileASearchRuns() {
    DoubleClick(Chart(2));
    QTRY_COMPARE_WITH_TIMEOUT(Chart(2)->childCount(), 10, 20000);
    QSignalSpy search(m_tree.get(), &CChartTree::songSearchRequested);
    QSignalSpy ring(m_tree.get(), &CChartTree::ringPageRequested);
    // While a search runs, double-clicks on a song, on the unloaded chart 5 and on the ring page
    // (child 12) emit nothing and start no chart load. Chart 5 is still empty after the search
    // ends.
    m_session->Start({m_engine.StartPage(), "练习曲", FileType::Mp3, 3});
    DoubleClick(Chart(2)->child(0));
    DoubleClick(Chart(5));
    DoubleClick(m_tree->topLevelItem(0)->child(12));
    QCOMPARE(search.count(), 0);
    QCOMPARE(ring.count(), 0);
    QVERIFY(m_session->CurrentTask() != SearchSession::ChartPageLoading);
    WaitForIdleBrowser();
    QCOMPARE(Chart(5)->childCount(), 0);
}

void TestChartTree::ringPageAndNoticeLinks() {
    QSignalSpy ring(m_tree.get(), &CChartTree::ringPageRequested);
    QSignalSpy notice(m_tree.get(), &CChartTree::noticeLinkRequested);
    DoubleClick(m_tree->topLevelItem(0)->child(12));
    QCOMPARE(ring.count(), 1);

    // http and https links are accepted. file and javascript links are refused and add no row, so
    // the 13 built-in items plus 2 make 15.
    QVERIFY(m_tree->AddNoticeLink("甲", "http://127.0.0.1/a.html"));
    QVERIFY(!m_tree->AddNoticeLink("本机文件", "file:///etc/passwd"));
    QVERIFY(!m_tree->AddNoticeLink("脚本", "javascript:alert(1)"));
    QVERIFY(m_tree->AddNoticeLink("乙", "https://127.0.0.1/b.html"));
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    QCOMPARE(root->childCount(), 15);
    QTreeWidgetItem* second = root->child(14);
    QCOMPARE(second->text(0), QString("乙"));
    QCOMPARE(second->data(0, CChartTree::kImageRole).toInt(), int(NoticeLinkImage));
    // The second accepted link sits at index 14, and its data is kFirstNoticeLink + 1.
    QCOMPARE(second->data(0, CChartTree::kDataRole).toInt(), kFirstNoticeLink + 1);
    DoubleClick(second);
    QCOMPARE(notice.count(), 1);
    QCOMPARE(notice.first().first().toString(), QString("https://127.0.0.1/b.html"));
    // Opening a notice link starts no session task.
    QCOMPARE(m_session->CurrentTask(), int(SearchSession::NoTask));
}

QTEST_MAIN(TestChartTree)
#include "tst_charttree.moc"
