/*
 * Checks ResultListModel's row bookkeeping in both its result (false) and download (true) modes,
 * the sort direction shared through g_bSortToggle, and byte-width cutting of record text. It also
 * checks how DownloadJob splits a file into segments and when it reports a progress change.
 * Result() builds a row with fixed artist, album, size and type, and an address derived from the
 * title. No window is created.
 */
#include "CodePage.h"
#include "DownloadJob.h"
#include "ResultListModel.h"
#include "SortToggle.h"

#include <QAbstractItemModelTester>
#include <QTest>

class TestResultListModel : public QObject {
    Q_OBJECT
private slots:
    void rowsOwnRecords();
    void sortingSharesOneDirection();
    void textsAreCutToTheRecordWidth();
    void splitSegments_data();
    void splitSegments();
    void progressRepaintsOnlyOnChange();

private:
    static SearchPageReader::ResultRow Result(const QString& title, int speed) {
        return {title, "歌手", "专辑", "1 M", "mp3", "http://127.0.0.1/" + title, speed};
    }
};

void TestResultListModel::rowsOwnRecords() {
    ResultListModel results(false);
    QAbstractItemModelTester tester(&results);
    results.AppendResult(Result("a", 5));
    results.AppendResult(Result("b", 10));
    QCOMPARE(results.rowCount(), 2);
    // Ids follow append order, so the second row has id 1. Speed 10 shows as 100 percent and speed
    // 5 as 50 on PercentRole.
    QCOMPARE(results.Job(1)->nId, 1);
    QCOMPARE(results.Job(1)->nDisplayPercent, 100);
    QCOMPARE(results.Job(0)->nState, int(DownloadJob::Stopped));
    QCOMPARE(
        results.data(results.index(0, ResultListModel::BarColumn), ResultListModel::PercentRole),
        QVariant(50));
    QCOMPARE(results.Text(1, ResultListModel::AddressColumn), QString("http://127.0.0.1/b"));
    // Column 6's header names the speed column in result mode and the progress column in download
    // mode.
    QCOMPARE(results.headerData(6, Qt::Horizontal, Qt::DisplayRole), QVariant("连通速度"));
    // After row 0 is deleted, the record with id 1 is found at row 0, so lookup by id follows the
    // rows as they move.
    QCOMPARE(results.FindRowByRecord(results.Job(1)), 1);
    results.DeleteRow(0);
    QCOMPARE(results.FindRowById(1), 0);

    ResultListModel downloads(true);
    QAbstractItemModelTester downloadTester(&downloads);
    // Inserting twice at the front puts the newer record, id 1, at row 0. Ids follow insertion
    // order, not position.
    downloads.InsertRow(0, 0);
    downloads.InsertRow(0, 0);
    QCOMPARE(downloads.Job(0)->nId, 1);
    QCOMPARE(downloads.Job(1)->nId, 0);
    QCOMPARE(downloads.headerData(6, Qt::Horizontal, Qt::DisplayRole), QVariant("下载进度"));
    downloads.DeleteAllRows();
    QCOMPARE(downloads.rowCount(), 0);
}

void TestResultListModel::sortingSharesOneDirection() {
    ResultListModel results(false);
    QAbstractItemModelTester tester(&results);
    results.AppendResult(Result("b", 3));
    results.AppendResult(Result("c", 10));
    results.AppendResult(Result("a", 7));
    g_bSortToggle = true;
    // A persistent index on row 0 (b, speed 3) moves to row 2 after the speed sort, so sorting
    // updates persistent indexes.
    const QPersistentModelIndex slow(results.index(0, 1));
    const auto titles = [&] {
        QStringList list;
        for (int row = 0; row < results.rowCount(); ++row)
            list << results.Text(row, ResultListModel::TitleColumn);
        return list;
    };
    // Each sort flips the shared flag. From true the sequence runs false, true, false, and the
    // address sort brings it back to true, whatever the column.
    results.SortByColumn(ResultListModel::BarColumn);
    QCOMPARE(titles(), QStringList({"c", "a", "b"}));
    QCOMPARE(slow.row(), 2);
    QVERIFY(!g_bSortToggle);
    results.SortByColumn(ResultListModel::TitleColumn);
    QCOMPARE(titles(), QStringList({"c", "b", "a"}));
    results.SortByColumn(ResultListModel::TitleColumn);
    QCOMPARE(titles(), QStringList({"a", "b", "c"}));
    results.SortByColumn(ResultListModel::AddressColumn);
    QCOMPARE(titles(), QStringList({"a", "b", "c"}));
    QVERIFY(g_bSortToggle);
}

