/*
 * Checks how song names are read from chart pages, and how the chart tree decides what opening a
 * node does. Each page is built from a body fragment by Page, which parses it with a fixed address
 * so that relative links resolve. The parsed page is then passed to ChartPageReader's link walk,
 * its cell walk, or ReadChart, which picks a walk by chart number. ChartAddress and OpenAction
 * from ChartList are checked against tables of inputs. No widgets are used, so QTEST_GUILESS_MAIN
 * runs the tests without a GUI application.
 */
#include "ChartList.h"
#include "ChartPageReader.h"
#include "HtmlDocument.h"

#include <QTest>

using namespace ChartList;

class TestChartPageReader : public QObject {
    Q_OBJECT
private slots:
    void linkWalk_data();
    void linkWalk();
    void cellWalk_data();
    void cellWalk();
    void chartOneIsReadByItsLinks();
    void chartAddress_data();
    void chartAddress();
    void openAction_data();
    void openAction();

private:
    // Wraps body in a full document with a fixed page address, against which relative hrefs
    // resolve, and GB18030 as the text encoding.
    static std::shared_ptr<HtmlDocument> Page(const QString& body) {
        return HtmlDocument::Parse("<html><body>" + body + "</body></html>",
                                   QUrl("http://127.0.0.1/list/bangping.html?id=1"), "GB18030");
    }
    // Builds a song link; the default href is of the form the link walk counts as a song.
    static QString Link(const QString& text, const QString& href = "/m?ct=134217728&word=x") {
        return QString("<a href=\"%1\">%2</a>").arg(href, text);
    }
    // The link that closes the songs gathered since the previous one.
    static QString Review() { return Link("百度点评", "/review?id=1"); }
};

// Each song link's text is appended after a space, and a review link turns the text gathered so
// far into one entry: A, B, review gives " A B", then C, review gives " C".
void TestChartPageReader::linkWalk_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("songs");
    QTest::newRow("two songs") << Link("A") + Link("B") + Review() + Link("C") + Review()
                               << QStringList{" A B", " C"};
    QTest::newRow("in a table, links of other kinds ignored")
        << "<table><tr><td>1.</td><td>" + Link("A") + " " + Link("更多", "/list/more.html") +
               "</td><td>" + Review() + "</td></tr></table>"
        << QStringList{" A"};
    // The relative href resolves against the page address, and the text of nested tags is
    // flattened with its spaces kept.
    QTest::newRow("relative link and nested markup")
        << Link("<b>Song</b> <i>(Live)</i>", "?ct=134217728&word=y") + Review()
        << QStringList{" Song (Live)"};
    QTest::newRow("review without a song first adds nothing")
        << Review() + Link("A") + Review() << QStringList{" A"};
    // B has no review after it, so it is dropped.
    QTest::newRow("songs after the last review are not closed")
        << Link("A") + Review() + Link("B") << QStringList{" A"};
    // The review's text alone, without a link, is not taken as a review.
    QTest::newRow("no links") << "<p>百度点评</p>" << QStringList{};
}

void TestChartPageReader::linkWalk() {
    QFETCH(QString, body);
    QFETCH(QStringList, songs);
    QCOMPARE(ChartPageReader::LinkWalk(*Page(body)), songs);
}

// A cell holding a position such as "1." makes the next cell's text a song; brackets and the
// full-width dash become single spaces, so "Song (Live)－Singer" reads as "Song Live Singer".
void TestChartPageReader::cellWalk_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("songs");
    QTest::newRow("position then song") << "<table><tr><td>1.</td><td>Song (Live)－Singer</td></tr>"
                                           "<tr><td>2.</td><td>Other</td></tr></table>"
                                        << QStringList{"Song Live Singer", "Other"};
    // Header cells are skipped, cells after the song cell are ignored, and link and bold markup
    // inside the song cell is reduced to its text.
    QTest::newRow("header row and extra cells")
        << "<table><tr><th>排名</th><th>歌曲</th><th>试听</th></tr>"
           "<tr><td>1.</td><td>甲－乙</td><td><a href=x>试听</a></td></tr>"
           "<tr><td>2.</td><td><a href=y><b>丙</b></a></td><td>试听</td></tr></table>"
        << QStringList{"甲 乙", "丙"};
    QTest::newRow("inside a layout table")
        << "<table><tr><td>排行榜</td><td><table><tr><th>排名</th><th>歌曲</th></tr>"
           "<tr><td>1.</td><td>Song</td></tr></table></td></tr></table>"
        << QStringList{"Song"};
    QTest::newRow("no table") << "<div>1.</div><div>Song</div>" << QStringList{};
    // A position with no cell after it gives nothing.
    QTest::newRow("position in the last cell")
        << "<table><tr><td>Song</td><td>1.</td></tr></table>" << QStringList{};
    // A blank cell after "1." gives no entry, and the walk carries on to "2." and its song.
    QTest::newRow("empty cell after a position")
        << "<table><tr><td>1.</td><td> </td><td>2.</td><td>Song</td></tr></table>"
        << QStringList{"Song"};
}

