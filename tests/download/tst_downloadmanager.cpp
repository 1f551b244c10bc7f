// The manager and its transfers against the fixture server, which can do
// what real servers do wrong: stall, cut, answer with the wrong status, send
// no length or a chunked body, ignore a range.

#include "CHttpDownloader.h"
#include "DownloadRecord.h"
#include "DownloadTestKit.h"
#include "FixtureHttpServer.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Response = FixtureHttpServer::Response;

namespace {

// Upper bound for each QTRY wait; the stall cases use 40000 instead, since a stalled transfer is
// given up only after about 20 s.
constexpr int kWaitMs = 15000;

// A handler serving one body; the fault applies to the first request only,
// so the transfer that continues sees a sound server. Records every Range.
struct FileServer {
    // The bytes every path serves; the path matters only where fault looks at it.
    QByteArray body;
    // Optional hook run after the defaults are set, given the 0-based number of the request across
    // all paths, so a fault can act on request 0 only or on one path.
    std::function<void(Response&, int request, const FixtureHttpServer::Request&)> fault;
    std::mutex lock;
    // One Range header value per request in arrival order, empty when the request carried none;
    // appended under lock because the handler runs off the test thread.
    QList<QByteArray> ranges;
    // The handler runs off the test thread, since segmentErrorFailsTheJob blocks it while the test
    // keeps going, so the count is atomic.
    std::atomic<int> requests = 0;
    // Declared last, so body, fault, lock, ranges and requests are built before the server whose
    // handler uses them.
    FixtureHttpServer server{[this](const FixtureHttpServer::Request& request) {
        Response response;
        // A copy per response, so a fault that trims response.body leaves the shared body whole.
        response.body = body;
        response.rangeable = true;
        // Taken before fault runs, so number 0 is the first request the server saw, whichever path
        // it named.
        const int number = requests++;
        {
            std::lock_guard guard(lock);
            ranges << request.headers.value("range");
        }
        if (fault)
            fault(response, number, request);
        return response;
    }};

    // The server is started here, so Url can be used right after construction.
    explicit FileServer(QByteArray data) : body(std::move(data)) { server.Start(); }
    // Every name serves the same body; the name sets the saved file name and lets a fault pick one
    // path.
    QString Url(const QString& name = "song.mp3") const {
        return QString::fromLatin1(server.BaseUrl()) + "/music/" + name;
    }
};

} // namespace

class TestDownloadManager : public QObject {
    Q_OBJECT
private slots:
    void sizes_data();
    void sizes();
    void faultsStillGiveTheFile_data();
    void faultsStillGiveTheFile();
    void mirrorsRace();
    void firstAnswerNotFoundFails();
    void silentServerFailsTheJob();
    void segmentErrorFailsTheJob_data();
    void segmentErrorFailsTheJob();
    void queueWithOneSlot();
    void stoppingStartsTheQueuedJob();
    void deletingARowInFlight();
    void resumeFromDownloadDat();
    void downloadDatWithAPartialRecord();
    void restoredRecordsAreChecked_data();
    void restoredRecordsAreChecked();
    void temporaryNamesAreReserved();
    void workingDirectoryOthersCanReachIsRefused();
};

void TestDownloadManager::sizes_data() {
    QTest::addColumn<int>("size");
    // Expected Range values after sorting. For 10 bytes the quarter is 10 / 4 = 2, so ranged
    // requests start at 2, 4 and 6 and the last runs to 10, while the one request without a Range
    // shows as the empty entry, which sorts first.
    QTest::addColumn<QList<QByteArray>>("ranges");
    // The end of a range is the segment's exclusive end, as the format always asked.
    QTest::newRow("10 bytes") << 10
                              << QList<QByteArray>{"", "bytes=2-4", "bytes=4-6", "bytes=6-10"};
    // An empty body takes one unranged request and no segment requests.
    QTest::newRow("0 bytes") << 0 << QList<QByteArray>{""};
    // An empty list skips the Range comparison below; 3 MiB plus 7 bytes does not split into equal
    // quarters.
    QTest::newRow("3 MiB") << 3 * 1024 * 1024 + 7 << QList<QByteArray>{};
}

