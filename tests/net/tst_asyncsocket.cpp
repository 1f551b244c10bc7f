/*
 * Qt Test cases, run without a GUI, for CAsyncSocketEx against a local HTTP fixture whose replies
 * end in "hello " followed by the requested path, and against scripted and streaming peers. Each
 * case drives a RecordingSocket and checks its recorded events, layer reports and received bytes;
 * since events arrive through the event loop, most checks use QTRY_ with timeouts. initTestCase
 * starts the fixture and installs a resolver that knows only two names, and
 * socketDestroyedDuringASlowLookup swaps the resolver and then calls initTestCase again to restore
 * it. Some cases push notifications straight through the helper window's DispatchNotification, and
 * the HandOff cases move reading to a worker thread that uses ReceiveWait.
 */
#include "CSocketHelperWindow.h"
#include "FixtureHttpServer.h"
#include "RecordingSocket.h"
#include "ScriptedPeer.h"
#include "StreamingPeer.h"

#include <QTest>

#include <future>
#include <thread>

using namespace Winsock;

class TestAsyncSocket : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void connectByAddressAndExchangeData();
    void connectByName();
    void nameThatDoesNotExist();
    void createErrors();
    void readWithNothingWaitingDeliversNothing();
    void staleNotificationIsIgnored();
    void tableGrowsBy512();
    void layersBeforeCreateOnly();
    void layerRefusesDataBeforeConnect();
    void closeOnAnotherThreadStopsEvents();
    void postedEventAfterCloseIsDropped();
    void handlerExceptionsStayInTheDispatcher();
    void peerCloseArrivesAsCloseEvent();
    void handOffNeedsAConnection();
    void workerOwnsTheSocketAfterHandOff_data();
    void workerOwnsTheSocketAfterHandOff();
    void workerReadsAStreamBesideTheWindowThread();
    void readerTimesOutAndWindowCloseWakesIt();
    void socketDestroyedDuringASlowLookup();
    void asyncSelectChangesWhatIsDelivered();

private:
    std::unique_ptr<FixtureHttpServer> m_server;
};

void TestAsyncSocket::initTestCase() {
    m_server = std::make_unique<FixtureHttpServer>(FixtureHttpServer::Hello());
    QVERIFY(m_server->Start());
    // Only loopback names are ever looked up.
    CAsyncSocketEx::SetResolver([](const QString& host, int& error) -> std::optional<in_addr_t> {
        if (host == "melodex.test" || host == "localhost")
            return htonl(INADDR_LOOPBACK);
        error = WSAHOST_NOT_FOUND;
        return std::nullopt;
    });
}

void TestAsyncSocket::cleanup() {
    // Running the event loop briefly between cases lets events still queued for the last case's
    // sockets be handled before the next case starts.
    QTest::qWait(10);
}