void TestResultListModel::textsAreCutToTheRecordWidth() {
    ResultListModel results(false);
    const QString longTitle = "a" + QString(250, QChar(0x4E2D)); // 1 + 500 bytes
    results.AppendResult(Result(longTitle, 1));
    // Text still gives the whole title, while the stored strTitle is cut to 399 bytes: 1 byte plus
    // 199 two-byte characters.
    QCOMPARE(results.Text(0, ResultListModel::TitleColumn), longTitle);
    const QString cut = results.Job(0)->strTitle;
    QCOMPARE(CodePage::byteLength(cut), 399);
    QVERIFY(longTitle.startsWith(cut));
    const QString even = QString(250, QChar(0x4E2D));
    results.AppendResult(Result(even, 1));
    // 250 two-byte characters are cut to 398 bytes rather than 399, so a character is never split.
    QCOMPARE(CodePage::byteLength(results.Job(1)->strTitle), 398);
}

void TestResultListModel::splitSegments_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QList<qint64>>("bounds");
    // Four segments of total/4 each, with the remainder going to the last. For a total of 10 that
    // is 2, 2, 2 and 4. Each segment's end equals the next segment's start.
    QTest::newRow("remainder to the last") << qint64(10) << QList<qint64>{0, 2, 2, 4, 4, 6, 6, 10};
    QTest::newRow("even") << qint64(8) << QList<qint64>{0, 2, 2, 4, 4, 6, 6, 8};
    // A total of 3 leaves the first three segments empty at 0, and the last covers all of 0 to 3.
    QTest::newRow("smaller than the count") << qint64(3) << QList<qint64>{0, 0, 0, 0, 0, 0, 0, 3};
    // Bounds above 2^31 check that the split is done in 64-bit arithmetic.
    QTest::newRow("beyond 2 GiB") << qint64(5000000003)
                                  << QList<qint64>{0,          1250000000, 1250000000, 2500000000,
                                                   2500000000, 3750000000, 3750000000, 5000000003};
}

void TestResultListModel::splitSegments() {
    QFETCH(qint64, total);
    QFETCH(QList<qint64>, bounds);
    DownloadJob job;
    job.nTotalSize = total;
    job.strActualUrl = "http://127.0.0.1/x.mp3";
    // Marking segment 1 as taken checks that SplitSegments resets taken on every segment and gives
    // each one the job's actual URL.
    job.segments[1].taken = 1;
    job.SplitSegments();
    QList<qint64> actual;
    for (int i = 0; i < job.nSegmentCount; ++i) {
        actual << job.segments[i].start << job.segments[i].end;
        QCOMPARE(job.segments[i].taken, 0);
        QCOMPARE(job.segments[i].url, job.strActualUrl);
    }
    QCOMPARE(actual, bounds);
}

void TestResultListModel::progressRepaintsOnlyOnChange() {
    DownloadJob job;
    job.nTotalSize = 1000;
    job.nDownloaded = 5;
    // Out of 1000, 5 bytes is still 0 percent, equal to the starting nLastPercent, so nothing
    // changes. 10 bytes reaches 1 percent and reports a change. 19 bytes still truncates to 1, so
    // no change is reported.
    QVERIFY(!job.UpdateProgress());
    job.nDownloaded = 10;
    QVERIFY(job.UpdateProgress());
    QCOMPARE(job.nLastPercent, 1);
    job.nDownloaded = 19;
    QVERIFY(!job.UpdateProgress());
    // 7999999999 of 8000000000 truncates to 99 rather than rounding to 100. This also needs 64-bit
    // arithmetic.
    job.nTotalSize = 8000000000;
    job.nDownloaded = 7999999999;
    QVERIFY(job.UpdateProgress());
    QCOMPARE(job.nLastPercent, 99);
}

QTEST_GUILESS_MAIN(TestResultListModel)
#include "tst_resultlistmodel.moc"
