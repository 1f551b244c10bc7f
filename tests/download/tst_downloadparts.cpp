// The download engine's pieces that need no network: response heads,
// chunked bodies, file names, Download.dat records, finishing moves.

#include "ChunkedDecoder.h"
#include "DownloadNames.h"
#include "DownloadRecord.h"
#include "FinishedFileMover.h"
#include "HttpResponseHead.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

class TestDownloadParts : public QObject {
    Q_OBJECT
private slots:
    void headInBlocks_data();
    void headInBlocks();
    void headTooLong();
    void chunkedBody_data();
    void chunkedBody();
    void buildFileName_data();
    void buildFileName();
    void safeFileName_data();
    void safeFileName();
    void recordRoundTrip();
    void recordOfHugeJobKeepsTheJob();
    void recordRejectsContradictions_data();
    void recordRejectsContradictions();
    void finishPicksAFreeNumberedName_data();
    void finishPicksAFreeNumberedName();
    void finishAcrossFileSystems();
};

void TestDownloadParts::headInBlocks_data() {
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("length"); // -1: none
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QByteArray>("surplus");
    // Header names match regardless of case, as the lowercase content-length shows; Surplus is
    // what follows the blank line.
    const QByteArray partial = "HTTP/1.1 206 Partial Content\r\ncontent-length: "
                               "4\r\nContent-Range: bytes 2-5/10\r\n\r\nabcd";
    QTest::newRow("whole") << partial << 4096 << 206 << qint64(4) << false << QByteArray("abcd");
    QTest::newRow("byte by byte") << partial << 1 << 206 << qint64(4) << false
                                  << QByteArray("abcd");
    // The block ends after the first CRLF of the blank line, indexOf plus 2, so the second CRLF
    // opens the next block.
    QTest::newRow("blank line across blocks") << partial << int(partial.indexOf("\r\n\r\n") + 2)
                                              << 206 << qint64(4) << false << QByteArray("abcd");
    // With no length the body stays as it came: Surplus holds the raw chunked bytes for
    // ChunkedDecoder.
    QTest::newRow("no length, chunked")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello") << 7 << 200
        << qint64(-1) << true << QByteArray("5\r\nhello");
    // A Content-Length that is not a number counts as none.
    QTest::newRow("not found") << QByteArray("HTTP/1.0 404 Not Found\r\nContent-Length: x\r\n\r\n")
                               << 4096 << 404 << qint64(-1) << false << QByteArray();
}

void TestDownloadParts::headInBlocks() {
    QFETCH(QByteArray, wire);
    QFETCH(int, block);
    QFETCH(int, status);
    QFETCH(qint64, length);
    QFETCH(bool, chunked);
    QFETCH(QByteArray, surplus);
    HttpResponseHead head;
    HttpResponseHead::Progress progress = HttpResponseHead::Progress::NeedMore;
    // Feeds in blocks of the row's size and keeps only the last result; in the byte-by-byte row
    // the body bytes still come after Complete, yet Complete stays and they end up in Surplus.
    for (qsizetype at = 0; at < wire.size(); at += block)
        progress = head.Feed(wire.constData() + at, std::min<qsizetype>(block, wire.size() - at));
    QCOMPARE(progress, HttpResponseHead::Progress::Complete);
    QCOMPARE(head.StatusCode(), status);
    QCOMPARE(head.StatusClass(), status / 100);
    QCOMPARE(head.ContentLength().value_or(-1), length);
    QCOMPARE(head.IsChunked(), chunked);
    QCOMPARE(head.Surplus(), surplus);
}

void TestDownloadParts::headTooLong() {
    HttpResponseHead head;
    // Each line is 10 + 1000 + 2 = 1012 bytes.
    const QByteArray line = "X-Filler: " + QByteArray(1000, 'x') + "\r\n";
    head.Feed("HTTP/1.1 200 OK\r\n", 17);
    // A head of a few KiB is accepted; one without end is refused.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(head.Feed(line.constData(), line.size()), HttpResponseHead::Progress::NeedMore);
    // 17 + 3 × 1012 + 2 = 3055 bytes of head complete without TooLong.
    QCOMPARE(head.Feed("\r\n", 2), HttpResponseHead::Progress::Complete);
    HttpResponseHead endless;
    HttpResponseHead::Progress progress = HttpResponseHead::Progress::NeedMore;
    // At most 20 lines, about 20 KiB, with no blank line; TooLong must come before the loop runs
    // out.
    for (int i = 0; i < 20 && progress == HttpResponseHead::Progress::NeedMore; ++i)
        progress = endless.Feed(line.constData(), line.size());
    QCOMPARE(progress, HttpResponseHead::Progress::TooLong);
}

