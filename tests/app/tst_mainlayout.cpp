/*
 * Checks the main window's geometry in two ways. MainLayout::compute turns a client size and a
 * split point into sixteen rectangles, and initialSplit picks the starting split from the client
 * size alone. MainSplitters keeps the split point as state: reset seeds it from a client rect, and
 * setExtents bounds it. The tests move it only through a hover, beginDrag, dragTo, endDrag
 * sequence that starts on a bar found by barAt. Every splitter test uses a 756 by 500 client.
 */
#include "MainLayout.h"
#include "MainSplitters.h"

#include <QTest>

class TestMainLayout : public QObject {
    Q_OBJECT
private slots:
    void layoutTable_data();
    void layoutTable();
    void initialSplit_data();
    void initialSplit();
    void splitterDrag_data();
    void splitterDrag();
    void dragNeedsABar();
};

// In the template row the vertical bar covers the 6 pixels from x 178, and the lists run from x
// 184 to 659. The upper list ends at the split y of 300 and the lower one at 424. The player is
// the bottom 64 rows, starting at 500 - 64 = 436, and the button column sits at 756 - 87 = 669.
// The other rows keep these offsets against their own width and height.
void TestMainLayout::layoutTable_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("split");
    QTest::addColumn<QList<QRect>>("expected");
    // player, keyword box, tab, vertical bar, upper list, horizontal bar, lower list,
    // web view, check box 1040, status line, 1009, 1057, 1016, 1022, 1015, 1021
    QTest::newRow("template size")
        << QSize(756, 500) << QPoint(178, 300)
        << QList<QRect>{
               {1, 436, 754, 64},   {5, 30, 654, 178},  {5, 81, 173, 343},    {178, 81, 6, 343},
               {184, 81, 475, 219}, {188, 300, 471, 6}, {184, 306, 475, 118}, {184, 81, 475, 343},
               {544, 58, 115, 15},  {509, 14, 150, 15}, {669, 28, 77, 26},    {669, 81, 77, 26},
               {669, 225, 77, 26},  {669, 305, 77, 26}, {669, 362, 77, 26},   {669, 398, 77, 26}};
    QTest::newRow("larger") << QSize(1000, 700) << QPoint(232, 420)
                            << QList<QRect>{
                                   {1, 636, 998, 64},    {5, 30, 898, 178},   {5, 81, 227, 543},
                                   {232, 81, 6, 543},    {238, 81, 665, 339}, {242, 420, 661, 6},
                                   {238, 426, 665, 198}, {238, 81, 665, 543}, {788, 58, 115, 15},
                                   {753, 14, 150, 15},   {913, 28, 77, 26},   {913, 81, 77, 26},
                                   {913, 225, 77, 26},   {913, 305, 77, 26},  {913, 562, 77, 26},
                                   {913, 598, 77, 26}};
    // The split sits near the top-left corner to show that the lists and bars follow the split
    // rather than the client size: the upper list shrinks to 200 - 81 = 119 rows.
    QTest::newRow("dragged bars") << QSize(800, 600) << QPoint(100, 200)
                                  << QList<QRect>{{1, 536, 798, 64},    {5, 30, 698, 178},
                                                  {5, 81, 95, 443},     {100, 81, 6, 443},
                                                  {106, 81, 597, 119},  {110, 200, 593, 6},
                                                  {106, 206, 597, 318}, {106, 81, 597, 443},
                                                  {588, 58, 115, 15},   {553, 14, 150, 15},
                                                  {713, 28, 77, 26},    {713, 81, 77, 26},
                                                  {713, 225, 77, 26},   {713, 305, 77, 26},
                                                  {713, 462, 77, 26},   {713, 498, 77, 26}};
}

void TestMainLayout::layoutTable() {
    QFETCH(QSize, client);
    QFETCH(QPoint, split);
    QFETCH(QList<QRect>, expected);
    // The client origin is (0, 0), so the expected rectangles need no offset.
    const MainLayout l = MainLayout::compute(
        MainLayout::Client::fromRect(QRect(QPoint(0, 0), client)), split.x(), split.y());
    // These are gathered in the same order as the comment above the data rows, so a QCOMPARE
    // failure points at the mismatching rectangle by its index.
    const QList<QRect> actual{l.player,         l.keywordBox,    l.tab,          l.verticalBar,
                              l.upperList,      l.horizontalBar, l.lowerList,    l.webView,
                              l.editInfoCheck,  l.statusLine,    l.searchButton, l.moreButton,
                              l.settingsButton, l.stopButton,    l.aboutButton,  l.exitButton};
    QCOMPARE(actual, expected);
}

void TestMainLayout::initialSplit_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("template") << QSize(756, 500) << QPoint(178, 300);
    // An odd height of 701 must give the same y of 420 that the larger layout row passes for a
    // 700-high client.
    QTest::newRow("integer division") << QSize(1000, 701) << QPoint(232, 420);
}