// Connect may finish at once or return with WSAEWOULDBLOCK. Either way the first event is
// FD_CONNECT with error 0, and OnConnect sends the request.
void TestAsyncSocket::connectByAddressAndExchangeData() {
    RecordingSocket socket;
    QVERIFY(socket.Create());
    socket.sendOnConnect = "GET /x HTTP/1.1\r\nConnection: close\r\n\r\n";
    const bool connected = socket.Connect("127.0.0.1", m_server->Port());
    QVERIFY(connected || LastError() == WSAEWOULDBLOCK);
    QTRY_VERIFY_WITH_TIMEOUT(socket.received.endsWith("hello /x"), 5000);
    QCOMPARE(socket.events.first(), (RecordingSocket::Event{FD_CONNECT, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CLOSE), 1, 5000);
    QVERIFY(socket.Count(FD_WRITE) >= 1);
}

void TestAsyncSocket::connectByName() {
    RecordingSocket socket;
    QVERIFY(socket.Create());
    // For a name, Connect returns true while the lookup is still running, with WSAEWOULDBLOCK as
    // the last error and no event yet; FD_CONNECT comes later.
    QVERIFY(socket.Connect("melodex.test", m_server->Port()));
    QCOMPARE(LastError(), int(WSAEWOULDBLOCK));
    QVERIFY(socket.events.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    QCOMPARE(socket.events.first().error, 0);
}

void TestAsyncSocket::nameThatDoesNotExist() {
    RecordingSocket socket;
    QVERIFY(socket.Create());
    QVERIFY(socket.Connect("no-such-host.invalid", 80));
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    QCOMPARE(socket.events.first().error, int(WSAHOST_NOT_FOUND));
}

// A second Create on a live socket fails with WSAEALREADY. The bind address "localhost" is
// rejected with WSAEINVAL and leaves no descriptor. After Close, Create works again.
void TestAsyncSocket::createErrors() {
    RecordingSocket socket;
    QVERIFY(socket.Create());
    QVERIFY(!socket.Create());
    QCOMPARE(LastError(), int(WSAEALREADY));
    RecordingSocket badAddress;
    QVERIFY(!badAddress.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "localhost"));
    QCOMPARE(LastError(), int(WSAEINVAL));
    QCOMPARE(badAddress.SocketHandle().fd, -1);
    socket.Close();
    QVERIFY(socket.Create());
}

void TestAsyncSocket::readWithNothingWaitingDeliversNothing() {
    RecordingSocket socket;
    QVERIFY(socket.Create());
    socket.Connect("127.0.0.1", m_server->Port());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    socket.events.clear();
    // An FD_READ with error 0 while nothing is waiting is not passed on to OnReceive; the same
    // notification carrying an error is delivered with that error.
    socket.Helper()->DispatchNotification(socket.TableIndex(), socket.SocketHandle(), FD_READ, 0);
    QVERIFY(socket.events.isEmpty());
    socket.Helper()->DispatchNotification(socket.TableIndex(), socket.SocketHandle(), FD_READ,
                                          WSAECONNRESET);
    QCOMPARE(socket.events, (QList<RecordingSocket::Event>{{FD_READ, WSAECONNRESET}}));
}

void TestAsyncSocket::staleNotificationIsIgnored() {
    RecordingSocket keeper; // keeps the thread's helper alive between the two
    QVERIFY(keeper.Create());
    RecordingSocket first;
    QVERIFY(first.Create());
    // The handle is kept before Close so that a notification can later be sent in the closed
    // socket's name.
    const CAsyncSocketEx::Handle stale = first.SocketHandle();
    first.Close();
    RecordingSocket second;
    QVERIFY(second.Create());
    // The system hands the descriptor out again; the registration tells them apart.
    QCOMPARE(second.SocketHandle().fd, stale.fd);
    // The stale handle has the same fd but belongs to the old registration, so this FD_CONNECT is
    // dropped; the FD_CLOSE with the current handle gets through.
    second.Helper()->DispatchNotification(second.TableIndex(), stale, FD_CONNECT, 0);
    second.Helper()->DispatchNotification(second.TableIndex(), second.SocketHandle(), FD_CLOSE, 0);
    QCOMPARE(second.events, (QList<RecordingSocket::Event>{{FD_CLOSE, 0}}));
    QVERIFY(first.events.isEmpty());
}

// After 502 Creates on this thread the table is 512 entries long; the 503rd socket doubles it to
// 1024.
void TestAsyncSocket::tableGrowsBy512() {
    std::vector<std::unique_ptr<RecordingSocket>> sockets;
    for (int i = 0; i < 502; ++i) {
        sockets.push_back(std::make_unique<RecordingSocket>());
        QVERIFY(sockets.back()->Create());
    }
    CSocketHelperWindow* helper = sockets.front()->Helper();
    QCOMPARE(helper->TableSize(), 512);
    sockets.push_back(std::make_unique<RecordingSocket>());
    QVERIFY(sockets.back()->Create());
    QCOMPARE(helper->SocketCount(), 503);
    QCOMPARE(helper->TableSize(), 1024);
    QVERIFY(CSocketHelperWindow::kMaxTableSize + 0x503 - 1 <= 0xBFFF);
}

// AppendLayer is refused once Create has succeeded and accepted again after Close; the layer then
// starts Unconnected.
void TestAsyncSocket::layersBeforeCreateOnly() {
    RecordingSocket socket;
    CSocketLayer layer;
    QVERIFY(socket.Create());
    QVERIFY(!socket.AppendLayer(&layer));
    socket.Close();
    QVERIFY(socket.AppendLayer(&layer));
    QVERIFY(socket.Create());
    QCOMPARE(layer.State(), CSocketLayer::Unconnected);
}

void TestAsyncSocket::layerRefusesDataBeforeConnect() {
    RecordingSocket socket;
    CSocketLayer layer;
    QVERIFY(socket.AppendLayer(&layer));
    // Through a layer, Send fails with WSAENOTSOCK before Create, with WSAENOTCONN while the layer
    // is connecting, and returns the full count of 18 once it is connected.
    QCOMPARE(socket.Send("x", 1), SOCKET_ERROR);
    QCOMPARE(LastError(), int(WSAENOTSOCK));
    QVERIFY(socket.Create());
    // The owner's report handler spoils the last error; the caller still reads the connect's.
    if (!socket.Connect("127.0.0.1", m_server->Port()))
        QCOMPARE(LastError(), int(WSAEWOULDBLOCK));
    QVERIFY(socket.reports.size() >= 2); // Unconnected, then Connecting
    QCOMPARE(layer.State(), CSocketLayer::Connecting);
    QCOMPARE(socket.Send("x", 1), SOCKET_ERROR);
    QCOMPARE(LastError(), int(WSAENOTCONN));
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    QCOMPARE(layer.State(), CSocketLayer::Connected);
    QCOMPARE(socket.Send("GET / HTTP/1.1\r\n\r\n", 18), 18);
    QTRY_VERIFY_WITH_TIMEOUT(socket.received.endsWith("hello /"), 5000);
    // Layer state changes reach the owner as reports of type 0.
    QVERIFY(std::any_of(socket.reports.begin(), socket.reports.end(), [](const auto& r) {
        return r.type == 0 && r.value1 == CSocketLayer::Connected &&
               r.value2 == CSocketLayer::Connecting;
    }));
}

void TestAsyncSocket::closeOnAnotherThreadStopsEvents() {
    RecordingSocket socket;
    QVERIFY(socket.Create());
    socket.Connect("127.0.0.1", m_server->Port());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    const CAsyncSocketEx::Handle handle = socket.SocketHandle();
    const int index = socket.TableIndex();
    CSocketHelperWindow* helper = socket.Helper();
    // The join makes sure Close has finished on the other thread before the stale notification is
    // sent.
    std::thread([&socket] { socket.Close(); }).join();
    socket.events.clear();
    // The index and handle saved before Close now match no registration, so nothing reaches the
    // handlers and the descriptor stays at -1.
    helper->DispatchNotification(index, handle, FD_READ, WSAECONNRESET);
    QTest::qWait(50);
    QVERIFY(socket.events.isEmpty());
    QCOMPARE(socket.SocketHandle().fd, -1);
}

// Makes the protected PostEvent callable from the test.
class PostingLayer : public CSocketLayer {
public:
    using CSocketLayer::PostEvent;
};

void TestAsyncSocket::postedEventAfterCloseIsDropped() {
    RecordingSocket socket;
    PostingLayer layer;
    socket.AppendLayer(&layer);
    QVERIFY(socket.Create());
    socket.Connect("127.0.0.1", m_server->Port());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    socket.events.clear();
    // An event posted while the socket is open is dropped by the Close that follows; once the
    // socket is closed, PostEvent returns false.
    QVERIFY(layer.PostEvent(FD_WRITE, 0, true));
    socket.Close();
    QTest::qWait(50);
    QVERIFY(socket.events.isEmpty());
    QVERIFY(!layer.PostEvent(FD_WRITE, 0, true));
}

// OnReceive throws on the first read; the case passes only if the exception stays inside the
// dispatcher and the process survives to count that FD_READ.
void TestAsyncSocket::handlerExceptionsStayInTheDispatcher() {
    RecordingSocket socket;
    socket.throwOnReceive = true;
    QVERIFY(socket.Create());
    socket.sendOnConnect = "GET / HTTP/1.1\r\n\r\n";
    socket.Connect("127.0.0.1", m_server->Port());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_READ), 1, 5000);
}

