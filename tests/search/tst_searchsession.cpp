/*
 * Runs SearchSession end to end against a local demo engine server. It covers multi-page searches
 * and their "more" continuation, lyrics, a new Start cancelling a running search, chart page
 * loading, and the rule that a chart and a search never run at the same time. Each test gets a
 * fresh browser, result model and session, driven by a 5 ms timer. RunToEnd waits for finished and
 * then expects NoTask. Watchdog ends the process if the test's thread freezes.
 */
#include "ChartList.h"
#include "ChartPageReader.h"
#include "CodePage.h"
#include "DemoCatalogue.h"
#include "DemoEngineServer.h"
#include "DemoSite.h"
#include "LoopbackPort.h"
#include "MiniBrowser.h"
#include "ResultListModel.h"
#include "SearchSession.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Ends the test binary when the test's own thread stops answering: a frozen
// event loop cannot fail a test by itself.
class Watchdog {
public:
    // The thread waits up to the limit for m_done. The predicate covers spurious wakeups and a
    // notify sent before the wait began. If time runs out, qFatal ends the whole binary.
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_disarmed.wait_for(lock, limit, [this] { return m_done; }))
                  qFatal("the test's thread froze");
          }) {}
    // The flag is set under the lock before the notify, so the waiting thread always sees it. The
    // join then keeps the object alive until the thread has left.
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_disarmed.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_done = false;
    // m_thread is declared last, so the mutex, the condition variable and the flag are all built
    // before the thread starts using them.
    std::thread m_thread;
};

} // namespace

class TestSearchSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pagesPerSearchThenMore();
    void mirrorsAreRowsOfTheirOwn();
    void rowWithoutAuditionEndsThePage();
    void noNetwork();
    void lyricsReadOnePagePerClick();
    void newSearchCancelsTheRunningOne();
    void moreRightAfterStartIsIgnored();
    void repeatedStartsEndWithTheLastRequest();
    void chartPagesOfTheDemoEngine_data();
    void chartPagesOfTheDemoEngine();
    void chartWaitsForTheBrowser();
    void unreachableChartFreesTheTask();
    void songFromAChartFindsItself();

private:
    QString StartUrl() const { return m_engine.StartPage(); }
    void RunToEnd();
    // Loads a chart and waits for its page; the songs the page gives.
    QStringList LoadChart(const QString& address, int chart);

    DemoEngineServer m_engine;
    std::unique_ptr<MiniBrowser> m_browser;
    std::unique_ptr<ResultListModel> m_results;
    std::unique_ptr<SearchSession> m_session;
    std::unique_ptr<QTimer> m_timer;
};

void TestSearchSession::initTestCase() {
    QVERIFY(m_engine.Start());
}

void TestSearchSession::init() {
    m_browser = std::make_unique<MiniBrowser>();
    m_results = std::make_unique<ResultListModel>(false);
    m_session = std::make_unique<SearchSession>(*m_browser, *m_results);
    // The window's timer ticks every 200 ms; a faster one only makes the test quicker.
    m_timer = std::make_unique<QTimer>();
    connect(m_timer.get(), &QTimer::timeout, m_session.get(), &SearchSession::OnTimer);
    m_timer->start(5);
}

void TestSearchSession::cleanup() {
    // Stopping the timer first keeps any tick from reaching a session that has already been
    // deleted.
    m_timer.reset();
    m_session.reset();
    m_results.reset();
    m_browser.reset();
}

void TestSearchSession::RunToEnd() {
    QSignalSpy finished(m_session.get(), &SearchSession::finished);
    // The spy is created after Start and catches finished when it is emitted later from the event
    // loop, waiting at most 20 s.
    QVERIFY(finished.wait(20000));
    QCOMPARE(m_session->CurrentTask(), int(SearchSession::NoTask));
}

