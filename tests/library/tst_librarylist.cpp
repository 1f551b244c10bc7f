/*
 * Tests the library list model against a temporary library. It covers how durations and sizes are
 * shown as text, and cell edits that write to both the database and the media file's tags. It also
 * covers link operations: cut and paste between topics, moves, deletes and sorting. Each test
 * builds a List, which binds the model to the fixture's database, shows one topic by class id and
 * reads ids off the visible rows. Showing a topic again re-runs its query, so it proves a change
 * was stored and not only displayed.
 */
#include "LibraryFixture.h"
#include "LibraryListModel.h"
#include "LibrarySql.h"
#include "MediaItem.h"

#include <QAbstractItemModelTester>
#include <QTest>

class TestLibraryList : public QObject {
    Q_OBJECT
private slots:
    void durationText_data();
    void durationText();
    void sizeText_data();
    void sizeText();
    void editCuts();
    void unchangedEditWritesNothing();
    void editNeedsTheSwitch();
    void cutAndPasteBetweenTopics();
    void pasteIntoOwnTopicStops();
    void moveLinks();
    void deleteLinksKeepsFiles();
    void sortKeepsSelections();

private:
    // Member order matters: library is built before the model that takes its path, and tester,
    // built from &model, is destroyed before the model it watches; any breach of the model
    // contract it finds fails the test.
    struct List {
        LibraryFixture library;
        LibraryListModel model;
        QAbstractItemModelTester tester{&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest};
        List() { model.SetDatabasePath(library.Path()); }
        void showTopic(int classId) { model.ShowQuery(LibrarySql::kTopicInOrder, {classId}); }
        QList<int> shownIds() const {
            QList<int> ids;
            for (int row = 0; row < model.rowCount(); ++row)
                ids.append(model.Record(row).id);
            return ids;
        }
    };
};

// Expected texts show hours, minutes and seconds with two digits each: 3725 s is 1 h 2 min 5 s,
// while 360061 s is 100 h 1 min 1 s and shows its hours as 00, so only the last two hour digits
// appear.
void TestLibraryList::durationText_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("245") << 245 << "00:04:05";
    QTest::newRow("3725") << 3725 << "01:02:05";
    QTest::newRow("100 hours keep two digits") << 360000 + 61 << "00:01:01";
}

void TestLibraryList::durationText() {
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(LibraryListModel::DurationText(seconds), text);
}

// Every row fits bytes / 1024 rounded down plus one, grouped with commas: 0 gives 1, 1048576 gives
// 1024 + 1 = 1,025, 998*1024+5 gives 999, and 2000000000 gives 1953125 + 1 = 1,953,126.
void TestLibraryList::sizeText_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty file") << 0 << "1 KB";
    QTest::newRow("1 MiB") << 1048576 << "1,025 KB";
    QTest::newRow("k is 1000") << 999 * 1024 << "1,000 KB";
    QTest::newRow("999") << 998 * 1024 + 5 << "999 KB";
    QTest::newRow("millions") << 2000000000 << "1,953,126 KB";
}

void TestLibraryList::sizeText() {
    QFETCH(int, bytes);
    QFETCH(QString, text);
    QCOMPARE(LibraryListModel::SizeText(bytes), text);
}

void TestLibraryList::editCuts() {
    List list;
    const QString file = list.library.Folder() + "/song.mp3";
    QVERIFY(QFile::copy(MELODEX_SAMPLES_DIR "/etude.mp3", file));
    // Gives the owner write access so the edits can rewrite the tags of the copied file.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    list.library.AddRow(0, 11, "old", "artist", file);
    list.showTopic(11);
    list.model.SetEditEnabled(true);

    const QString title = QStringLiteral("一二三四五六七八九十abcdefghijklmnopqrst"); // 40 bytes
    const QString year = QStringLiteral("1998年到2003年之间的录音x");                 // 25 bytes
    QVERIFY(list.model.setData(list.model.index(0, ColTitle), title));
    // Writing "2003" before the long year checks that the later edit wins in both the database and
    // the tag.
    QVERIFY(list.model.setData(list.model.index(0, ColYear), "2003"));
    QVERIFY(list.model.setData(list.model.index(0, ColYear), year));
    QCOMPARE(list.model.index(0, ColTitle).data().toString(), title);
    QCOMPARE(list.model.index(0, ColYear).data().toString(), year);

    // Reading back shows the title column keeps all 40 bytes but the year column only 20 of 25;
    // the title tag keeps 30 bytes, the ten CJK characters plus ten letters.
    CLibraryDb db;
    QVERIFY(db.OpenQuery(list.library.Path(), LibrarySql::kById, {0}) && db.NextRow());
    QCOMPARE(db.m_row.chTitle, title);
    QCOMPARE(db.m_row.chYear, QStringLiteral("1998年到2003年之间的")); // 20 bytes
    const MediaItem media = MediaItem::NewMedia(file);
    QCOMPARE(media.GetItemInfo("Title"), QStringLiteral("一二三四五六七八九十abcdefghij"));
    // The year's first four bytes, "1998", are what the tag keeps.
    QCOMPARE(media.GetItemInfo("WM/Year"), "1998");
}

// Moving the editor commits the cells it passes: an unchanged text writes nothing.
void TestLibraryList::unchangedEditWritesNothing() {
    List list;
    list.library.AddRow(0, 11, "old");
    list.showTopic(11);
    list.model.SetEditEnabled(true);
    {
        // A second handle changes the stored title behind the model, which still shows "old"; the
        // block ends this handle before the edit.
        CLibraryDb db;
        QVERIFY(db.OpenQuery(list.library.Path(), LibrarySql::kById, {0}) && db.NextRow());
        db.m_row.chTitle = "written elsewhere";
        db.WriteRow();
    }
    // setData still reports success, yet the stored title stays as the other handle left it.
    QVERIFY(list.model.setData(list.model.index(0, ColTitle), "old"));
    CLibraryDb db;
    QVERIFY(db.OpenQuery(list.library.Path(), LibrarySql::kById, {0}) && db.NextRow());
    QCOMPARE(db.m_row.chTitle, QString("written elsewhere"));
}

