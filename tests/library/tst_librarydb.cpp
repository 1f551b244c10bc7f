/*
 * Tests the library database layer: rows written and read through CLibraryDb, the tree text stored
 * in the same file, and the local search, which must return exactly the rows, in the same order,
 * that a plain joined SQLite LIKE returns. Most tests start from a fresh copy of the template
 * through LibraryFixture and add rows through the program. Others create or change files with raw
 * SQLite connections that lack the program's search function, checking that the FileInfoSearch
 * table follows their changes, is built once, and waits out locks. LikeMatcher is compared with
 * sqlite3_strlike on random byte strings and on rows around eight-byte block edges.
 */
#include "CLibraryDb.h"
#include "CodePage.h"
#include "FailedBuilds.h"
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

// Joins the given number of randomly chosen pieces, so cut sequences can meet their neighbours and
// form new byte patterns; with pieces 0 the result is empty.
QByteArray RandomBytes(QRandomGenerator& random, int pieces) {
    QByteArray bytes;
    for (int i = 0; i < pieces; ++i)
        bytes += kPieces[random.bounded(int(std::size(kPieces)))];
    return bytes;
}

// One value for each of the two placeholders in kJoinedLike and kSearch: the keyword itself, and
// the keyword run through CodePage::fromUnicode and LocalPath::fromBytes for the second chPath
// LIKE.
QVariantList SearchParams(const QString& keyword) {
    return {keyword, LocalPath::fromBytes(CodePage::fromUnicode(keyword))};
}

// Keeps the order Find returns, so comparing with QueryIds also checks that the rows come in the
// same order.
QList<int> FoundIds(const QString& path, const QString& keyword) {
    QList<int> ids;
    for (const FileInfoRow& row : LocalSearch::Find(path, keyword))
        ids.append(row.nId);
    return ids;
}

// Another program's connection: plain SQLite, without this program's function.
bool RunForeign(const QString& path, const QByteArray& sql) {
    // Opened with SQLITE_OPEN_CREATE, so a missing file is created; foreignFileAnswersAsLike
    // builds its files this way. sqlite3_exec runs every statement in sql and stops at the first
    // error.
    sqlite3* db = nullptr;
    const bool opened =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    const bool done =
        opened && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed even when opening failed, because SQLite may still hand back a handle; closing a null
    // handle does nothing.
    sqlite3_close(db);
    return done;
}

