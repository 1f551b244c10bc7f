/*
 * Pins down what OnlineNotice::Parse accepts as a notice and what it takes from one, then runs
 * NoticeReader against a fixture HTTP server. Parse works on raw bytes. A header line gives the
 * version, the next three lines may replace the ring, partner and search addresses, and title and
 * address pairs after them become links numbered from kFirstLinkData. NoticeReader fetches a URL
 * and emits noticeRead with the parsed result. The tests check that it delivers on the test
 * object's thread, keeps to the byte limit, and stays silent when the body is no notice.
 */
#include "CodePage.h"
#include "FixtureHttpServer.h"
#include "NoticeReader.h"
#include "OnlineNotice.h"

#include <QSignalSpy>
#include <QTest>

// The notice's rules, then the reader against a server on loopback.
class TestOnlineNotice : public QObject {
    Q_OBJECT
private slots:
    void whatIsANotice_data();
    void whatIsANotice();
    void addressesReplacedOnlyByHttp();
    void links_data();
    void links();
    void bytesPastTheLimitAreNeverRead();
    void readerDeliversOnItsOwnersThread();
    void readerIgnoresStatusAndFailures_data();
    void readerIgnoresStatusAndFailures();
};

// The first line must be longer than 16 bytes and start with the lower-case prefix. After the
// prefix, only leading digits form the version, so 4x1 gives 4 and no digits gives 0, and the
// notice still counts.
void TestOnlineNotice::whatIsANotice_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("used");
    QTest::addColumn<int>("version");
    QTest::newRow("16 bytes") << QByteArray("quillnote431abcd") << false << 0;
    QTest::newRow("17 bytes") << QByteArray("quillnote431abcde") << true << 431;
    QTest::newRow("first line of 16 in a longer file")
        << QByteArray("quillnote431abcd\nhttp://x/\n") << false << 0;
    // The prefix is matched with its case, so a capital Q is no notice.
    QTest::newRow("other letter case") << QByteArray("Quillnote431 demo notice\n") << false << 0;
    QTest::newRow("error page") << QByteArray("<html><body>404 Not Found</body></html>") << false
                                << 0;
    // A CR before the LF does not spoil the version.
    QTest::newRow("CR LF lines") << QByteArray("quillnote430 demo notice\r\n") << true << 430;
    QTest::newRow("leading digits only") << QByteArray("quillnote4x1 demo notice\n") << true << 4;
    QTest::newRow("no digits") << QByteArray("quillnoteabc demo notice\n") << true << 0;
}

void TestOnlineNotice::whatIsANotice() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, used);
    QFETCH(int, version);
    const std::optional<OnlineNotice> notice = OnlineNotice::Parse(bytes);
    QCOMPARE(notice.has_value(), used);
    if (notice)
        QCOMPARE(notice->version, version);
}

// A replacement must start with http, which https also does. The ftp address leaves the partner
// address empty, and version 430 is not counted as newer.
void TestOnlineNotice::addressesReplacedOnlyByHttp() {
    const auto notice = OnlineNotice::Parse("quillnote430 demo notice\n"
                                            "http://ring/\n"
                                            "ftp://partner/\n"
                                            "https://search/?k=1mycurkeywords1\n");
    QVERIFY(notice);
    QCOMPARE(notice->ringUrl, "http://ring/");
    QCOMPARE(notice->partnerUrl, QString());
    QCOMPARE(notice->ringSearchUrl, "https://search/?k=1mycurkeywords1");
    QVERIFY(!notice->IsNewerVersion());
    QVERIFY(notice->links.isEmpty());
}

// An address without http anywhere in it, including an empty one, skips its pair, and the
// numbering stays consecutive. A title with no address line after it, or an empty title, ends the
// list.
void TestOnlineNotice::links_data() {
    QTest::addColumn<QByteArray>("pairs");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("empty address skipped, data stays consecutive")
        << QByteArray("One\nhttp://one/\nNone\n\nTwo\nhttp://two/\n") << QStringList{"One", "Two"}
        << QStringList{"http://one/", "http://two/"};
    QTest::newRow("address without http skipped")
        << QByteArray("One\nmailto:x\nTwo\nsee http://two/\n") << QStringList{"Two"}
        << QStringList{"see http://two/"};
    QTest::newRow("title without address ends the list")
        << QByteArray("One\nhttp://one/\nLast") << QStringList{"One"} << QStringList{"http://one/"};
    QTest::newRow("empty title ends the list")
        << QByteArray("One\nhttp://one/\n\nTwo\nhttp://two/\n") << QStringList{"One"}
        << QStringList{"http://one/"};
    // Titles are decoded through CodePage, so non-Latin titles come back intact.
    QTest::newRow("GB18030 title") << CodePage::fromUnicode(u"演示引擎首页\nhttp://demo/\n")
                                   << QStringList{"演示引擎首页"} << QStringList{"http://demo/"};
}