void TestAsyncSocket::peerCloseArrivesAsCloseEvent() {
    RecordingSocket socket;
    QVERIFY(socket.Create());
    socket.sendOnConnect = "GET /bye HTTP/1.1\r\nConnection: close\r\n\r\n";
    socket.Connect("127.0.0.1", m_server->Port());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CLOSE), 1, 5000);
    QCOMPARE(socket.events.last(), (RecordingSocket::Event{FD_CLOSE, 0}));
    QVERIFY(socket.received.endsWith("hello /bye"));
}

// HandOff fails before Create, with WSAENOTCONN after Create, while the connect is pending, and
// from another thread. It succeeds once from the owning thread, which also drops the socket from
// the table.
void TestAsyncSocket::handOffNeedsAConnection() {
    RecordingSocket socket;
    QVERIFY(!socket.HandOff());
    QVERIFY(socket.Create());
    QVERIFY(!socket.HandOff());
    QCOMPARE(LastError(), int(WSAENOTCONN));
    socket.Connect("127.0.0.1", m_server->Port());
    QVERIFY(!socket.HandOff()); // still connecting
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    // Only the socket's own thread hands it off.
    bool fromWorker = true;
    std::thread([&] { fromWorker = socket.HandOff(); }).join();
    QVERIFY(!fromWorker);
    QVERIFY(socket.HandOff());
    QVERIFY(!socket.HandOff());
    QCOMPARE(socket.TableIndex(), -1);
}