void TestSearchSession::pagesPerSearchThenMore() {
    QSignalSpy more(m_session.get(), &SearchSession::moreEnabled);
    QSignalSpy submitted(m_session.get(), &SearchSession::formSubmitted);
    QSignalSpy status(m_session.get(), &SearchSession::statusChanged);
    // The last field is a page count: three pages give 3 × kRowsPerPage rows. The form is
    // submitted once, and the status goes from the import text to empty.
    m_session->Start({StartUrl(), "练习曲", FileType::Mp3, 3});
    RunToEnd();
    QCOMPARE(m_results->rowCount(), 3 * DemoSite::kRowsPerPage);
    QCOMPARE(submitted.count(), 1);
    QCOMPARE(status.first().first().toString(), QString("导入搜索结果......"));
    QCOMPARE(status.last().first().toString(), QString());
    QCOMPARE(more.last().first().toBool(), true);
    QCOMPARE(m_results->Text(0, ResultListModel::TitleColumn), QString("练习曲01"));

    // 60 études with two mirrors each: six pages, so "more" reads the last three.
    m_session->More();
    RunToEnd();
    // More reads the remaining three pages, then disables itself. A further More adds no rows.
    QCOMPARE(m_results->rowCount(), 6 * DemoSite::kRowsPerPage);
    QCOMPARE(more.last().first().toBool(), false);
    m_session->More();
    RunToEnd();
    QCOMPARE(m_results->rowCount(), 6 * DemoSite::kRowsPerPage);
}

void TestSearchSession::mirrorsAreRowsOfTheirOwn() {
    m_session->Start({StartUrl(), "月光小夜曲", FileType::Mp3, 1});
    RunToEnd();
    // Three mirrors of the song and its live version.
    QCOMPARE(m_results->rowCount(), 4);
    QCOMPARE(m_results->Text(0, ResultListModel::ArtistColumn),
             m_results->Text(2, ResultListModel::ArtistColumn));
    QCOMPARE(m_results->Text(0, ResultListModel::SizeColumn),
             m_results->Text(2, ResultListModel::SizeColumn));
    QVERIFY(m_results->Text(0, ResultListModel::AddressColumn) !=
            m_results->Text(1, ResultListModel::AddressColumn));
    QVERIFY(m_results->Text(0, ResultListModel::AddressColumn).startsWith(m_engine.Base()));
    // Each mirror keeps its own speed: 10 for the first row and 8 for the second.
    QCOMPARE(m_results->Job(0)->nSpeedLevel, 10);
    QCOMPARE(m_results->Job(1)->nSpeedLevel, 8);
}

void TestSearchSession::rowWithoutAuditionEndsThePage() {
    m_session->Start({StartUrl(), "无名氏", FileType::AllMusic, 1});
    RunToEnd();
    // Only the row before the one without an audition link is kept.
    QCOMPARE(m_results->rowCount(), 1);
    QCOMPARE(m_results->Text(0, ResultListModel::TitleColumn), QString("无名的歌"));
}

void TestSearchSession::noNetwork() {
    // A stale row exists beforehand. The failed search clears it and emits noConnection exactly
    // once.
    m_results->AppendResult({"old", "", "", "", "", "", 1});
    QSignalSpy noConnection(m_session.get(), &SearchSession::noConnection);
    m_session->Start({QString("http://127.0.0.1:%1/m?tn=baidump3title").arg(UnusedLoopbackPort()),
                      "x", FileType::Mp3, 2});
    RunToEnd();
    QCOMPARE(noConnection.count(), 1);
    QCOMPARE(m_results->rowCount(), 0);
}