void TestDownloadManager::sizes() {
    QFETCH(int, size);
    QFETCH(QList<QByteArray>, ranges);
    FileServer files(DownloadTestKit::Sample(size));
    DownloadTestKit kit;
    // Checks the list model's signals and indexes for consistency while rows change during the
    // whole download.
    QAbstractItemModelTester tester(&kit.list);
    const int row = kit.manager->AddUrls({files.Url()});
    QTRY_VERIFY_WITH_TIMEOUT(kit.Ended(row), kWaitMs);
    QCOMPARE(kit.State(row), int(DownloadJob::Completed));
    QCOMPARE(kit.FinalPath(row), kit.dir.filePath("save/song.mp3"));
    // 2 is the ImageRole value a completed row carries.
    QCOMPARE(kit.list.data(kit.list.index(row, 0), ResultListModel::ImageRole).toInt(), 2);
    QCOMPARE(DownloadTestKit::FileSha256(kit.FinalPath(row)), DownloadTestKit::Sha256(files.body));
    // The temporary file has been moved out, so nothing is left in the working folder.
    QVERIFY(QDir(kit.dir.filePath("work")).isEmpty());
    if (!ranges.isEmpty()) {
        // The log is in arrival order, so it is sorted before it is compared with the sorted
        // expected list.
        std::sort(files.ranges.begin(), files.ranges.end());
        QCOMPARE(files.ranges, ranges);
    }
}

void TestDownloadManager::faultsStillGiveTheFile_data() {
    QTest::addColumn<int>("fault");
    // The switch in faultsStillGiveTheFile uses the enum's numbers directly: 0 for NoLength
    // through 5 for WholeForRange.
    enum { NoLength, Chunked, Cut, Stall, LongHead, WholeForRange };
    QTest::newRow("no Content-Length") << int(NoLength);
    QTest::newRow("chunked") << int(Chunked);
    QTest::newRow("cut in the middle of the body") << int(Cut);
    QTest::newRow("head over 1023 bytes") << int(LongHead);
    QTest::newRow("200 for a ranged request") << int(WholeForRange);
    // Gives up after 401 empty reads of 50 ms: about 20 s.
    QTest::newRow("stall after N bytes") << int(Stall);
}

void TestDownloadManager::faultsStillGiveTheFile() {
    QFETCH(int, fault);
    FileServer files(DownloadTestKit::Sample(1024 * 1024 + 3));
    // Cases 0, 1 and 5 make every response unrangeable, so ranged requests get a 200 with the
    // whole body; cases 2 and 3 hit only request 0, so the request that follows finds a sound
    // server.
    files.fault = [fault](Response& response, int number, const FixtureHttpServer::Request&) {
        switch (fault) {
        case 0:
            response.noContentLength = true;
            response.rangeable = false;
            break;
        case 1:
            response.chunked = true;
            response.rangeable = false;
            break;
        case 2:
            if (number == 0)
                response.cutAfter = 100000;
            break;
        case 3:
            if (number == 0)
                response.stallAfter = 70000;
            break;
        case 4:
            // One header of 1500 bytes pushes the head past 1023 bytes; headTooLong shows a head
            // of a few KiB is still accepted.
            response.headers.emplace_back("X-Padding", QByteArray(1500, 'p'));
            break;
        case 5:
            response.rangeable = false;
            break;
        }
    };
    DownloadTestKit kit;
    const int row = kit.manager->AddUrls({files.Url()});
    // The stall case allows 40 s, twice the give-up time noted in the data function.
    QTRY_VERIFY_WITH_TIMEOUT(kit.Ended(row), fault == 3 ? 40000 : kWaitMs);
    QCOMPARE(kit.State(row), int(DownloadJob::Completed));
    QCOMPARE(DownloadTestKit::FileSha256(kit.FinalPath(row)), DownloadTestKit::Sha256(files.body));
    // The total must be learned even when the server sends no Content-Length or a chunked body.
    QCOMPARE(kit.list.Job(row)->nTotalSize, qint64(files.body.size()));
}