void TestAsyncSocket::workerOwnsTheSocketAfterHandOff_data() {
    QTest::addColumn<bool>("withLayer");
    QTest::newRow("no layer") << false;
    QTest::newRow("through a layer") << true;
}

void TestAsyncSocket::workerOwnsTheSocketAfterHandOff() {
    QFETCH(bool, withLayer);
    RecordingSocket socket;
    CSocketLayer layer;
    if (withLayer)
        socket.AppendLayer(&layer);
    QVERIFY(socket.Create());
    socket.Connect("127.0.0.1", m_server->Port());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    QVERIFY(socket.HandOff());
    socket.events.clear();
    // The worker sends, reads the answer to the end and closes; the socket's
    // thread hears nothing of it.
    QByteArray answer;
    // -2 means the worker has not finished; while waiting, the main thread keeps its event loop
    // running with qWait, so any event wrongly delivered to the socket would be recorded.
    int ending = -2;
    std::thread worker([&] {
        const QByteArray request = "GET /mine HTTP/1.1\r\nConnection: close\r\n\r\n";
        socket.Send(request.constData(), static_cast<int>(request.size()));
        char buffer[65536];
        int n;
        while ((n = socket.ReceiveWait(buffer, sizeof buffer, 5000)) > 0)
            answer.append(buffer, n);
        ending = n;
        socket.Close();
    });
    // Stops waiting early if a check has already failed, so a stuck worker does not hang the run.
    while (ending == -2 && !QTest::currentTestFailed())
        QTest::qWait(5);
    worker.join();
    // Gives late events 20 ms to arrive before checking that none did.
    QTest::qWait(20);
    QCOMPARE(ending, 0);
    QVERIFY(answer.endsWith("hello /mine"));
    QVERIFY(socket.events.isEmpty());
}

void TestAsyncSocket::workerReadsAStreamBesideTheWindowThread() {
    // The first bytes may reach the window thread's handler (a header read
    // there); the worker continues the stream exactly where it stopped.
    constexpr qint64 kSize = 8 << 20;
    StreamingPeer peer(kSize);
    RecordingSocket socket;
    QVERIFY(socket.Create());
    socket.Connect("127.0.0.1", peer.Port());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    // The pause may let the first bytes land in OnReceive on this thread; they must match the
    // pattern from offset 0, and the worker checks the rest from offset first.
    QTest::qWait(5);
    QVERIFY(socket.HandOff());
    const qint64 first = socket.received.size();
    QVERIFY(StreamingPeer::MatchesPattern(socket.received.constData(), first, 0));
    std::promise<qint64> done;
    std::thread worker([&socket, &done, first] {
        qint64 position = first;
        std::vector<char> buffer(256 * 1024);
        int n;
        while ((n = socket.ReceiveWait(buffer.data(), static_cast<int>(buffer.size()), 5000)) > 0) {
            if (!StreamingPeer::MatchesPattern(buffer.data(), n, position))
                break;
            position += n;
        }
        socket.Close();
        // The result is the total byte count only on a clean end (n == 0); a mismatch or error
        // gives -1, which fails the comparison with kSize.
        done.set_value(n == 0 ? position : -1);
    });
    std::future<qint64> result = done.get_future();
    // Polls the future while running the event loop, so this thread keeps handling events during
    // the read.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    worker.join();
    QCOMPARE(result.get(), kSize);
}