void TestDownloadParts::chunkedBody_data() {
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("result");
    // The chunk extension after ';' is skipped, and the trailer after the 0 chunk is read up to
    // the blank line.
    QTest::newRow("two chunks and a trailer")
        << QByteArray("4\r\nWiki\r\n5;name=v\r\npedia\r\n0\r\nExpires: never\r\n\r\n")
        << QByteArray("Wikipedia") << int(ChunkedDecoder::Result::Done);
    // Sizes are hex: A is 10 bytes.
    QTest::newRow("hex size") << QByteArray("A\r\n0123456789\r\n0\r\n\r\n")
                              << QByteArray("0123456789") << int(ChunkedDecoder::Result::Done);
    // Data decoded so far is kept; More means the body has not ended.
    QTest::newRow("cut before the last chunk")
        << QByteArray("4\r\nWiki\r\n") << QByteArray("Wiki") << int(ChunkedDecoder::Result::More);
    QTest::newRow("size is not hex")
        << QByteArray("zz\r\nWiki\r\n") << QByteArray() << int(ChunkedDecoder::Result::Malformed);
    // Two bytes are taken for size 2, then ki stands where the CRLF must follow, so the chunk is
    // malformed.
    QTest::newRow("data longer than its size") << QByteArray("2\r\nWiki\r\n") << QByteArray("Wi")
                                               << int(ChunkedDecoder::Result::Malformed);
}

void TestDownloadParts::chunkedBody() {
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, data);
    QFETCH(int, result);
    // Each case runs three times with a fresh decoder, so the result must not depend on where
    // blocks split the wire, even inside a size or a CRLF.
    for (const int block : {1, 3, 4096}) {
        ChunkedDecoder decoder;
        QByteArray out;
        ChunkedDecoder::Result last = ChunkedDecoder::Result::More;
        for (qsizetype at = 0; at < wire.size(); at += block)
            last = decoder.Feed(wire.constData() + at, std::min<qsizetype>(block, wire.size() - at),
                                out);
        QCOMPARE(int(last), result);
        QCOMPARE(out, data);
    }
}

void TestDownloadParts::buildFileName_data() {
    QTest::addColumn<int>("flags"); // title, artist, album, url name as bits 1, 2, 4, 8
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    // The folder a.b holds a dot, but the extension comes from the last path part: .mp3.
    const QString url = "http://127.0.0.1/music/a.b/song.mp3";
    // No bit set still yields the title.
    QTest::newRow("none: title and extension") << 0 << url << "月光.mp3";
    QTest::newRow("title and artist") << 3 << url << "月光贝多芬.mp3";
    // Parts are joined with no separator.
    QTest::newRow("all three") << 7 << url << "月光贝多芬奏鸣曲.mp3";
    QTest::newRow("album only") << 4 << url << "奏鸣曲.mp3";
    // 9 sets title and url name; the URL's file name is used whole and the title is not added.
    QTest::newRow("url name") << 9 << url << "song.mp3";
    // With no dot in the last path part there is no extension.
    QTest::newRow("no extension") << 1 << "http://127.0.0.1/play?id=7"
                                  << "月光";
}

void TestDownloadParts::buildFileName() {
    QFETCH(int, flags);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    // Bits in the order title, artist, album, url name; 9 gives {1, 0, 0, 1}.
    const NamingFlags naming{flags & 1, (flags >> 1) & 1, (flags >> 2) & 1, (flags >> 3) & 1};
    QCOMPARE(DownloadNames::BuildFileName("月光", "贝多芬", "奏鸣曲", url, naming), expected);
}

void TestDownloadParts::safeFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Each character a file name cannot hold becomes one space.
    QTest::newRow("colon and question mark") << "a:b?.mp3"
                                             << "a b .mp3";
    // Slashes become spaces, so no part can climb out; .. inside a longer name stays as text.
    QTest::newRow("climbs out") << "../../etc/passwd"
                                << ".. .. etc passwd";
    QTest::newRow("control characters") << QString("a\nb\tc\x01.mp3") << "a b c .mp3";
    // A name that is only .. or empty becomes download.
    QTest::newRow("dot dot") << ".."
                             << "download";
    QTest::newRow("empty") << ""
                           << "download";
    // Each repeated character takes three UTF-8 bytes: 78 × 3 + 4 = 238 bytes kept, where 79 would
    // give 241; the extension survives the cut.
    QTest::newRow("too long keeps its extension")
        << QString(200, QChar(0x6708)) + ".mp3" << QString(78, QChar(0x6708)) + ".mp3";
    const QString note = QString::fromUcs4(U"\U0001F3B5");
    // Each note is a surrogate pair in UTF-16 and four UTF-8 bytes: 58 × 4 + 4 = 236 bytes, and
    // the cut never splits a pair.
    QTest::newRow("too long, four-byte characters kept whole")
        << note.repeated(100) + ".mp3" << note.repeated(58) + ".mp3";
}