// The one number a query answers, or -1.
int Count(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    int count = -1;
    // Any failed step leaves count at -1: the file will not open, the statement will not prepare
    // (for example a missing table), or no row comes back.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// Deleter for Connection, so the handle and every lock it holds are released when the Connection
// leaves scope.
struct ConnectionClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionClose>;

// Another program's connection left open after sql, holding its locks.
Connection HoldForeign(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    Connection connection(db);
    // On failure the function returns null; the local Connection still closes the handle, so no
    // lock is left behind.
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    return connection;
}

// The retry interval for one test, back to the program's own afterwards.
class RetryInterval {
public:
    // The interval is set on the shared FailedBuilds instance, so it lasts beyond this object's
    // scope until the destructor resets it.
    explicit RetryInterval(std::chrono::milliseconds interval) {
        FailedBuilds::Instance().SetRetryInterval(interval);
    }
    ~RetryInterval() {
        // Puts back the default, so a test that sets 0 does not change how later tests retry.
        FailedBuilds::Instance().SetRetryInterval(FailedBuilds::kDefaultRetryInterval);
    }
    // Not copyable, so the default is restored only once.
    RetryInterval(const RetryInterval&) = delete;
    RetryInterval& operator=(const RetryInterval&) = delete;
};

bool HasSearchTable(const QString& path) {
    // A count of 0 still means the table exists; only -1 shows that the statement could not be
    // prepared.
    return Count(path, "SELECT count(*) FROM FileInfoSearch") >= 0;
}

// The local search, by both of its statements, finds what the joined LIKE finds.
void CompareWithJoinedLike(const QString& path) {
    // Each keyword must give the same ids in the same order through kSearch and through
    // LocalSearch::Find as through kJoinedLike; QVERIFY2 names the failing keyword.
    for (const char* text : {"Love", "jazz", "stop", "2003", "月光", "光", "o_e", "%", "zzz",
                             "\u0138a", "䉁", "䉁C", "\U0001F3B5"}) {
        const QString keyword = QString::fromUtf8(text);
        const QList<int> like = QueryIds(path, kJoinedLike, SearchParams(keyword));
        QVERIFY2(QueryIds(path, LibrarySql::kSearch, SearchParams(keyword)) == like, text);
        QVERIFY2(FoundIds(path, keyword) == like, text);
    }
}

// The columns after nId, declared with no type and ending with the closing parenthesis, so each
// schema appends them after its own nId definition and SQLite stores every value as given.
constexpr char kUntypedColumns[] =
    "nClassId, nIndex, chExt, chTitle, chArtist, chAlbum, TimeLength, chYear, chGenre, "
    "nBitRate, nDataSize, chPath)";
// BLOB paths (one with 月光 in GBK bytes, one with a cut UTF-8 sequence), a
// BLOB title, a NULL artist, numbers where texts belong; in a UTF-16 file,
// BLOBs of odd length and a surrogate pair split between genre and path.
constexpr char kForeignRows[] =
    "INSERT INTO FileInfo VALUES "
    "(0, 0, 0, 'mp3', 'Love Song', 'Anna', '', 0, 2003, '', 0, 0, CAST('/jazz/love.mp3' AS BLOB)), "
    "(1, 0, 1, 'mp3', CAST('Don''t Stop' AS BLOB), NULL, '', 0, '', '', 0, 0, '/jazz/stop.mp3'), "
    "(2, 0, 2, 'mp3', 'Old', '', '', 0, '', '', 0, 0, x'2F6F6C642FD4C2B9E22E6D7033'), "
    "(3, 0, 3, 'mp3', '月光', '林', '', 0, 2003.5, '', 0, 0, 12345), "
    "(4, 0, 4, 'mp3', '', '', '', 0, '', '', 0, 0, x'2F78E4B861'), "
    "(5, 0, 5, 'mp3', 'o', 'e', '', 0, '', '', 0, 0, '/stop/5.mp3'), "
    "(6, 0, 6, 'mp3', x'41', x'4200', x'4300', 0, '', '', 0, 0, '/6.mp3'), "
    "(7, 0, 7, 'mp3', '', '', '', 0, '', x'3CD8', 0, 0, x'B5DF')";

} // namespace

// Each test builds its own library or temporary file, so no state passes from one test to the
// next.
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
    void foreignFileAnswersAsLike_data();
    void foreignFileAnswersAsLike();
    void searchTableFollowsOtherPrograms_data();
    void searchTableFollowsOtherPrograms();
    void searchTableIsBuiltOnce();
    void searchTableWaitsForNoLock_data();
    void searchTableWaitsForNoLock();
    void likeMatcherAnswersAsSqlite();
    void likeMatcherAcrossEightByteBlocks_data();
    void likeMatcherAcrossEightByteBlocks();
    void overlongKeywordFailsLikeLike();
};

void TestLibraryDb::rowsRoundTripByPosition() {
    LibraryFixture library;
    CLibraryDb db;
    QVERIFY(db.OpenQuery(library.Path(), nullptr));
    // The fresh copy of the template must give no last row before anything is added.
    QVERIFY(!db.LastRow());
    // Filled by position in the row's field order: id 7, class 11, index 3, then the texts and
    // numbers that the checks below read back by name.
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
    // A missing file must not open and must not be created, unlike RunForeign's connections.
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
    // After the id lookup finds nothing, there is no current row, so both writing and removing
    // fail.
    QVERIFY(!db.NextRow());
    QVERIFY(!db.WriteRow());
    QVERIFY(!db.RemoveRow());

    // Rows 0 and 2: the first NextRow moves to row 0, which is rewritten; the second moves to row
    // 2, which is removed, leaving ids 0 and 1.
    QVERIFY(db.OpenQuery(library.Path(), LibrarySql::kByTwoIds, {0, 2}));
    QCOMPARE(db.RowCount(), 2);
    QVERIFY(db.NextRow());
    // A year longer than its column is cut to 50 bytes, never splitting a character.
    db.m_row.chYear = QString(30, QChar(0x5E74));
    QVERIFY(db.WriteRow());
    QVERIFY(db.NextRow());
    QVERIFY(db.RemoveRow());
    db.CloseQuery();
    // With no statement, QueryIds reads every row: here 0 and 1.
    QCOMPARE(library.Ids(nullptr), (QList<int>{0, 1}));
    QVERIFY(db.OpenQuery(library.Path(), LibrarySql::kById, {0}) && db.NextRow());
    // 30 characters come back as 25, so each counts as two bytes against the 50-byte limit.
    QCOMPARE(db.m_row.chYear, QString(25, QChar(0x5E74)));
}