void TestAsyncSocket::readerTimesOutAndWindowCloseWakesIt() {
    // The peer reads one byte and never answers, so every read on the client side can only time
    // out or be woken.
    ScriptedPeer silent([](ScriptedPeer::Connection& c) { c.Read(1); });
    RecordingSocket socket;
    QVERIFY(socket.Create());
    socket.Connect("127.0.0.1", silent.Port());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    QVERIFY(socket.HandOff());
    std::promise<std::pair<int, int>> firstWait;
    std::promise<std::pair<int, int>> secondWait;
    std::atomic<bool> waitingAgain = false;
    std::thread worker([&] {
        char buffer[1024];
        int n = socket.ReceiveWait(buffer, sizeof buffer, 50);
        firstWait.set_value({n, LastError()});
        waitingAgain = true;
        n = socket.ReceiveWait(buffer, sizeof buffer, 60000);
        secondWait.set_value({n, LastError()});
    });
    // The 50 ms wait ends in SOCKET_ERROR with WSAETIMEDOUT; the second, 60 s wait must be woken
    // by Close on this thread and report WSAESHUTDOWN.
    QCOMPARE(firstWait.get_future().get(), std::make_pair(SOCKET_ERROR, int(WSAETIMEDOUT)));
    QTRY_VERIFY(waitingAgain.load());
    // The extra 20 ms lets the worker get into the second ReceiveWait before Close runs.
    QTest::qWait(20);
    socket.Close();
    std::future<std::pair<int, int>> second = secondWait.get_future();
    QCOMPARE(second.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    worker.join();
    QCOMPARE(second.get(), std::make_pair(SOCKET_ERROR, int(WSAESHUTDOWN)));
}

void TestAsyncSocket::socketDestroyedDuringASlowLookup() {
    // The lookup outlives the socket and, with it gone, the thread's last one.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> answered;
    CAsyncSocketEx::SetResolver(
        [released, &answered](const QString&, int& error) -> std::optional<in_addr_t> {
            // The lookup blocks until release is set, and the socket is destroyed at the end of
            // the block while its lookup is still pending.
            released.wait();
            error = WSAHOST_NOT_FOUND;
            answered.set_value();
            return std::nullopt;
        });
    {
        RecordingSocket socket;
        QVERIFY(socket.Create());
        QVERIFY(socket.Connect("slow.test", 80));
    }
    release.set_value();
    answered.get_future().wait();
    QTest::qWait(50);
    // Brings back a fresh fixture and the loopback resolver, since the slow resolver is still
    // installed.
    initTestCase();
    // The thread's sockets work as before.
    RecordingSocket next;
    QVERIFY(next.Create());
    QVERIFY(next.Connect("melodex.test", m_server->Port()));
    QTRY_COMPARE_WITH_TIMEOUT(next.Count(FD_CONNECT), 1, 5000);
    QCOMPARE(next.events.first().error, 0);
}

// With only FD_CONNECT selected, the request is still sent from OnConnect, but no read, write or
// close event arrives for 100 ms. After FD_READ | FD_CLOSE is selected, the answer and the close
// arrive, and FD_WRITE never does because it is not in the mask.
void TestAsyncSocket::asyncSelectChangesWhatIsDelivered() {
    RecordingSocket socket;
    QVERIFY(socket.Create());
    socket.sendOnConnect = "GET /later HTTP/1.1\r\nConnection: close\r\n\r\n";
    QVERIFY(socket.AsyncSelect(FD_CONNECT));
    socket.Connect("127.0.0.1", m_server->Port());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    QTest::qWait(100);
    QCOMPARE(socket.events.size(), 1); // no write, read or close events
    QVERIFY(socket.AsyncSelect(FD_READ | FD_CLOSE));
    QTRY_VERIFY_WITH_TIMEOUT(socket.received.endsWith("hello /later"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CLOSE), 1, 5000);
    QCOMPARE(socket.Count(FD_WRITE), 0);
}

QTEST_GUILESS_MAIN(TestAsyncSocket)
#include "tst_asyncsocket.moc"