void TestDownloadManager::mirrorsRace() {
    FileServer files(DownloadTestKit::Sample(200000));
    // Only gone.mp3 answers 404; every other name serves the body.
    files.fault = [](Response& response, int, const FixtureHttpServer::Request& request) {
        if (request.path.contains("gone"))
            response.status = 404;
    };
    ResultListModel results(false);
    const auto addResult = [&](const QString& artist, const QString& url) {
        SearchPageReader::ResultRow result;
        result.title = "月光";
        result.artist = artist;
        result.size = "195K";
        result.type = "mp3";
        result.address = url;
        results.AppendResult(result);
    };
    // All four rows share the title; three share the artist of row 2, the 肖邦 row does not.
    addResult("贝多芬", files.Url("gone.mp3"));
    addResult("肖邦", files.Url("other.mp3"));
    addResult("贝多芬", files.Url("a.mp3"));
    addResult("贝多芬", files.Url("b.mp3"));
    DownloadTestKit kit;
    // Row 2 gathers the rows with its title and artist as candidate addresses and takes them out
    // of results, leaving only the 肖邦 row.
    const int row = kit.manager->AddDownload(results, 2, true);
    QCOMPARE(row, 0);
    QCOMPARE(results.rowCount(), 1);
    QCOMPARE(results.Text(0, ResultListModel::ArtistColumn), QString("肖邦"));
    QCOMPARE(kit.list.Job(row)->candidateUrls.size(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(kit.Ended(row), kWaitMs);
    QCOMPARE(kit.State(row), int(DownloadJob::Completed));
    // The saved name comes from the title and type, not from the address that delivered it.
    QCOMPARE(kit.FinalPath(row), kit.dir.filePath("save/月光.mp3"));
    QCOMPARE(DownloadTestKit::FileSha256(kit.FinalPath(row)), DownloadTestKit::Sha256(files.body));
    // The address column records which candidate delivered the file; gone.mp3 cannot, since it
    // answers 404.
    const QString actual = kit.list.Text(row, ResultListModel::AddressColumn);
    QVERIFY(actual.endsWith("a.mp3") || actual.endsWith("b.mp3"));
}

void TestDownloadManager::firstAnswerNotFoundFails() {
    FileServer files("x");
    // Every request gets 404, so the very first answer already fails the job.
    files.fault = [](Response& response, int, const FixtureHttpServer::Request&) {
        response.status = 404;
    };
    DownloadTestKit kit;
    const int row = kit.manager->AddUrls({files.Url()});
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(row), int(DownloadJob::Failed), kWaitMs);
    // 3 is the ImageRole value of a failed row.
    QCOMPARE(kit.list.data(kit.list.index(row, 0), ResultListModel::ImageRole).toInt(), 3);
    QVERIFY(kit.list.Job(row)->strFailure.contains("404"));
    QVERIFY(kit.FinalPath(row).isEmpty());
}

// A server that takes the connection and never answers must not hold the
// job for good.
void TestDownloadManager::silentServerFailsTheJob() {
    // A raw socket that listens but never accepts: a connect succeeds through the backlog, yet no
    // byte ever comes back.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 in the zeroed address lets the system pick a free port; getsockname reads the chosen
    // one back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(listener, 4) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    // The timeout is set on the class, so it is made short for this job and set to 60 * 1000 again
    // at the end, since later tests in the run share it.
    CHttpDownloader::SetAnswerTimeout(300);
    DownloadTestKit kit;
    const int row = kit.manager->AddUrls(
        {QStringLiteral("http://127.0.0.1:%1/silent.mp3").arg(ntohs(address.sin_port))});
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(row), int(DownloadJob::Failed), kWaitMs);
    // The failure text names the cause.
    QVERIFY(kit.list.Job(row)->strFailure.contains("no answer"));
    CHttpDownloader::SetAnswerTimeout(60 * 1000);
    ::close(listener);
}

void TestDownloadManager::segmentErrorFailsTheJob_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::newRow("416") << 416 << QByteArray();
    QTest::newRow("404") << 404 << QByteArray();
    // A 206 whose Content-Range starts at 0, with the 100 bytes it claims, sent to a request that
    // asked for a later start.
    QTest::newRow("206 from another start") << 206 << QByteArray("bytes 0-99/100000");
}