void TestLibraryDb::treeTextRowIsCreatedOnceThenRewritten() {
    LibraryFixture library;
    QByteArray text;
    // Before any save, the template holds no row for the tree text.
    QCOMPARE(CLibraryDb::LoadTreeText(library.Path(), text), CLibraryDb::TreeOutcome::NoRow);
    QVERIFY(CLibraryDb::SaveTreeText(library.Path(), "(a\r\n)\r\n"));
    // The second save must rewrite the row the first one created; the load below returns the
    // non-ASCII bytes unchanged.
    QVERIFY(CLibraryDb::SaveTreeText(library.Path(), QByteArray("(\xb1\xbe\r\n)\r\n")));
    QCOMPARE(CLibraryDb::LoadTreeText(library.Path(), text), CLibraryDb::TreeOutcome::Text);
    QCOMPARE(text, QByteArray("(\xb1\xbe\r\n)\r\n"));
    CLibraryDb db;
    // The file must still open as a library once it holds the tree text row.
    QVERIFY(db.OpenQuery(library.Path(), nullptr));
    db.CloseQuery();
}

void TestLibraryDb::localSearch_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("title") << "Song" << QList<int>{0};
    // Joining title and artist gives "Love SongAnna", which holds "gAn" where the title meets the
    // artist; LIKE ignores ASCII case.
    QTest::newRow("across title and artist, any case") << "gAn" << QList<int>{0};
    QTest::newRow("folder of the path") << "/jazz/" << QList<int>{1, 2};
    QTest::newRow("apostrophe matches") << "Don't" << QList<int>{1};
    // The % inside the keyword is not escaped, so "Lo%ng" matches "Love Song".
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
    // Sorted because this test checks only which rows are found, not their order.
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
    // Both statements and Find get the same two parameters, built from the keyword in the same
    // way.
    const QVariantList params = SearchParams(keyword);
    const QList<int> like = library.Ids(kJoinedLike, params);
    QCOMPARE(library.Ids(LibrarySql::kSearch, params), like);
    QCOMPARE(FoundIds(library.Path(), keyword), like);
}

void TestLibraryDb::foreignFileAnswersAsLike_data() {
    QTest::addColumn<QByteArray>("schema");
    QTest::addColumn<bool>("searchTable");
    const QByteArray untyped = kUntypedColumns;
    QTest::newRow("untyped columns")
        << "CREATE TABLE FileInfo (nId INTEGER PRIMARY KEY, " + untyped << true;
    QTest::newRow("UTF-16 file") << "PRAGMA encoding = 'UTF-16le'; CREATE TABLE FileInfo (nId "
                                    "INTEGER PRIMARY KEY, " +
                                        untyped
                                 << true;
    QTest::newRow("UTF-16be file") << "PRAGMA encoding = 'UTF-16be'; CREATE TABLE FileInfo (nId "
                                      "INTEGER PRIMARY KEY, " +
                                          untyped
                                   << true;
    QTest::newRow("nId not the row id")
        << "CREATE TABLE FileInfo (nId INTEGER, " + untyped << false;
    // INTEGER PRIMARY KEY DESC does not make nId SQLite's row id, so no search table is expected.
    QTest::newRow("nId a key apart from the row id")
        << "CREATE TABLE FileInfo (nId INTEGER PRIMARY KEY DESC, " + untyped << false;
    QTest::newRow("without row id")
        << "CREATE TABLE FileInfo (nId INTEGER PRIMARY KEY, " + untyped + " WITHOUT ROWID" << false;
}