void TestSearchSession::lyricsReadOnePagePerClick() {
    QSignalSpy lyrics(m_session.get(), &SearchSession::lyricsFound);
    QSignalSpy more(m_session.get(), &SearchSession::moreEnabled);
    // A lyrics search with an empty keyword reports lyrics through lyricsFound and adds no result
    // rows.
    m_session->Start({StartUrl(), "", FileType::Lyrics, 1});
    RunToEnd();
    QCOMPARE(lyrics.count(), 1);
    QVERIFY(lyrics.last().first().toString().startsWith(
        "\r\n歌曲：月光小夜曲\r\n歌手：林晓风\r\n月光洒在小河上"));
    // The page's second song is left out.
    QVERIFY(!lyrics.last().first().toString().contains("春天的约定"));
    QCOMPARE(more.last().first().toBool(), true);
    QCOMPARE(m_results->rowCount(), 0);
    // The first page used the only page of the first "more".
    m_session->More();
    RunToEnd();
    QCOMPARE(lyrics.count(), 1);
    m_session->More();
    RunToEnd();
    QCOMPARE(lyrics.count(), 2);
    QVERIFY(lyrics.last().first().toString().contains("歌曲：海边的风"));
}

void TestSearchSession::newSearchCancelsTheRunningOne() {
    m_session->Start({StartUrl(), "练习曲", FileType::Mp3, 10});
    // The 10-page run is interrupted once its first page has arrived. The 2-page search for 春天
    // then leaves exactly its two rows, and the 100 ms wait shows that no late rows from the old
    // run arrive.
    QTRY_VERIFY_WITH_TIMEOUT(m_results->rowCount() >= DemoSite::kRowsPerPage, 20000);
    m_session->Start({StartUrl(), "春天", FileType::Mp3, 2});
    RunToEnd();
    QTest::qWait(100);
    QCOMPARE(m_results->rowCount(), 2);
    QCOMPARE(m_results->Text(0, ResultListModel::TitleColumn), QString("春天的约定"));
}

void TestSearchSession::moreRightAfterStartIsIgnored() {
    // A "more" queued behind Enter arrives before the search's worker took its first step.
    Watchdog watchdog(std::chrono::seconds(60));
    QSignalSpy submitted(m_session.get(), &SearchSession::formSubmitted);
    m_session->Start({StartUrl(), "练习曲", FileType::Mp3, 1});
    // The More comes before the search's first step. It is ignored, leaving one page and one form
    // submission; the watchdog turns a hang here into a failure.
    m_session->More();
    RunToEnd();
    QCOMPARE(m_results->rowCount(), DemoSite::kRowsPerPage);
    QCOMPARE(submitted.count(), 1);
}

void TestSearchSession::repeatedStartsEndWithTheLastRequest() {
    // Each start lands on a different step of the run before it.
    QSignalSpy submitted(m_session.get(), &SearchSession::formSubmitted);
    const char* keywords[] = {"练习曲", "月光小夜曲", "无名氏"};
    // Twenty-four starts rotate through the keywords and alternate Mp3 with AllMusic. The waits
    // cycle through 0, 15, 30, 45, 60 and 75 ms, so each following start interrupts the run at a
    // different point.
    for (int i = 0; i < 24; ++i) {
        m_session->Start(
            {StartUrl(), keywords[i % 3], i % 2 == 0 ? FileType::Mp3 : FileType::AllMusic, 3});
        QTest::qWait(i % 6 * 15);
    }
    m_session->Start({StartUrl(), "春天", FileType::Mp3, 2});
    RunToEnd();
    QTest::qWait(100);
    QCOMPARE(m_results->rowCount(), 2);
    QCOMPARE(m_results->Text(0, ResultListModel::TitleColumn), QString("春天的约定"));
    // formSubmitted carries the keyword, so the last submission shows that the final request was
    // the one that ran.
    QCOMPARE(submitted.last().first().toString(), QString("春天"));
}

// Connects to chartPageLoaded for this call only. It checks that the task is already NoTask when
// the signal arrives, then reads the chart's songs with ReadChart.
QStringList TestSearchSession::LoadChart(const QString& address, int chart) {
    QStringList songs;
    bool loaded = false;
    const auto connection =
        connect(m_session.get(), &SearchSession::chartPageLoaded, this,
                [&](const std::shared_ptr<const HtmlDocument>& page) {
                    QCOMPARE(m_session->CurrentTask(), int(SearchSession::NoTask));
                    songs = ChartPageReader::ReadChart(*page, chart);
                    loaded = true;
                });
    // A refused load only warns. loaded then stays false, and the wait below fails after 20 s.
    if (!m_session->LoadChart(address))
        qWarning("chart refused");
    // QTRY macros return from the enclosing function on failure. Wrapping the macro in a void
    // lambda lets it be used inside this function, which returns a value.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(loaded, 20000); }();
    // Disconnecting stops later chart loads in the same test from writing into songs and loaded
    // after this function has returned.
    disconnect(connection);
    return songs;
}