void TestLibraryList::editNeedsTheSwitch() {
    List list;
    list.library.AddRow(0, 11, "t");
    list.showTopic(11);
    QVERIFY(!(list.model.flags(list.model.index(0, ColTitle)) & Qt::ItemIsEditable));
    list.model.SetEditEnabled(true);
    QVERIFY(list.model.flags(list.model.index(0, ColTitle)) & Qt::ItemIsEditable);
    QVERIFY(!(list.model.flags(list.model.index(0, ColPath)) & Qt::ItemIsEditable));
    QVERIFY(!list.model.setData(list.model.index(0, ColPath), "/x"));
}

void TestLibraryList::cutAndPasteBetweenTopics() {
    List list;
    for (int id : {0, 1, 2, 3})
        list.library.AddRow(id, 11, QString::number(id));
    list.library.AddRow(4, 12, "b");
    list.showTopic(11);
    list.model.CutLinks({0, 2, 3});
    QVERIFY(list.model.CutPending());
    list.showTopic(12);
    // PasteLinks returns 0 and clears the pending cut; the shown list gets 0, 2, 3 appended after
    // 4, while the re-run topic query returns them before 4.
    QCOMPARE(list.model.PasteLinks(12), 0);
    QVERIFY(!list.model.CutPending());
    QCOMPARE(list.shownIds(), (QList<int>{4, 0, 2, 3}));
    list.showTopic(11);
    QCOMPARE(list.shownIds(), (QList<int>{1}));
    list.showTopic(12);
    QCOMPARE(list.shownIds(), (QList<int>{0, 2, 3, 4}));
}

void TestLibraryList::pasteIntoOwnTopicStops() {
    List list;
    for (int id : {0, 1})
        list.library.AddRow(id, 11, QString::number(id));
    list.showTopic(11);
    list.model.CutLinks({0, 1});
    // Pasting into the topic the links were cut from returns -1 and leaves the order unchanged.
    QCOMPARE(list.model.PasteLinks(11), -1);
    QCOMPARE(list.shownIds(), (QList<int>{0, 1}));
}

void TestLibraryList::moveLinks() {
    List list;
    for (int id : {5, 6, 7, 8})
        list.library.AddRow(id, 11, QString::number(id));
    list.showTopic(11);
    // Moves past either end return -1; a move that succeeds returns the row the link lands on.
    QCOMPARE(list.model.MoveLink(0, -1), -1);
    QCOMPARE(list.model.MoveLink(3, +1), -1);
    QCOMPARE(list.model.MoveLinkToTop(3), 0);
    QCOMPARE(list.shownIds(), (QList<int>{8, 5, 6, 7}));
    list.showTopic(11);
    QCOMPARE(list.shownIds(), (QList<int>{8, 5, 6, 7}));
    // In 8, 5, 6, 7 row 2 holds 6, which trades places with 5 and lands on row 1; the next call
    // moves 5, now on row 2, below 7 to row 3.
    QCOMPARE(list.model.MoveLink(2, -1), 1);
    QCOMPARE(list.shownIds(), (QList<int>{8, 6, 5, 7}));
    QCOMPARE(list.model.MoveLink(2, +1), 3);
    QCOMPARE(list.shownIds(), (QList<int>{8, 6, 7, 5}));
    list.showTopic(11);
    QCOMPARE(list.shownIds(), (QList<int>{8, 6, 7, 5}));
}

void TestLibraryList::deleteLinksKeepsFiles() {
    List list;
    const QString file = list.library.Folder() + "/a.mp3";
    QFile(file).open(QIODevice::WriteOnly);
    for (int id : {0, 1, 2})
        list.library.AddRow(id, 11, QString::number(id), {}, id == 1 ? file : QString());
    list.showTopic(11);
    // Deleting links removes their library rows but leaves the linked file on disk.
    QCOMPARE(list.model.DeleteLinks({1, 2}), 0);
    QCOMPARE(list.shownIds(), (QList<int>{0}));
    QCOMPARE(list.library.Ids(nullptr), (QList<int>{0}));
    QVERIFY(QFile::exists(file));
    QCOMPARE(list.model.DeleteLinks({0}), -1);
}

void TestLibraryList::sortKeepsSelections() {
    List list;
    list.library.AddRow(0, 11, "b");
    list.library.AddRow(1, 11, "c");
    list.library.AddRow(2, 11, "a");
    list.showTopic(11);
    // A persistent index on "c" at row 1 follows it to row 2 when titles sort to a, b, c, which is
    // ids 2, 0, 1.
    const QPersistentModelIndex c = list.model.index(1, ColTitle);
    list.model.sort(ColTitle, Qt::AscendingOrder);
    QCOMPARE(list.shownIds(), (QList<int>{2, 0, 1}));
    QCOMPARE(c.row(), 2);
    // After a size sort the path cell of row 0 still matches that row's record, so shown cells
    // move with their records.
    list.model.sort(ColSize, Qt::DescendingOrder);
    QCOMPARE(list.model.rowCount(), 3);
    QCOMPARE(list.model.index(0, ColPath).data().toString(), list.model.Record(0).path);
}

QTEST_GUILESS_MAIN(TestLibraryList)
#include "tst_librarylist.moc"