void TestDownloadParts::safeFileName() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString safe = DownloadNames::SafeFileName(name);
    QCOMPARE(safe, expected);
    QVERIFY(!safe.contains('/'));
    // Its temporary and numbered forms are names the file system takes too.
    QVERIFY(("99999-" + safe + ".mdx").toUtf8().size() <= 255);
    // The numbered form with 999 must fit as well.
    QVERIFY(DownloadNames::NumberedName(safe, 999).toUtf8().size() <= 255);
}

void TestDownloadParts::recordRoundTrip() {
    DownloadJob job;
    job.strFinalPath = "/music/月光.mp3";
    job.strTempPath = "/tmp/Melodex/0-月光.mp3.mdx";
    job.nTotalSize = 10;
    job.nDownloaded = 7;
    // A total of 10 splits into quarters of 2: ends 2, 4, 6 and 10, segment starts 0, 2, 4 and 6.
    job.SplitSegments();
    job.segments[0].start = 2;
    job.segments[1].start = 3;
    job.segments[3].start = 8;
    // Texts go title first and address last, as the checks on title and url show.
    const QString texts[6] = {"月光", "贝多芬", "奏鸣曲", "3.2M", "mp3", "http://127.0.0.1/a.mp3"};
    const std::optional<DownloadRecord> record = DownloadRecord::FromJob(job, texts);
    QVERIFY(record);
    const QByteArray bytes = record->Encode();
    // The encoded record is 4148 bytes.
    QCOMPARE(bytes.size(), 4148);
    // Fixed places: the title in GB18030 at 0, the total at 4092, the last end at 4136.
    QCOMPARE(bytes.left(5), QByteArray("\xd4\xc2\xb9\xe2\0", 5));
    // Numbers are little-endian, so a small value sits in the first byte of its field: total 10 at
    // 4092, downloaded 7 at 4096, first position 2 at 4100.
    QCOMPARE(uchar(bytes[4092]), uchar(10));
    QCOMPARE(uchar(bytes[4096]), uchar(7));
    QCOMPARE(uchar(bytes[4100]), uchar(2));
    // Ends start at 4124, four bytes each, so the fourth end is at 4124 + 12.
    QCOMPARE(uchar(bytes[4124 + 12]), uchar(10));
    const std::optional<DownloadRecord> back = DownloadRecord::Decode(bytes);
    QVERIFY(back);
    QCOMPARE(back->title, texts[0]);
    QCOMPARE(back->url, texts[5]);
    QCOMPARE(back->finalPath, job.strFinalPath);
    QCOMPARE(back->tempPath, job.strTempPath);
    QCOMPARE(back->positions[3], qint64(8));
    // ends[2] is 6 from the split; the test never changed it.
    QCOMPARE(back->ends[2], qint64(6));
}

void TestDownloadParts::recordOfHugeJobKeepsTheJob() {
    DownloadJob job;
    job.strTempPath = "/tmp/x.mdx";
    // 5 GiB does not fit the unsigned 32-bit fields.
    job.nTotalSize = 5LL << 30;
    job.nDownloaded = 3LL << 30;
    job.SplitSegments();
    const QString texts[6] = {"big", "", "", "", "", "http://127.0.0.1/big"};
    // A record is still made, so the job is kept.
    const std::optional<DownloadRecord> record = DownloadRecord::FromJob(job, texts);
    QVERIFY(record);
    const std::optional<DownloadRecord> back = DownloadRecord::Decode(record->Encode());
    QVERIFY(back);
    QCOMPARE(back->url, texts[5]);
    // The total that cannot fit reads back as 0.
    QCOMPARE(back->totalSize, qint64(0));
    // Up to 4 GiB the unsigned fields carry it.
    job.nTotalSize = 3LL << 30;
    // 2 GiB downloaded does not fit a signed 32-bit field but fits an unsigned one, and a 3 GiB
    // total is under 4 GiB too.
    job.nDownloaded = 1LL << 31;
    job.SplitSegments();
    QCOMPARE(DownloadRecord::Decode(DownloadRecord::FromJob(job, texts)->Encode())->totalSize,
             3LL << 30);
}