void TestMainLayout::initialSplit() {
    QFETCH(QSize, client);
    QFETCH(QPoint, expected);
    QCOMPARE(MainLayout::initialSplit(MainLayout::Client::fromRect(QRect(QPoint(0, 0), client))),
             expected);
}

void TestMainLayout::splitterDrag_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<QPoint>("expectedSplit");
    // Template size: bars at x 178 and y 300, work area bottom 424, lists' right 659.
    QTest::newRow("vertical follows the mouse")
        << QPoint(180, 200) << QList<QPoint>{{200, 200}, {260, 10}} << QPoint(258, 300);
    // Pressing at x 180 grabs the bar 2 pixels right of its left edge, and the drag keeps that
    // offset, so the limit applies to the pointer. A pointer at 19 is held at 20, which puts the
    // bar at 18, and passing through 5 and -40 first leaves no trace.
    QTest::newRow("vertical stops at x 20")
        << QPoint(180, 200) << QList<QPoint>{{5, 200}, {-40, 200}, {19, 200}} << QPoint(18, 300);
    // When the pointer goes far to the right, the bar stops at 647, which is 12 pixels short of
    // the lists' right edge at 659.
    QTest::newRow("vertical stops before the lists' right edge")
        << QPoint(180, 200) << QList<QPoint>{{900, 200}} << QPoint(647, 300);
    // The press at y 302 is 2 pixels below the bar's top, so a pointer held at 110 puts the bar at
    // 108.
    QTest::newRow("horizontal stops at y 110")
        << QPoint(400, 302) << QList<QPoint>{{400, 50}} << QPoint(178, 108);
    // The pointer is held at 424 - 40 = 384, which with the 2-pixel offset gives a bar at 382.
    QTest::newRow("horizontal stops 40 above the work area's bottom")
        << QPoint(400, 302) << QList<QPoint>{{400, 1000}} << QPoint(178, 382);
    // After a clamp at the top, moving back to 150 places the bar at 148, so the grab offset
    // survives the clamp.
    QTest::newRow("back from a clamp")
        << QPoint(400, 302) << QList<QPoint>{{400, 20}, {400, 150}} << QPoint(178, 148);
}

void TestMainLayout::splitterDrag() {
    QFETCH(QPoint, press);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QPoint, expectedSplit);
    MainSplitters splitters;
    // reset seeds the split at (178, 300), the same point initialSplit gives for this client.
    splitters.reset(QRect(0, 0, 756, 500));
    // These bounds come from the template layout: the lists' top at 81, the work area's bottom at
    // 424 and the lists' right edge at 659.
    splitters.setExtents(81, 424, 659);
    splitters.hover(press);
    QVERIFY(splitters.beginDrag(press));
    for (const QPoint& pos : moves)
        splitters.dragTo(pos);
    // endDrag returns true here because a drag is open, and false at the end once that drag has
    // been closed.
    QVERIFY(splitters.endDrag());
    QCOMPARE(QPoint(splitters.splitX(), splitters.splitY()), expectedSplit);
    // The horizontal bar starts 4 pixels right of the vertical one and keeps its right end.
    QCOMPARE(splitters.horizontalBar().left(), splitters.splitX() + 10);
    // The right end stays at the 659 given to setExtents, whichever bar was dragged.
    QCOMPARE(splitters.horizontalBar().left() + splitters.horizontalBar().width(), 659);
    QVERIFY(!splitters.endDrag());
}

// barAt finds the vertical bar from x 178 to 183 and the horizontal one from y 300 to 305. Pixel
// 184 is already outside, and nothing above the lists' top at 81 counts.
void TestMainLayout::dragNeedsABar() {
    MainSplitters splitters;
    splitters.reset(QRect(0, 0, 756, 500));
    splitters.setExtents(81, 424, 659);
    QCOMPARE(splitters.barAt(QPoint(181, 100)), MainSplitters::Vertical);
    QCOMPARE(splitters.barAt(QPoint(300, 305)), MainSplitters::Horizontal);
    QCOMPARE(splitters.barAt(QPoint(184, 100)), MainSplitters::None);
    QCOMPARE(splitters.barAt(QPoint(181, 60)), MainSplitters::None);
    // A press away from both bars starts no drag, and a later dragTo is ignored, leaving the split
    // where reset put it.
    splitters.hover(QPoint(400, 100));
    QVERIFY(!splitters.beginDrag(QPoint(400, 100)));
    splitters.dragTo(QPoint(10, 10));
    QCOMPARE(splitters.splitX(), 178);
}

QTEST_GUILESS_MAIN(TestMainLayout)
#include "tst_mainlayout.moc"