void TestDownloadManager::segmentErrorFailsTheJob() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    FileServer files(DownloadTestKit::Sample(100000));
    std::atomic<bool> answer = false;
    files.fault = [&](Response& response, int, const FixtureHttpServer::Request& request) {
        // Only ranged requests for bad.mp3 are faulted; its unranged first request succeeds, so
        // the job is sized and reaches Downloading.
        if (request.path.endsWith("bad.mp3") && request.headers.contains("range")) {
            // Holds the ranged answers back until next is queued, so the one slot is known to be
            // taken when bad fails.
            while (!answer)
                QThread::msleep(10);
            response.status = status;
            response.rangeable = false;
            // The body is empty for 416 and 404, and is the 100 bytes the Content-Range claims in
            // the 206 case.
            response.body = response.body.left(contentRange.isEmpty() ? 0 : 100);
            if (!contentRange.isEmpty())
                response.headers.emplace_back("Content-Range", contentRange);
        }
    };
    // One transfer slot, so next waits as Queued while bad holds it.
    DownloadTestKit kit(1);
    const int bad = kit.manager->AddUrls({files.Url("bad.mp3")});
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(bad), int(DownloadJob::Downloading), kWaitMs);
    const int next = kit.manager->AddUrls({files.Url("next.mp3")});
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(next), int(DownloadJob::Queued), kWaitMs);
    answer = true;
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(bad), int(DownloadJob::Failed), kWaitMs);
    QVERIFY(!QFile::exists(kit.dir.filePath("save/bad.mp3")));
    // The failed job gave its slot back at once.
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(next), int(DownloadJob::Completed), kWaitMs);
    QCOMPARE(DownloadTestKit::FileSha256(kit.FinalPath(next)), DownloadTestKit::Sha256(files.body));
    // The failed job's transfers end too, not only its state.
    QTRY_VERIFY(!kit.manager->HasTransfers());
}

void TestDownloadManager::queueWithOneSlot() {
    FileServer files(DownloadTestKit::Sample(500000));
    std::atomic<bool> release = false;
    // Until release, each request for first.mp3 stalls after 1000 bytes; second.mp3 is never
    // faulted.
    files.fault = [&](Response& response, int, const FixtureHttpServer::Request& request) {
        if (request.path.endsWith("first.mp3") && !release)
            response.stallAfter = 1000;
    };
    DownloadTestKit kit(1);
    const int first = kit.manager->AddUrls({files.Url("first.mp3")});
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(first), int(DownloadJob::Downloading), kWaitMs);
    const int second = kit.manager->AddUrls({files.Url("second.mp3")});
    // Sized, its file made at full length, then waiting for the slot.
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(second), int(DownloadJob::Queued), kWaitMs);
    // 0 is the ImageRole value of a queued row.
    QCOMPARE(kit.list.data(kit.list.index(second, 0), ResultListModel::ImageRole).toInt(), 0);
    QCOMPARE(QFileInfo(kit.list.Job(second)->strTempPath).size(), qint64(files.body.size()));
    // With one slot only the first job counts as active.
    QCOMPARE(kit.manager->ActiveJobs(), 1);
    // A kill now must not lose the queued job, though it holds no byte yet.
    kit.manager->SaveJobs();
    // One fixed-size record per job, the queued one included: 2 × DownloadRecord::kSize bytes.
    QCOMPARE(QFileInfo(kit.dir.filePath("Download.dat")).size(), 2 * DownloadRecord::kSize);
    release = true;
    // Responses already stalled stay stalled after release and only later requests get the whole
    // body, so this wait allows for the stall give-up time of about 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(first), int(DownloadJob::Completed), 40000);
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(second), int(DownloadJob::Completed), kWaitMs);
    QCOMPARE(DownloadTestKit::FileSha256(kit.FinalPath(second)),
             DownloadTestKit::Sha256(files.body));
}

void TestDownloadManager::stoppingStartsTheQueuedJob() {
    FileServer files(DownloadTestKit::Sample(300000));
    // Every request for slow.mp3 stalls after 1000 bytes, so the job stays Downloading until
    // stopped.
    files.fault = [](Response& response, int, const FixtureHttpServer::Request& request) {
        if (request.path.endsWith("slow.mp3"))
            response.stallAfter = 1000;
    };
    DownloadTestKit kit(1);
    const int slow = kit.manager->AddUrls({files.Url("slow.mp3")});
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(slow), int(DownloadJob::Downloading), kWaitMs);
    const int next = kit.manager->AddUrls({files.Url("next.mp3")});
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(next), int(DownloadJob::Queued), kWaitMs);
    kit.manager->StopJob(slow);
    // StopJob changes the state at once, without a wait for the workers; 5 is the ImageRole value
    // of a stopped row.
    QCOMPARE(kit.State(slow), int(DownloadJob::Stopped));
    QCOMPARE(kit.list.data(kit.list.index(slow, 0), ResultListModel::ImageRole).toInt(), 5);
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(next), int(DownloadJob::Completed), kWaitMs);
    QCOMPARE(DownloadTestKit::FileSha256(kit.FinalPath(next)), DownloadTestKit::Sha256(files.body));
    // The freed slot went to the queued job; the stopped job was not started again.
    QCOMPARE(kit.State(slow), int(DownloadJob::Stopped));
}