void TestLibraryDb::foreignFileAnswersAsLike() {
    QFETCH(QByteArray, schema);
    QFETCH(bool, searchTable);
    QTemporaryDir dir;
    const QString path = dir.filePath("FileInfo.fif");
    // Schema and rows go in through one raw connection, so the program sees the file only as
    // another program left it.
    QVERIFY(RunForeign(path, schema + "; " + kForeignRows));
    CompareWithJoinedLike(path);
    // Search results must match LIKE whether or not the table was built; this checks that it was
    // built exactly when expected.
    QCOMPARE(HasSearchTable(path), searchTable);
    // The file stays writable for a program that knows nothing of the search.
    QVERIFY(RunForeign(path, "INSERT INTO FileInfo (nId, chPath) VALUES (9, 'x'); "
                             "UPDATE FileInfo SET nId = 10 WHERE nId = 9; "
                             "DELETE FROM FileInfo WHERE nId = 10"));
}

void TestLibraryDb::searchTableFollowsOtherPrograms_data() {
    QTest::addColumn<QByteArray>("sql");
    QTest::newRow("insert") << QByteArray(
        "INSERT INTO FileInfo (nId, chTitle, chPath) VALUES (10, 'Jazz Love', '/new.mp3')");
    QTest::newRow("update texts") << QByteArray(
        "UPDATE FileInfo SET chTitle = 'Love', chPath = '/pop/1.mp3' WHERE nId = 1");
    QTest::newRow("update id") << QByteArray("UPDATE FileInfo SET nId = 20 WHERE nId = 0");
    QTest::newRow("delete") << QByteArray("DELETE FROM FileInfo WHERE nId = 2");
    QTest::newRow("delete all") << QByteArray("DELETE FROM FileInfo");
    QTest::newRow("insert or replace") << QByteArray(
        "INSERT OR REPLACE INTO FileInfo (nId, chTitle, chPath) VALUES (1, 'Love', '/r.mp3')");
    // REPLACE through another key deletes row 1 without its trigger; the
    // next row 1 comes in under OR IGNORE.
    QTest::newRow("replace through another key, then ignore")
        << QByteArray("CREATE UNIQUE INDEX ByPath ON FileInfo (chPath); "
                      "INSERT OR REPLACE INTO FileInfo (nId, chTitle, chPath) "
                      "VALUES (12, 'x', '/jazz/stop.mp3'); "
                      "INSERT OR IGNORE INTO FileInfo (nId, chTitle, chPath) "
                      "VALUES (1, 'Love', '/z.mp3')");
    QTest::newRow("table made anew") << "DROP TABLE FileInfo; CREATE TABLE FileInfo (nId INTEGER "
                                        "PRIMARY KEY, " +
                                            QByteArray(kUntypedColumns) +
                                            "; INSERT INTO FileInfo VALUES (5, 0, 0, '', "
                                            "'Stop Love', '', '', 0, '', '', 0, 0, '/jazz/5.mp3')";
}

void TestLibraryDb::searchTableFollowsOtherPrograms() {
    QFETCH(QByteArray, sql);
    LibraryFixture library;
    library.AddRow(0, 0, "Love Song", "Anna", "/pop/love.mp3");
    library.AddRow(1, 12, "Don't Stop", "Bob", "/jazz/stop.mp3");
    library.AddRow(2, 14, "月光", "林", "/jazz/moon.mp3");
    // This first search builds the search table, so the foreign SQL below changes a file that
    // already has it.
    QCOMPARE(FoundIds(library.Path(), "Love"), QList<int>{0});
    QVERIFY(HasSearchTable(library.Path()));
    // Run without the program's search function, so any sync must happen inside SQLite itself; the
    // checks after it show that the table still matches.
    QVERIFY(RunForeign(library.Path(), sql));
    CompareWithJoinedLike(library.Path());
    // Adding a row through the program after the foreign change must keep the table in step as
    // well.
    library.AddRow(30, 0, "Jazz", "", "/love/30.mp3");
    CompareWithJoinedLike(library.Path());
}