void TestSearchSession::chartPagesOfTheDemoEngine_data() {
    QTest::addColumn<int>("chart");
    QTest::addColumn<QString>("first");
    const auto& songs = DemoCatalogue::Songs();
    // The demo's chart n starts at song 3n.
    QTest::newRow("links") << 1 << " " + songs[3].title + " " + songs[3].artist;
    QTest::newRow("cells") << 2 << songs[6].title + " " + songs[6].artist;
    // Chart 11 starts at song 33, which is 3 × 11.
    QTest::newRow("cells, address without fragment")
        << 11 << songs[33].title + " " + songs[33].artist;
}

void TestSearchSession::chartPagesOfTheDemoEngine() {
    QFETCH(int, chart);
    QFETCH(QString, first);
    const QStringList songs = LoadChart(ChartList::ChartAddress(m_engine.Base(), chart), chart);
    QCOMPARE(songs.size(), 10);
    QCOMPARE(songs.first(), first);
}

void TestSearchSession::chartWaitsForTheBrowser() {
    QSignalSpy charts(m_session.get(), &SearchSession::chartPageLoaded);
    m_session->Start({StartUrl(), "春天", FileType::Mp3, 1});
    // A chart is refused while a search runs and accepted once the search ends. A second chart is
    // refused while the first loads, and a More in that time leaves the task as ChartPageLoading
    // and adds no rows.
    QVERIFY(!m_session->LoadChart(ChartList::ChartAddress(m_engine.Base(), 2)));
    RunToEnd();
    QCOMPARE(m_results->rowCount(), 2);
    QVERIFY(m_session->LoadChart(ChartList::ChartAddress(m_engine.Base(), 2)));
    // A second chart, or "more", waits for the first.
    QVERIFY(!m_session->LoadChart(ChartList::ChartAddress(m_engine.Base(), 3)));
    m_session->More();
    QCOMPARE(m_session->CurrentTask(), int(SearchSession::ChartPageLoading));
    QTRY_COMPARE_WITH_TIMEOUT(charts.count(), 1, 20000);
    QTest::qWait(50);
    QCOMPARE(charts.count(), 1);
    QCOMPARE(m_session->CurrentTask(), int(SearchSession::NoTask));
    QCOMPARE(m_results->rowCount(), 2);
}

void TestSearchSession::unreachableChartFreesTheTask() {
    const QString address =
        ChartList::ChartAddress(QString("http://127.0.0.1:%1").arg(UnusedLoopbackPort()), 2);
    // An unreachable chart gives an empty song list. Because the task is freed, the same address
    // is accepted again.
    QCOMPARE(LoadChart(address, 2), QStringList{});
    QVERIFY(m_session->LoadChart(address));
}

void TestSearchSession::songFromAChartFindsItself() {
    // A chart song is "title singer"; the demo engine finds it as a search would.
    const QStringList songs = LoadChart(ChartList::ChartAddress(m_engine.Base(), 1), 1);
    QVERIFY(!songs.isEmpty());
    m_session->Start({StartUrl(), songs.first(), FileType::AllMusic, 1});
    RunToEnd();
    QVERIFY(m_results->rowCount() > 0);
    // Chart 1's first song is catalogue song 3, and searching its title-and-singer text finds that
    // song first.
    QCOMPARE(m_results->Text(0, ResultListModel::TitleColumn), DemoCatalogue::Songs()[3].title);
}

QTEST_GUILESS_MAIN(TestSearchSession)
#include "tst_searchsession.moc"