void TestChartPageReader::cellWalk() {
    QFETCH(QString, body);
    QFETCH(QStringList, songs);
    QCOMPARE(ChartPageReader::CellWalk(*Page(body)), songs);
}

// The same page gives " A" through kLinkChart, read by its links, and "A" through chart 2, which
// reads the cell after "1.".
void TestChartPageReader::chartOneIsReadByItsLinks() {
    const auto page = Page("<table><tr><td>1.</td><td>" + Link("A") + "</td><td>" + Review() +
                           "</td></tr></table>");
    QCOMPARE(ChartPageReader::ReadChart(*page, kLinkChart), QStringList{" A"});
    QCOMPARE(ChartPageReader::ReadChart(*page, 2), QStringList{"A"});
}

// The site's trailing slash is not doubled; chart 12's address ends in a fragment; kRingPage and 0
// have no address and give an empty string.
void TestChartPageReader::chartAddress_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<int>("chart");
    QTest::addColumn<QString>("address");
    QTest::newRow("first") << "http://127.0.0.1:8080" << 1
                           << "http://127.0.0.1:8080/list/bangping.html?id=1";
    QTest::newRow("fragment kept, site's slash once")
        << "http://127.0.0.1/" << 12 << "http://127.0.0.1/list/top200.htm#top3";
    QTest::newRow("ring-tone page is no chart") << "http://127.0.0.1" << kRingPage << "";
    QTest::newRow("zero") << "http://127.0.0.1" << 0 << "";
}

void TestChartPageReader::chartAddress() {
    QFETCH(QString, site);
    QFETCH(int, chart);
    QFETCH(QString, address);
    QCOMPARE(ChartAddress(site, chart), address);
}

// A chart loads only when it has no songs yet and no search is running, and chart 13 does nothing.
// A song starts a search only when no task is running. A web page opens only for kRingPage, a
// notice link numbered kFirstNoticeLink + 1 opens, and the root or the unknown image does nothing.
void TestChartPageReader::openAction_data() {
    QTest::addColumn<int>("image");
    QTest::addColumn<int>("data");
    QTest::addColumn<bool>("hasChildren");
    QTest::addColumn<bool>("taskRunning");
    QTest::addColumn<Action>("action");
    QTest::newRow("chart") << int(ChartImage) << 5 << false << false << Action::LoadChart;
    QTest::newRow("chart with songs") << int(ChartImage) << 5 << true << false << Action::None;
    QTest::newRow("chart while a search runs")
        << int(ChartImage) << 5 << false << true << Action::None;
    QTest::newRow("chart of an unknown number")
        << int(ChartImage) << 13 << false << false << Action::None;
    QTest::newRow("root") << int(RootImage) << 0 << true << false << Action::None;
    QTest::newRow("ring-tone page")
        << int(WebPageImage) << kRingPage << false << false << Action::OpenRingPage;
    QTest::newRow("web page of another number")
        << int(WebPageImage) << 14 << false << false << Action::None;
    QTest::newRow("song") << int(SongImage) << 0 << false << false << Action::SearchSong;
    QTest::newRow("song while a search runs")
        << int(SongImage) << 0 << false << true << Action::None;
    QTest::newRow("notice link") << int(NoticeLinkImage) << kFirstNoticeLink + 1 << false << false
                                 << Action::OpenNoticeLink;
    QTest::newRow("unknown image") << 9 << 1 << false << false << Action::None;
}

void TestChartPageReader::openAction() {
    QFETCH(int, image);
    QFETCH(int, data);
    QFETCH(bool, hasChildren);
    QFETCH(bool, taskRunning);
    QFETCH(Action, action);
    QCOMPARE(OpenAction(image, data, hasChildren, taskRunning), action);
}

QTEST_GUILESS_MAIN(TestChartPageReader)
#include "tst_chartpagereader.moc"