void TestDownloadManager::deletingARowInFlight() {
    FileServer files(DownloadTestKit::Sample(300000));
    files.fault = [](Response& response, int, const FixtureHttpServer::Request&) {
        // Every request stalls after 5000 bytes, keeping the row in flight.
        response.stallAfter = 5000;
    };
    DownloadTestKit kit;
    const int row = kit.manager->AddUrls({files.Url()});
    QTRY_COMPARE_WITH_TIMEOUT(kit.State(row), int(DownloadJob::Downloading), kWaitMs);
    // Read now, since the job leaves the list once its row is deleted.
    const QString temporary = kit.list.Job(row)->strTempPath;
    // Waits until the job has received bytes, so its temporary file holds data.
    QTRY_VERIFY_WITH_TIMEOUT(kit.manager->DownloadedBytes(row) > 0, kWaitMs);
    kit.manager->DeleteRow(row, true); // a downloading row stays
    QCOMPARE(kit.list.rowCount(), 1);
    kit.manager->StopJob(row);
    kit.manager->DeleteRow(row, true);
    QCOMPARE(kit.list.rowCount(), 0);
    // The workers let go at their next wait; then the temporary file goes.
    QTRY_VERIFY_WITH_TIMEOUT(!kit.manager->HasTransfers(), kWaitMs);
    QVERIFY(!QFile::exists(temporary));
}

void TestDownloadManager::resumeFromDownloadDat() {
    FileServer files(DownloadTestKit::Sample(2 * 1024 * 1024));
    std::atomic<bool> stall = true;
    // Requests under nothing/ get 404, so that job fails; the others stall after 100000 bytes
    // while stall is set, and stall is read per request, so clearing it lets the second run fetch
    // the rest.
    files.fault = [&](Response& response, int, const FixtureHttpServer::Request& request) {
        if (request.path.contains("nothing"))
            response.status = 404;
        else if (stall)
            response.stallAfter = 100000;
    };
    DownloadTestKit kit;
    // A job before it takes row id 0, so the job kept has another id than
    // its row gets at the next start.
    kit.manager->AddUrls({QString::fromLatin1(files.server.BaseUrl()) + "/nothing/"});
    const int row = kit.manager->AddUrls({files.Url()});
    QTRY_VERIFY_WITH_TIMEOUT(kit.manager->DownloadedBytes(row) >= 200000, kWaitMs);
    QTest::qWait(300);
    kit.manager->StopJob(row);
    // Saves only after every worker has let go, so the record holds the final positions.
    QTRY_VERIFY_WITH_TIMEOUT(!kit.manager->HasTransfers(), kWaitMs);
    kit.manager->SaveJobs();
    const qint64 saved = QFileInfo(kit.dir.filePath("Download.dat")).size();
    // One record only: the failed job for nothing/ is not kept.
    QCOMPARE(saved, DownloadRecord::kSize);

    // A new run of the program: the list comes back stopped and resumes.
    stall = false;
    // A fresh model and manager on the same Download.dat and working folder, as the next run of
    // the program would build them.
    ResultListModel again(true);
    CDownloadManager manager(again, kit.dir.filePath("Download.dat"));
    manager.SetWorkingDirectory(kit.dir.filePath("work/"));
    manager.SetSettings(kit.manager->Settings());
    // The first run's manager is destroyed before the second one loads the saved jobs.
    kit.manager.reset();
    manager.LoadJobs();
    QCOMPARE(again.rowCount(), 1);
    QCOMPARE(again.Job(0)->nState, int(DownloadJob::Stopped));
    QCOMPARE(again.data(again.index(0, 0), ResultListModel::ImageRole).toInt(), 5);
    // The percent is restored from the saved counts, not reset to 0.
    QVERIFY(again.Job(0)->nLastPercent > 0);
    // A new job of the same name never takes the restored job's temporary file.
    const int twin = manager.AddUrls({files.Url()});
    QVERIFY(again.Job(twin)->strTempPath != again.Job(0)->strTempPath);
    QTRY_COMPARE_WITH_TIMEOUT(again.Job(twin)->nState, int(DownloadJob::Completed), kWaitMs);
    // Requests up to here belong to the first run and to the twin; only later ones belong to the
    // resumed job.
    const int requestsBefore = files.requests;
    // A restored job starts only when asked; StartJob returns true when it starts one.
    QVERIFY(manager.StartJob(0));
    QTRY_COMPARE_WITH_TIMEOUT(again.Job(0)->nState, int(DownloadJob::Completed), kWaitMs);
    QCOMPARE(DownloadTestKit::FileSha256(again.Text(0, ResultListModel::PathColumn)),
             DownloadTestKit::Sha256(files.body));
    QCOMPARE(DownloadTestKit::FileSha256(again.Text(twin, ResultListModel::PathColumn)),
             DownloadTestKit::Sha256(files.body));
    // Only ranges were asked for: nothing was fetched from the start again.
    std::lock_guard guard(files.lock);
    // A bytes=0- Range would mean a segment fetched again from offset 0.
    for (qsizetype i = requestsBefore; i < files.ranges.size(); ++i)
        QVERIFY(files.ranges[i].startsWith("bytes=") && !files.ranges[i].startsWith("bytes=0-"));
}