void TestLibraryDb::searchTableIsBuiltOnce() {
    LibraryFixture library;
    library.AddRow(0, 0, "Love Song");
    QCOMPARE(FoundIds(library.Path(), "Love"), QList<int>{0});
    // A row no trigger wrote: gone if a search built the table again.
    QVERIFY(RunForeign(library.Path(), "INSERT INTO FileInfoSearch VALUES (7, 'x', 'y')"));
    QCOMPARE(FoundIds(library.Path(), "Love"), QList<int>{0});
    QCOMPARE(Count(library.Path(), "SELECT count(*) FROM FileInfoSearch WHERE nId = 7"), 1);
}

void TestLibraryDb::searchTableWaitsForNoLock_data() {
    QTest::addColumn<QByteArray>("lock");
    QTest::newRow("another writer") << QByteArray("BEGIN IMMEDIATE");
    QTest::newRow("another reader") << QByteArray("BEGIN; SELECT count(*) FROM FileInfo");
}

void TestLibraryDb::searchTableWaitsForNoLock() {
    QFETCH(QByteArray, lock);
    LibraryFixture library;
    library.AddRow(0, 0, "Love Song");
    library.AddRow(1, 0, "Stop");
    {
        // The lock is held until the end of this block; the search must still answer, by LIKE,
        // while the table cannot be built.
        const Connection other = HoldForeign(library.Path(), lock.constData());
        QVERIFY(other);
        QCOMPARE(FoundIds(library.Path(), "Love"), QList<int>{0});
    }
    // Building failed under the lock and no search has run since the lock was released.
    QVERIFY(!HasSearchTable(library.Path()));
    // The failed build keeps the next searches from trying again at once.
    QCOMPARE(FoundIds(library.Path(), "Stop"), QList<int>{1});
    QVERIFY(!HasSearchTable(library.Path()));
    // Interval 0 lets the very next search try again, and this time the build succeeds; the
    // default comes back when this function returns.
    const RetryInterval retryAtOnce(std::chrono::milliseconds(0));
    QCOMPARE(FoundIds(library.Path(), "Love"), QList<int>{0});
    QVERIFY(HasSearchTable(library.Path()));
}

void TestLibraryDb::likeMatcherAnswersAsSqlite() {
    // A fixed seed makes any failure repeat. Keywords have 1 to 3 pieces and texts 0 to 11,
    // because the upper bound is excluded; the pieces include % and _, so wildcards are compared
    // too.
    QRandomGenerator random(1207);
    for (int round = 0; round < 20000; ++round) {
        const QByteArray keyword = RandomBytes(random, random.bounded(1, 4));
        const QByteArray text = RandomBytes(random, random.bounded(0, 12));
        LikeMatcher matcher(keyword.toStdString());
        // sqlite3_strlike returns 0 on a match; the keyword is wrapped in % as in the search
        // statements, with no escape character.
        const bool sqlite =
            sqlite3_strlike(("%" + keyword + "%").constData(), text.constData(), 0) == 0;
        if (matcher.Matches(text.toStdString()) != sqlite)
            QFAIL(qPrintable(QStringLiteral("keyword %1, text %2: SQLite says %3")
                                 .arg(keyword.toHex(' '), text.toHex(' '))
                                 .arg(sqlite)));
    }
}