void TestDownloadParts::recordRejectsContradictions_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint32>("value");
    // 4100 is positions[0]: 5 lies past its end 2.
    QTest::newRow("position after its end") << 4100 << quint32(5);
    // 4124 is ends[0]: 11 lies past the total 10.
    QTest::newRow("end beyond the total") << 4124 << quint32(11);
    // 4096 is downloaded: 11 lies past the total 10.
    QTest::newRow("downloaded beyond the total") << 4096 << quint32(11);
}

void TestDownloadParts::recordRejectsContradictions() {
    QFETCH(int, offset);
    QFETCH(quint32, value);
    DownloadJob job;
    job.strTempPath = "/tmp/x.mdx";
    job.nTotalSize = 10;
    job.SplitSegments();
    const QString texts[6];
    QByteArray bytes = DownloadRecord::FromJob(job, texts)->Encode();
    // The unpatched record decodes, so the one patched field is what Decode rejects.
    QVERIFY(DownloadRecord::Decode(bytes));
    // Writes the row's value over a 4-byte field in the record's little-endian layout.
    qToLittleEndian(value, bytes.data() + offset);
    QVERIFY(!DownloadRecord::Decode(bytes));
}

void TestDownloadParts::finishPicksAFreeNumberedName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << "song.mp3" << QStringList{} << "song.mp3";
    // The number goes before the extension and counts up past each name in use.
    QTest::newRow("song and song(1) exist")
        << "song.mp3" << QStringList{"song.mp3", "song(1).mp3"} << "song(2).mp3";
    // Without a dot, the number is appended.
    QTest::newRow("no dot") << "song" << QStringList{"song"} << "song(1)";
}

void TestDownloadParts::finishPicksAFreeNumberedName() {
    QFETCH(QString, name);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString& file : existing) {
        QFile old(dir.filePath(file));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QFile temporary(dir.filePath("t.mdx"));
    QVERIFY(temporary.open(QIODevice::WriteOnly));
    temporary.write("new");
    temporary.close();
    // Move reports ok, the path it used and an error text on failure.
    const FinishedFileMover::Result result =
        FinishedFileMover::Move(temporary.fileName(), dir.filePath(name));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.path, dir.filePath(expected));
    QVERIFY(!QFile::exists(temporary.fileName()));
    QFile moved(result.path);
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), QByteArray("new"));
    // Files already present keep their old content.
    for (const QString& file : existing) {
        QFile old(dir.filePath(file));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }
}

void TestDownloadParts::finishAcrossFileSystems() {
    QTemporaryDir here;
    QTemporaryDir there(QStringLiteral("/dev/shm/melodex-XXXXXX"));
    struct stat a = {}, b = {};
    // Different st_dev values put the two folders on different file systems, where the move cannot
    // be a plain rename; otherwise the test is skipped.
    if (!there.isValid() || ::stat(QFile::encodeName(here.path()), &a) != 0 ||
        ::stat(QFile::encodeName(there.path()), &b) != 0 || a.st_dev == b.st_dev)
        QSKIP("needs /dev/shm on a file system of its own");
    QFile temporary(here.filePath("t.mdx"));
    QVERIFY(temporary.open(QIODevice::WriteOnly));
    const QByteArray data(300000, 'm');
    temporary.write(data);
    temporary.close();
    // An empty song.mp3 in the target makes the move pick song(1).mp3.
    QFile(there.filePath("song.mp3")).open(QIODevice::WriteOnly);
    const FinishedFileMover::Result result =
        FinishedFileMover::Move(temporary.fileName(), there.filePath("song.mp3"));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.path, there.filePath("song(1).mp3"));
    QFile moved(result.path);
    QVERIFY(moved.open(QIODevice::ReadOnly));
    // All 300000 bytes arrive.
    QCOMPARE(moved.readAll(), data);
    QVERIFY(!QFile::exists(temporary.fileName()));
    // Only song.mp3 and song(1).mp3 remain: the move leaves no other file behind, hidden ones
    // included.
    QCOMPARE(QDir(there.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

QTEST_GUILESS_MAIN(TestDownloadParts)
#include "tst_downloadparts.moc"