void TestDownloadManager::downloadDatWithAPartialRecord() {
    DownloadTestKit kit;
    QByteArray file;
    // Two records whose counts agree: a split of 10 gives segment starts 0, 2, 4 and 6, and only
    // the first segment moved, from 0 to 1, so downloaded is 1.
    for (int i = 0; i < 2; ++i) {
        DownloadRecord record;
        record.title = QStringLiteral("歌%1").arg(i);
        record.url = QStringLiteral("http://127.0.0.1:1/%1.mp3").arg(i);
        record.tempPath = kit.dir.filePath(QStringLiteral("t%1").arg(i));
        record.finalPath = kit.dir.filePath(QStringLiteral("save/%1.mp3").arg(i));
        record.totalSize = 10;
        record.downloaded = 1;
        const qint64 starts[] = {1, 2, 4, 6}, ends[] = {2, 4, 6, 10};
        std::copy(starts, starts + 4, record.positions);
        std::copy(ends, ends + 4, record.ends);
        // A temporary file at the full 10 bytes, so the records pass the restore check on file
        // size.
        QFile temporary(record.tempPath);
        QVERIFY(temporary.open(QIODevice::WriteOnly));
        temporary.write(QByteArray(10, 'x'));
        file += record.Encode();
    }
    // 100 bytes is less than one record: a record cut off at the end of the file, which is
    // dropped, not read.
    file += QByteArray(100, 'z');
    QFile dat(kit.dir.filePath("Download.dat"));
    QVERIFY(dat.open(QIODevice::WriteOnly));
    dat.write(file);
    dat.close();
    kit.manager->LoadJobs();
    QCOMPARE(kit.list.rowCount(), 2);
    QCOMPARE(kit.list.Text(1, ResultListModel::TitleColumn), QString("歌1"));
    QCOMPARE(kit.list.Job(1)->segments[3].start, qint64(6));
    // Percent from the counts: 1 of 10 bytes is 10.
    QCOMPARE(kit.list.Job(1)->nLastPercent, 10);
    // Written back, the two records are what was read.
    kit.manager->SaveJobs();
    QVERIFY(dat.open(QIODevice::ReadOnly));
    // The cut-off tail is not written back.
    QCOMPARE(dat.readAll(), file.left(2 * DownloadRecord::kSize));
}

void TestDownloadManager::restoredRecordsAreChecked_data() {
    QTest::addColumn<qint64>("fileSize"); // -1: no temporary file
    QTest::addColumn<qint64>("downloaded");
    // Every segment is at its end in these records.
    QTest::newRow("file cut short") << qint64(50000) << qint64(100000);
    QTest::newRow("file gone") << qint64(-1) << qint64(100000);
    QTest::newRow("count disagrees with the segments") << qint64(100000) << qint64(0);
}

