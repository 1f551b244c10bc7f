/*
 * Tests CMusicListCtrl and its delegate: how the progress bar's width is split, which context menu
 * commands are enabled for a given selection and job state, sorting by header clicks through the
 * global g_bSortToggle, and the green pixels painted for the speed bar. Fill appends one result
 * row per speed, titled t0, t1 and so on. Select replaces the selection with whole rows. Enabled
 * reads back a menu as a map from command id to enabled state.
 */
#include "CMusicListCtrl.h"
#include "CMusicListDelegate.h"
#include "ResourceIds.h"
#include "SortToggle.h"

#include <QHeaderView>
#include <QMenu>
#include <QTest>

class TestMusicListCtrl : public QObject {
    Q_OBJECT
private slots:
    void barSplit_data();
    void barSplit();
    void resultMenuFollowsTheSelection();
    void downloadMenuFollowsJobStates();
    void headerClicksSortWithTheSharedDirection();
    void barIsDrawnFromThePercent();

private:
    // Each action's objectName holds its numeric command id. A name that is not a number becomes
    // 0, and a repeated id keeps the last action's state.
    static QMap<int, bool> Enabled(QMenu* menu) {
        QMap<int, bool> states;
        for (QAction* action : menu->actions())
            states.insert(action->objectName().toInt(), action->isEnabled());
        return states;
    }
    static void Fill(CMusicListCtrl& list, const QList<int>& speeds) {
        int n = 0;
        for (const int speed : speeds)
            list.Model().AppendResult(
                {QString("t%1").arg(n++), "a", "", "1 M", "mp3", "http://127.0.0.1/x", speed});
    }
    static void Select(CMusicListCtrl& list, const QList<int>& rows) {
        list.clearSelection();
        for (const int row : rows)
            list.selectionModel()->select(list.model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

void TestMusicListCtrl::barSplit_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("filled");
    QTest::addColumn<int>("empty");
    // With width 55 at 50 percent, each part gets 27, one pixel short of the width. At 100 percent
    // the filled part takes all 55. At 0 percent the empty part gets 54. A width of 0 gives
    // nothing at all.
    QTest::newRow("half") << 55 << 50 << 27 << 27;
    QTest::newRow("full") << 55 << 100 << 55 << 0;
    QTest::newRow("none") << 55 << 0 << 0 << 54;
    QTest::newRow("no room") << 0 << 50 << 0 << 0;
}

void TestMusicListCtrl::barSplit() {
    QFETCH(int, width);
    QFETCH(int, percent);
    QFETCH(int, filled);
    QFETCH(int, empty);
    const auto split = CMusicListDelegate::SplitBar(width, percent);
    QCOMPARE(split.filled, filled);
    QCOMPARE(split.empty, empty);
}

void TestMusicListCtrl::resultMenuFollowsTheSelection() {
    // The false flag gives the result-list command set; the downloads test passes true.
    CMusicListCtrl list(1011, false, nullptr);
    std::unique_ptr<QMenu> empty(list.BuildContextMenu());
    // With no rows, every command is disabled, including select all.
    QCOMPARE(Enabled(empty.get()), (QMap<int, bool>{{Res::ID_DOWNLOAD_RESULTS, false},
                                                    {Res::ID_AUDITION, false},
                                                    {Res::ID_SELECT_ALL_RESULTS, false},
                                                    {Res::ID_COPY_RESULT_URLS, false},
                                                    {Res::ID_EXPORT_RESULTS, false}}));
    Fill(list, {1, 2, 3});
    Select(list, {0, 2});
    std::unique_ptr<QMenu> two(list.BuildContextMenu());
    // With two rows selected, everything except audition is enabled. Audition turns on with
    // exactly one row, as checked just below.
    QCOMPARE(Enabled(two.get()), (QMap<int, bool>{{Res::ID_DOWNLOAD_RESULTS, true},
                                                  {Res::ID_AUDITION, false},
                                                  {Res::ID_SELECT_ALL_RESULTS, true},
                                                  {Res::ID_COPY_RESULT_URLS, true},
                                                  {Res::ID_EXPORT_RESULTS, true}}));
    Select(list, {1});
    std::unique_ptr<QMenu> one(list.BuildContextMenu());
    QVERIFY(Enabled(one.get()).value(Res::ID_AUDITION));
    QList<int> commands;
    connect(&list, &CMusicListCtrl::command, [&](int id) { commands << id; });
    // Action 3 is copy URLs. Triggering it emits command with that id and nothing else.
    one->actions().at(3)->trigger();
    QCOMPARE(commands, QList<int>{Res::ID_COPY_RESULT_URLS});
}

void TestMusicListCtrl::downloadMenuFollowsJobStates() {
    CMusicListCtrl list(1012, true, nullptr);
    // Two rows are appended, row 0 Downloading and row 1 Completed, by setting nState on the
    // records that InsertRow creates.
    for (const int state : {DownloadJob::Downloading, DownloadJob::Completed})
        list.Model().Job(list.Model().InsertRow(list.Model().rowCount(), 0))->nState = state;
    Select(list, {0});
    // A downloading row alone can only be stopped; restart, open folder and delete stay disabled.
    std::unique_ptr<QMenu> downloading(list.BuildContextMenu());
    const QMap<int, bool> a = Enabled(downloading.get());
    QVERIFY(!a.value(Res::ID_RESTART_DOWNLOADS));
    QVERIFY(a.value(Res::ID_STOP_DOWNLOADS));
    QVERIFY(!a.value(Res::ID_OPEN_DOWNLOAD_FOLDER));
    QVERIFY(!a.value(Res::ID_DELETE_DOWNLOADS));
    Select(list, {0, 1});
    // Adding the completed row enables open folder, move, delete and select all, while audition
    // stays off with two rows.
    std::unique_ptr<QMenu> both(list.BuildContextMenu());
    const QMap<int, bool> b = Enabled(both.get());
    QVERIFY(b.value(Res::ID_OPEN_DOWNLOAD_FOLDER));
    QVERIFY(b.value(Res::ID_MOVE_DOWNLOADS_TO));
    QVERIFY(b.value(Res::ID_DELETE_DOWNLOADS));
    QVERIFY(!b.value(Res::ID_AUDITION));
    QVERIFY(b.value(Res::ID_SELECT_ALL_DOWNLOADS));
}

void TestMusicListCtrl::headerClicksSortWithTheSharedDirection() {
    CMusicListCtrl list(1011, false, nullptr);
    list.resize(600, 300);
    list.show();
    Fill(list, {3, 10, 7});
    // With the flag true, a click on the bar column puts the fastest row (t1, speed 10) first and
    // t0 (speed 3) last. The next click on the title column then leaves t2 first and t0 last.
    g_bSortToggle = true;
    QHeaderView* header = list.header();
    const auto click = [&](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    click(ResultListModel::BarColumn);
    QCOMPARE(list.Model().Job(0)->nSpeedLevel, 10);
    QCOMPARE(list.Model().Job(2)->nSpeedLevel, 3);
    click(ResultListModel::TitleColumn);
    QCOMPARE(list.Model().Text(0, ResultListModel::TitleColumn), QString("t2"));
    QCOMPARE(list.Model().Text(2, ResultListModel::TitleColumn), QString("t0"));
}

void TestMusicListCtrl::barIsDrawnFromThePercent() {
    CMusicListCtrl list(1011, false, nullptr);
    list.resize(600, 200);
    Fill(list, {5, 10, 1});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Grabs the viewport's painting so that the bar's colours can be sampled without a delegate
    // hook.
    const QImage image = list.viewport()->grab().toImage();
    const auto greenPixels = [&](int row) {
        const QRect cell = list.visualRect(list.model()->index(row, ResultListModel::BarColumn));
        int count = 0;
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor color = image.pixelColor(x, cell.center().y());
            // A pixel counts as green only when green beats both red and blue by more than 40,
            // sampled along the cell's middle row.
            count += color.green() > color.red() + 40 && color.green() > color.blue() + 40;
        }
        return count;
    };
    // The bar is drawn 5 pixels narrower than the column. Speeds 5, 10 and 1 give 50, 100 and 10
    // percent: for a 105-pixel column the cell is 100 pixels, giving 50, 100 and 10 green pixels.
    const int cellWidth = list.columnWidth(ResultListModel::BarColumn) - 5;
    QCOMPARE(greenPixels(0), cellWidth * 50 / 100);
    QCOMPARE(greenPixels(1), cellWidth);
    QCOMPARE(greenPixels(2), cellWidth * 10 / 100);
}

QTEST_MAIN(TestMusicListCtrl)
#include "tst_musiclistctrl.moc"
