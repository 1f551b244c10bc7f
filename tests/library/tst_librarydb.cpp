#include "CLibraryDb.h"
#include "LibraryFixture.h"
#include "LibrarySql.h"
#include "LocalSearch.h"

#include <QTest>

class TestLibraryDb : public QObject {
    Q_OBJECT
private slots:
    void rowsRoundTripByPosition();
    void missingDatabaseFailsQuietly();
    void writeRemoveAndUnknownId();
    void treeTextRowIsCreatedOnceThenRewritten();
    void localSearch_data();
    void localSearch();
};

void TestLibraryDb::rowsRoundTripByPosition() {
    LibraryFixture library;
    CLibraryDb db;
    QVERIFY(db.OpenQuery(library.Path(), nullptr));
    QVERIFY(!db.LastRow());
    db.m_row = {7,   11,     3,      "mp3", "标题", "歌手",    "专辑",
                245, "2001", "流行", 128,   4000,   "/m/a.mp3"};
    QVERIFY(db.AddRow());
    db.CloseQuery();

    QVERIFY(db.OpenQuery(library.Path(), LibrarySql::kById, {7}));
    QVERIFY(db.NextRow());
    const FileInfoRow& row = db.m_row;
    QCOMPARE(row.nClassId, 11);
    QCOMPARE(row.nIndex, 3);
    QCOMPARE(row.chExt, "mp3");
    QCOMPARE(row.chTitle, "标题");
    QCOMPARE(row.chAlbum, "专辑");
    QCOMPARE(row.TimeLength, 245);
    QCOMPARE(row.chYear, "2001");
    QCOMPARE(row.chGenre, "流行");
    QCOMPARE(row.nBitRate, 128);
    QCOMPARE(row.nDataSize, 4000);
    QCOMPARE(row.chPath, "/m/a.mp3");
    QVERIFY(!db.NextRow());
}

void TestLibraryDb::missingDatabaseFailsQuietly() {
    QTemporaryDir dir;
    CLibraryDb db;
    QVERIFY(!db.OpenQuery(dir.filePath("none.fif"), nullptr));
    QVERIFY(!QFile::exists(dir.filePath("none.fif")));
    QByteArray text;
    QCOMPARE(CLibraryDb::LoadTreeText(dir.filePath("none.fif"), text),
             CLibraryDb::TreeOutcome::NotAvailable);
    QVERIFY(!CLibraryDb::SaveTreeText(dir.filePath("none.fif"), "x"));
}

void TestLibraryDb::writeRemoveAndUnknownId() {
    LibraryFixture library;
    for (int id : {0, 1, 2})
        library.AddRow(id, 5, QStringLiteral("t%1").arg(id));
    CLibraryDb db;
    QVERIFY(db.OpenQuery(library.Path(), LibrarySql::kById, {99}));
    QVERIFY(!db.NextRow());
    QVERIFY(!db.WriteRow());
    QVERIFY(!db.RemoveRow());

    QVERIFY(db.OpenQuery(library.Path(), LibrarySql::kByTwoIds, {0, 2}));
    QCOMPARE(db.RowCount(), 2);
    QVERIFY(db.NextRow());
    // A year longer than its column is cut to 50 bytes, never splitting a character.
    db.m_row.chYear = QString(30, QChar(0x5E74));
    QVERIFY(db.WriteRow());
    QVERIFY(db.NextRow());
    QVERIFY(db.RemoveRow());
    db.CloseQuery();
    QCOMPARE(library.Ids(nullptr), (QList<int>{0, 1}));
    QVERIFY(db.OpenQuery(library.Path(), LibrarySql::kById, {0}) && db.NextRow());
    QCOMPARE(db.m_row.chYear, QString(25, QChar(0x5E74)));
}

void TestLibraryDb::treeTextRowIsCreatedOnceThenRewritten() {
    LibraryFixture library;
    QByteArray text;
    QCOMPARE(CLibraryDb::LoadTreeText(library.Path(), text), CLibraryDb::TreeOutcome::NoRow);
    QVERIFY(CLibraryDb::SaveTreeText(library.Path(), "(a\r\n)\r\n"));
    QVERIFY(CLibraryDb::SaveTreeText(library.Path(), QByteArray("(\xb1\xbe\r\n)\r\n")));
    QCOMPARE(CLibraryDb::LoadTreeText(library.Path(), text), CLibraryDb::TreeOutcome::Text);
    QCOMPARE(text, QByteArray("(\xb1\xbe\r\n)\r\n"));
    CLibraryDb db;
    QVERIFY(db.OpenQuery(library.Path(), nullptr));
    db.CloseQuery();
}

void TestLibraryDb::localSearch_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("title") << "Song" << QList<int>{0};
    QTest::newRow("across title and artist, any case") << "gAn" << QList<int>{0};
    QTest::newRow("folder of the path") << "/jazz/" << QList<int>{1, 2};
    QTest::newRow("apostrophe matches") << "Don't" << QList<int>{1};
    QTest::newRow("percent stays a wildcard") << "Lo%ng" << QList<int>{0};
    QTest::newRow("Chinese") << "月光" << QList<int>{2};
    QTest::newRow("nothing") << "zzz" << QList<int>{};
}

void TestLibraryDb::localSearch() {
    QFETCH(QString, keyword);
    QFETCH(QList<int>, ids);
    LibraryFixture library;
    library.AddRow(0, 0, "Love Song", "Anna", "/pop/love.mp3");
    library.AddRow(1, 12, "Don't Stop", "Bob", "/jazz/stop.mp3");
    library.AddRow(2, 14, "月光", "林", "/jazz/moon.mp3");
    QList<int> found;
    for (const FileInfoRow& row : LocalSearch::Find(library.Path(), keyword))
        found.append(row.nId);
    std::sort(found.begin(), found.end());
    QCOMPARE(found, ids);
}

QTEST_GUILESS_MAIN(TestLibraryDb)
#include "tst_librarydb.moc"