void TestDownloadManager::restoredRecordsAreChecked() {
    QFETCH(qint64, fileSize);
    QFETCH(qint64, downloaded);
    FileServer files(DownloadTestKit::Sample(100000));
    DownloadTestKit kit;
    DownloadRecord record;
    record.url = files.Url();
    record.tempPath = kit.dir.filePath("0-song.mp3.mdx");
    record.finalPath = kit.dir.filePath("save/song.mp3");
    record.totalSize = files.body.size();
    record.downloaded = downloaded;
    for (int i = 0; i < DownloadJob::kSegmentCount; ++i)
        record.positions[i] = record.ends[i] = (i + 1) * record.totalSize / 4;
    if (fileSize >= 0) {
        QFile temporary(record.tempPath);
        QVERIFY(temporary.open(QIODevice::WriteOnly));
        temporary.write(files.body.left(fileSize));
    }
    QFile dat(kit.dir.filePath("Download.dat"));
    QVERIFY(dat.open(QIODevice::WriteOnly));
    dat.write(record.Encode());
    dat.close();
    QDir().mkpath(kit.dir.filePath("save"));
    kit.manager->LoadJobs();
    QVERIFY(kit.manager->StartJob(0));
    QTRY_VERIFY_WITH_TIMEOUT(kit.Ended(0), kWaitMs);
    // Each damaged record still ends Completed with the right hash, which holds only if the bytes
    // the record claims but the file lacks were fetched.
    QCOMPARE(kit.State(0), int(DownloadJob::Completed));
    QCOMPARE(DownloadTestKit::FileSha256(kit.FinalPath(0)), DownloadTestKit::Sha256(files.body));
}

void TestDownloadManager::temporaryNamesAreReserved() {
    FileServer files(DownloadTestKit::Sample(200000));
    DownloadTestKit kit;
    // Another program's link where the first name would be, and another
    // process of this program sharing the folder.
    const QString work = kit.dir.filePath("work/");
    // Made owner-only; workingDirectoryOthersCanReachIsRefused shows a folder others can write
    // into is refused.
    QVERIFY(QDir().mkdir(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A link named like the first temporary name, pointing at a file that does not exist.
    QVERIFY(QFile::link(kit.dir.filePath("outside.mp3"), work + "0-song.mp3.mdx"));
    ResultListModel otherList(true);
    // A second manager with its own .dat file but the same working folder.
    CDownloadManager other(otherList, kit.dir.filePath("Other.dat"));
    other.SetWorkingDirectory(work);
    other.SetSettings(kit.manager->Settings());
    const int theirs = other.AddUrls({files.Url()});
    const int ours = kit.manager->AddUrls({files.Url()});
    // Numbers count across both managers and skip 0, whose name the link already holds.
    QCOMPARE(otherList.Job(theirs)->strTempPath, work + "1-song.mp3.mdx");
    QCOMPARE(kit.list.Job(ours)->strTempPath, work + "2-song.mp3.mdx");
    QTRY_VERIFY_WITH_TIMEOUT(kit.Ended(ours) && otherList.Job(theirs)->nState >= 2, kWaitMs);
    QCOMPARE(kit.State(ours), int(DownloadJob::Completed));
    QCOMPARE(otherList.Job(theirs)->nState, int(DownloadJob::Completed));
    QCOMPARE(DownloadTestKit::FileSha256(kit.FinalPath(ours)), DownloadTestKit::Sha256(files.body));
    // The link was never written through.
    QVERIFY(!QFile::exists(kit.dir.filePath("outside.mp3")));
}

void TestDownloadManager::workingDirectoryOthersCanReachIsRefused() {
    FileServer files(DownloadTestKit::Sample(1000));
    DownloadTestKit kit;
    const QString work = kit.dir.filePath("work/");
    QVERIFY(QDir().mkpath(work));
    // Mode 0733: write and search rights for others make the folder refused.
    QVERIFY(QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::WriteOther | QFile::ExeOther));
    const int row = kit.manager->AddUrls({files.Url()});
    // Fails at once, with no wait, and the failure text names the folder.
    QCOMPARE(kit.State(row), int(DownloadJob::Failed));
    QVERIFY(kit.list.Job(row)->strFailure.contains(kit.dir.filePath("work")));
    // The job failed before any request was made.
    QCOMPARE(files.requests.load(), 0);
}

QTEST_GUILESS_MAIN(TestDownloadManager)
#include "tst_downloadmanager.moc"