void TestOnlineNotice::links() {
    QFETCH(QByteArray, pairs);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, urls);
    // Three empty lines fill the address slots, so the pairs start on the fifth line.
    const auto notice = OnlineNotice::Parse("quillnote430 demo notice\n\n\n\n" + pairs);
    QVERIFY(notice);
    QCOMPARE(notice->links.size(), titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QCOMPARE(notice->links[i].title, titles[i]);
        QCOMPARE(notice->links[i].url, urls[i]);
        // Numbers count kept links only, so a skipped pair leaves no gap.
        QCOMPARE(notice->links[i].itemData, OnlineNotice::kFirstLinkData + i);
    }
}

// A notice whose first 512 bytes end inside a link pair's address.
QByteArray LongNotice() {
    QByteArray bytes = "quillnote431 demo notice\n\n\n\nKept\nhttp://kept/\nCut\nhttp://cut/";
    // Padding to kMaxBytes - 4 bytes puts /tai in the last four kept bytes. The l of tail, and the
    // Late pair after it, lie past the limit.
    bytes += QByteArray(OnlineNotice::kMaxBytes - bytes.size() - 4, 'x');
    return bytes + "/tail\nLate\nhttp://late/\n";
}

void TestOnlineNotice::bytesPastTheLimitAreNeverRead() {
    const auto notice = OnlineNotice::Parse(LongNotice());
    QVERIFY(notice);
    // Late is never reached, and Cut keeps its truncated address rather than being dropped.
    QCOMPARE(notice->links.size(), 2);
    QCOMPARE(notice->links[1].title, "Cut");
    QVERIFY(!notice->links[1].url.contains("tail"));
}

void TestOnlineNotice::readerDeliversOnItsOwnersThread() {
    // Every request gets the long notice with the default status.
    FixtureHttpServer server([](const FixtureHttpServer::Request&) {
        FixtureHttpServer::Response response;
        response.body = LongNotice();
        return response;
    });
    QVERIFY(server.Start());
    NoticeReader reader;
    QThread* delivered = nullptr;
    OnlineNotice received;
    // The slot records which thread it runs on, and that thread must be this test object's own.
    connect(&reader, &NoticeReader::noticeRead, this, [&](const OnlineNotice& notice) {
        delivered = QThread::currentThread();
        received = notice;
    });
    reader.Start(QString::fromLatin1(server.BaseUrl()) + "/melodex/mp3file.zip");
    QTRY_VERIFY(delivered);
    QCOMPARE(delivered, thread());
    QCOMPARE(received.version, 431);
    QCOMPARE(received.links.size(), 2);
    QVERIFY(!received.links[1].url.contains("tail"));
}

// The rows cover a 404 page that is no notice, a valid notice under a 500 status, and a server
// stopped before the fetch.
void TestOnlineNotice::readerIgnoresStatusAndFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("serverUp");
    QTest::newRow("error page") << 404 << QByteArray("<html>Not Found, not here at all</html>")
                                << true;
    QTest::newRow("notice behind an error status")
        << 500 << QByteArray("quillnote431 demo notice\n") << true;
    QTest::newRow("no server") << 200 << QByteArray() << false;
}

void TestOnlineNotice::readerIgnoresStatusAndFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, serverUp);
    // This flag is set by the server's handler and polled here, so it is atomic.
    std::atomic_bool served = false;
    FixtureHttpServer server([&](const FixtureHttpServer::Request&) {
        FixtureHttpServer::Response response;
        response.status = status;
        response.body = body;
        served = true;
        return response;
    });
    QVERIFY(server.Start());
    const QString url = QString::fromLatin1(server.BaseUrl()) + "/melodex/mp3file.zip";
    // Stopping after Start keeps a real address while nothing answers at it.
    if (!serverUp)
        server.Stop();
    auto reader = std::make_unique<NoticeReader>();
    QSignalSpy spy(reader.get(), &NoticeReader::noticeRead);
    reader->Start(url);
    // Waiting until the request was served keeps the checks below from judging a fetch that has
    // not happened yet.
    if (serverUp)
        QTRY_VERIFY(served);
    // The status plays no part: a notice is a notice whatever it came with.
    const bool expected = OnlineNotice::Parse(body).has_value();
    if (expected)
        QTRY_COMPARE(spy.size(), 1);
    // Destroying the reader and running pending events shows that no signal arrives late: the
    // count must still match.
    reader.reset();
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), expected ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestOnlineNotice)
#include "tst_onlinenotice.moc"
