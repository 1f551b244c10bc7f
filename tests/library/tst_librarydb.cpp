#include "CLibraryDb.h"
#include "CodePage.h"
#include "LibraryFixture.h"
#include "LibrarySql.h"
#include "LikeMatcher.h"
#include "LocalPath.h"
#include "LocalSearch.h"

#include <QRandomGenerator>
#include <QTest>

#include <sqlite3.h>

namespace {
// The local search as a plain SQL statement: what the search function must answer.
constexpr char kJoinedLike[] = "SELECT * FROM FileInfo WHERE "
                               "chTitle||chArtist||chAlbum||chYear||chGenre||chPath "
                               "LIKE '%' || ? || '%' OR chPath LIKE '%' || ? || '%'";

// Pieces that SQLite's LIKE reads in unusual ways: GBK bytes, cut UTF-8
// sequences, stray continuation bytes, U+FFFF, wildcards, letter case.
const QByteArray kPieces[] = {"a",
                              "B",
                              "ab",
                              "%",
                              "_",
                              "\\",
                              "\xD4\xC2",
                              "\xB9\xE2",
                              "\xE6\x9C\x88",
                              "\xE5\x85\x89",
                              "\xE4\xB8",
                              "\x80",
                              "\xC2\x80",
                              "\xC2\xB0",
                              "\xB0",
                              "\xEF\xBF\xBF",
                              "\xEF\xBF\xBD",
                              "\xC3\x80",
                              "\xF0\x9F\x8E\xB5",
                              "\xF8\x88\x80\x80\x80",
                              "\xC0\xAF",
                              "Z",
                              "z"};

QByteArray RandomBytes(QRandomGenerator& random, int pieces) {
    QByteArray bytes;
    for (int i = 0; i < pieces; ++i)
        bytes += kPieces[random.bounded(int(std::size(kPieces)))];
    return bytes;
}

} // namespace

class TestLibraryDb : public QObject {
    Q_OBJECT
private slots:
    void rowsRoundTripByPosition();
    void missingDatabaseFailsQuietly();
    void writeRemoveAndUnknownId();
    void treeTextRowIsCreatedOnceThenRewritten();
    void localSearch_data();
    void localSearch();
    void searchFunctionAnswersAsJoinedLike_data();
    void searchFunctionAnswersAsJoinedLike();
    void likeMatcherAnswersAsSqlite();
    void overlongKeywordFailsLikeLike();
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

void TestLibraryDb::searchFunctionAnswersAsJoinedLike_data() {
    QTest::addColumn<QString>("keyword");
    for (const char* keyword :
         {"Song",   "gAn",    "/jazz/", "Don't", "Lo%ng", "o_e", "_",  "",
          "zzz",    "月光",   "光",     "°",     "°C",    "ÀB",  "àb", "MIXED",
          "\u0080", "\uFFFD", "\uFFFF", "ĸabc",  "null",  "月"})
        QTest::newRow(keyword) << QString::fromUtf8(keyword);
}

void TestLibraryDb::searchFunctionAnswersAsJoinedLike() {
    QFETCH(QString, keyword);
    LibraryFixture library;
    library.AddRow(0, 0, "Love Song", "Anna", "/pop/love.mp3");
    library.AddRow(1, 12, "Don't Stop", "Bob", "/jazz/stop.mp3");
    library.AddRow(2, 14, "月光", "林", "/jazz/moon.mp3");
    // 月光 as GBK bytes, which SQLite reads as U+FFFD and stray bytes.
    library.AddRow(3, 14, "Old", "", LocalPath::fromBytes("/old/\xD4\xC2\xB9\xE2.mp3"));
    library.AddRow(4, 14, "100°C", "MiXeD",
                   LocalPath::fromBytes("/x/\xE4\xB8"
                                        "abc.mp3"));
    library.AddRow(5, 14, "ÀB \uFFFF", "", "/u/\u0080.mp3");
    library.AddRow(6, 14, "no artist", "", "/null/月光.mp3");
    const QVariantList params = {keyword, LocalPath::fromBytes(CodePage::fromUnicode(keyword))};
    QCOMPARE(library.Ids(LibrarySql::kSearch, params), library.Ids(kJoinedLike, params));
}

void TestLibraryDb::likeMatcherAnswersAsSqlite() {
    QRandomGenerator random(1207);
    for (int round = 0; round < 20000; ++round) {
        const QByteArray keyword = RandomBytes(random, random.bounded(1, 4));
        const QByteArray text = RandomBytes(random, random.bounded(0, 12));
        LikeMatcher matcher(keyword.toStdString());
        const bool sqlite =
            sqlite3_strlike(("%" + keyword + "%").constData(), text.constData(), 0) == 0;
        if (matcher.Matches(text.toStdString()) != sqlite)
            QFAIL(qPrintable(QStringLiteral("keyword %1, text %2: SQLite says %3")
                                 .arg(keyword.toHex(' '), text.toHex(' '))
                                 .arg(sqlite)));
    }
}

void TestLibraryDb::overlongKeywordFailsLikeLike() {
    LibraryFixture library;
    library.AddRow(0, 0, "Love Song");
    const QString keyword(50000, 'a');
    CLibraryDb db;
    QVERIFY(!db.OpenQuery(library.Path(), kJoinedLike, {keyword, keyword}));
    QVERIFY(!db.OpenQuery(library.Path(), LibrarySql::kSearch, {keyword, keyword}));
    QVERIFY(db.OpenQuery(library.Path(), LibrarySql::kSearch, {"Song", "Song"}));
    QCOMPARE(db.RowCount(), 1);
}

QTEST_GUILESS_MAIN(TestLibraryDb)
#include "tst_librarydb.moc"