// Texts are folded and checked eight bytes at a time: matches and near
// misses across a block's edge, bytes next to the capitals, and non-ASCII
// bytes inside a block. Each row says SQLite's answer.
void TestLibraryDb::likeMatcherAcrossEightByteBlocks_data() {
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("matches");
    // H sits at index 7 and K at 10, so the match spans the edge between the first two blocks.
    QTest::newRow("match across the first edge")
        << QByteArray("hijk") << QByteArray("abcdefgHIJKlmnopqrstuv") << true;
    // F is at index 15 and J at 19, so the match crosses the edge at 16.
    QTest::newRow("mixed case across the second edge")
        << QByteArray("fGhIj") << QByteArray("0123456789ABCDEFGHIJklmno") << true;
    // f to u cover indices 5 to 20, across all three blocks of the first 24 bytes.
    QTest::newRow("keyword over three blocks")
        << QByteArray("FgHiJkLmNoPqRsTu") << QByteArray("abcdefghijklmnopqrstuvwxyz0123456789")
        << true;
    QTest::newRow("near miss across an edge")
        << QByteArray("love") << QByteArray("aaaaaLOVaaaaaaaLOVaaaaaaLOaaaa") << false;
    // The last Z is at index 7 and the first A at 8, so "za" matches only across the edge.
    QTest::newRow("capitals either side of an edge")
        << QByteArray("za") << QByteArray("ZZZZZZZZAAAAAAAAzzzz") << true;
    // @ sits just below A; folding it as a capital would turn "A@" into "a`" and give a false
    // match.
    QTest::newRow("@ is not a capital")
        << QByteArray("a`") << QByteArray("xxxxxxxxxA@xxxxxxxxxxxxxA@") << false;
    // [ sits just above Z; folding it would turn "Z[" into "z{".
    QTest::newRow("[ is not a capital")
        << QByteArray("z{") << QByteArray("xxxxxxxZ[xxxxxxxxxxxxZ[xx") << false;
    // 36 bytes: the blocks cover 32, and END lies at 33 to 35, in the tail.
    QTest::newRow("match in the tail after the last block")
        << QByteArray("enD") << QByteArray("abcdefghijklmnopqrstuvwxyz0123456END") << true;
    // EN lies at 34 and 35, at the very end of the tail, so "end" misses by its last byte.
    QTest::newRow("near miss in the tail")
        << QByteArray("end") << QByteArray("abcdefghijklmnopqrstuvwxyz01234567EN") << false;
    QTest::newRow("lead byte with a capital's low bits inside a block")
        << QByteArray("\xC3\x83"
                      "bC")
        << QByteArray("xxxxxxxxx\xC3\x83"
                      "Bcdefghijklmnopqrstu")
        << true;
    QTest::newRow("overlong keyword character found inside a block")
        << QByteArray("\xE3\x83"
                      "b")
        << QByteArray("xxxxxxxxx\xC3\x83"
                      "Bcdefghijklmnopqrstu")
        << true;
    QTest::newRow("Chinese and capitals across an edge")
        << QByteArray("\xE5\x85\x89 N")
        << QByteArray("Love Song \xE6\x9C\x88\xE5\x85\x89 Night Mix") << true;
    QTest::newRow("overlong slash inside the second block read as U+FFFD")
        << QByteArray("\xEF\xBF\xBD") << QByteArray("abcdefghij\xC0\xAFklmnopqrstuvwxyz") << true;
    QTest::newRow("stray continuation byte inside the third block")
        << QByteArray("\xB0") << QByteArray("abcdefghijklmnopqrs\xB0tuvwxyz") << true;
    QTest::newRow("U+FFFF inside a block read as U+FFFD")
        << QByteArray("\xEF\xBF\xBF") << QByteArray("abcdefghijklm\xEF\xBF\xBFnopqrstuvwxyz")
        << true;
}

void TestLibraryDb::likeMatcherAcrossEightByteBlocks() {
    QFETCH(QByteArray, keyword);
    QFETCH(QByteArray, text);
    QFETCH(bool, matches);
    // The row's expected answer is first checked against SQLite, so a wrong row fails here and not
    // in the matcher.
    QCOMPARE(sqlite3_strlike(("%" + keyword + "%").constData(), text.constData(), 0) == 0, matches);
    LikeMatcher matcher(keyword.toStdString());
    QCOMPARE(matcher.Matches(text.toStdString()), matches);
}

void TestLibraryDb::overlongKeywordFailsLikeLike() {
    LibraryFixture library;
    library.AddRow(0, 0, "Love Song");
    // 50000 bytes plus the two % signs goes past SQLite's default LIKE pattern limit, so both
    // statements must fail to open.
    const QString keyword(50000, 'a');
    CLibraryDb db;
    QVERIFY(!db.OpenQuery(library.Path(), kJoinedLike, {keyword, keyword}));
    QVERIFY(!db.OpenQuery(library.Path(), LibrarySql::kSearch, {keyword, keyword}));
    // After the failed opens, the same object must still run a normal search; only row 0's "Love
    // Song" matches.
    QVERIFY(db.OpenQuery(library.Path(), LibrarySql::kSearch, {"Song", "Song"}));
    QCOMPARE(db.RowCount(), 1);
}

QTEST_GUILESS_MAIN(TestLibraryDb)
#include "tst_librarydb.moc"
