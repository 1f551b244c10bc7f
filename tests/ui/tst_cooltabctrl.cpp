/*
 * Drives CCoolTabCtrl as a Qt Test suite: each test gets a fresh owner window with a 200 x 450 tab
 * control holding two pages. The tests check where the tab strip sits along the bottom edge, how
 * the page area is inset inside it, which clicks switch pages and emit activePageChanged, and how
 * ShortenTitle cuts titles to a width. init builds and shows everything and cleanup destroys the
 * owner, so no state passes from one test to the next.
 */
#include "CCoolTabCtrl.h"

#include <QSignalSpy>
#include <QTest>

class TestCoolTabCtrl : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tabsAndPagesAreLaidOut();
    void narrowStripSharesEqually();
    void clicksChangePagesOnlyOnOtherTabs();
    void shortenTitle_data();
    void shortenTitle();

private:
    std::unique_ptr<QWidget> m_owner;
    CCoolTabCtrl* m_tab = nullptr;
    QWidget* m_pages[2] = {};
};

void TestCoolTabCtrl::init() {
    m_owner = std::make_unique<QWidget>();
    m_owner->resize(400, 500);
    m_tab = new CCoolTabCtrl(m_owner.get(), 125);
    m_tab->setGeometry(20, 50, 200, 450);
    for (QWidget*& page : m_pages)
        page = new QWidget;
    // Only the first page gets icon 143; the layout test expects its tab to add 27 pixels to the
    // text width against 9 for the icon-less second.
    m_tab->AddPage(m_pages[0], "搜索音乐", 143);
    m_tab->AddPage(m_pages[1], "本地音乐", 0);
    // No page is active until Refresh lays the control out; tabsAndPagesAreLaidOut then finds page
    // 0 active.
    QCOMPARE(m_tab->GetActivePage(), -1);
    m_tab->Refresh();
    m_owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_owner.get()));
}

void TestCoolTabCtrl::cleanup() {
    m_owner.reset();
}

void TestCoolTabCtrl::tabsAndPagesAreLaidOut() {
    const QFontMetrics metrics = m_tab->fontMetrics();
    const int first = metrics.horizontalAdvance("搜索音乐") + 27; // with an icon
    const int second = metrics.horizontalAdvance("本地音乐") + 9; // without
    // Tabs sit 23 pixels above the bottom, are 22 high and start 6 in; each is one pixel narrower
    // than its slot, so the second begins at 6 plus the full first width.
    QCOMPARE(m_tab->Page(0).rcTab, QRect(6, 450 - 23, first - 1, 22));
    QCOMPARE(m_tab->Page(1).rcTab, QRect(6 + first, 450 - 23, second - 1, 22));
    for (QWidget* page : m_pages)
        QCOMPARE(page->geometry(), QRect(4, 4, 200 - 8, 450 - 29));
    QCOMPARE(m_tab->GetActivePage(), 0);
    QVERIFY(m_pages[0]->isVisible());
    QVERIFY(!m_pages[1]->isVisible());

    // Resizing alone must lay out pages and tabs again, with no Refresh call.
    m_tab->resize(260, 300);
    for (QWidget* page : m_pages)
        QCOMPARE(page->geometry(), QRect(4, 4, 260 - 8, 300 - 29));
    QCOMPARE(m_tab->Page(0).rcTab.top(), 300 - 23);
}

void TestCoolTabCtrl::narrowStripSharesEqually() {
    m_tab->resize(100, 200);
    // 88 pixels of strip (100 minus 6 on each side) give each tab 44: tab 0 covers x 6 to 49 and
    // tab 1 starts at 51 after a one-pixel gap.
    const int share = (100 - 12) / 2;
    QCOMPARE(m_tab->Page(0).rcTab, QRect(6, 200 - 23, share, 22));
    QCOMPARE(m_tab->Page(1).rcTab, QRect(6 + share + 1, 200 - 23, share, 22));
    QVERIFY(!m_tab->Page(0).rcTab.intersects(m_tab->Page(1).rcTab));
}

void TestCoolTabCtrl::clicksChangePagesOnlyOnOtherTabs() {
    QSignalSpy changed(m_tab, &CCoolTabCtrl::activePageChanged);
    QTest::mouseClick(m_tab, Qt::LeftButton, {}, m_tab->Page(0).rcTab.center());
    QCOMPARE(changed.count(), 0);
    // A point right of the last tab near the bottom edge, then one inside the page area; neither
    // lies on a tab.
    QTest::mouseClick(m_tab, Qt::LeftButton, {}, QPoint(m_tab->width() - 8, m_tab->height() - 10));
    QTest::mouseClick(m_tab, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_tab->GetActivePage(), 0);

    QTest::mouseClick(m_tab, Qt::LeftButton, {}, m_tab->Page(1).rcTab.center());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    QVERIFY(!m_pages[0]->isVisible());
    QVERIFY(m_pages[1]->isVisible());

    // An out-of-range index is ignored: the active page stays 1 and no signal fires.
    m_tab->SetActivePage(7);
    QCOMPARE(m_tab->GetActivePage(), 1);
    QCOMPARE(changed.count(), 1);
}

void TestCoolTabCtrl::shortenTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fitsIn"); // the content area is as wide as this text
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits") << "搜索音乐"
                          << "搜索音乐"
                          << "搜索音乐";
    // Dropping one character is not enough, since the dots need room too, so two go.
    QTest::newRow("one character too many") << "搜索音乐"
                                            << "搜索音"
                                            << "搜索...";
    QTest::newRow("two bytes at a time") << "abcdef"
                                         << "abcd"
                                         << "ab...";
    QTest::newRow("at most ten cuts") << "abcdefghijklmnopqrstuvwxyz"
                                      << ""
                                      << "abcd...";
    // Even though "a" alone fits, the test expects only the dots here, with no part of a character
    // left behind.
    QTest::newRow("never half a character") << "a搜索"
                                            << "a"
                                            << "...";
}

void TestCoolTabCtrl::shortenTitle() {
    QFETCH(QString, title);
    QFETCH(QString, fitsIn);
    QFETCH(QString, expected);
    const QFontMetrics metrics = m_tab->fontMetrics();
    QCOMPARE(CCoolTabCtrl::ShortenTitle(title, metrics.horizontalAdvance(fitsIn), metrics),
             expected);
}

QTEST_MAIN(TestCoolTabCtrl)
#include "tst_cooltabctrl.moc"
