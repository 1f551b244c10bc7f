#include "CSocketHelperWindow.h"
#include "FixtureHttpServer.h"
#include "RecordingSocket.h"

#include <QTest>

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
    QTest::qWait(10);
}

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
    const CAsyncSocketEx::Handle stale = first.SocketHandle();
    first.Close();
    RecordingSocket second;
    QVERIFY(second.Create());
    // The system hands the descriptor out again; the registration tells them apart.
    QCOMPARE(second.SocketHandle().fd, stale.fd);
    second.Helper()->DispatchNotification(second.TableIndex(), stale, FD_CONNECT, 0);
    second.Helper()->DispatchNotification(second.TableIndex(), second.SocketHandle(), FD_CLOSE, 0);
    QCOMPARE(second.events, (QList<RecordingSocket::Event>{{FD_CLOSE, 0}}));
    QVERIFY(first.events.isEmpty());
}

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

void TestAsyncSocket::layersBeforeCreateOnly() {
    RecordingSocket socket;
    CSocketLayer layer;
    QVERIFY(socket.Create());
    QVERIFY(!socket.AppendLayer(&layer));
    socket.Close();
    QVERIFY(socket.AppendLayer(&layer));
    QVERIFY(socket.Create());
    QCOMPARE(layer.State(), int(CSocketLayer::Unconnected));
}

void TestAsyncSocket::layerRefusesDataBeforeConnect() {
    RecordingSocket socket;
    CSocketLayer layer;
    QVERIFY(socket.AppendLayer(&layer));
    QCOMPARE(socket.Send("x", 1), SOCKET_ERROR);
    QCOMPARE(LastError(), int(WSAENOTSOCK));
    QVERIFY(socket.Create());
    // The owner's report handler spoils the last error; the caller still reads the connect's.
    if (!socket.Connect("127.0.0.1", m_server->Port()))
        QCOMPARE(LastError(), int(WSAEWOULDBLOCK));
    QVERIFY(socket.reports.size() >= 2); // Unconnected, then Connecting
    QCOMPARE(layer.State(), int(CSocketLayer::Connecting));
    QCOMPARE(socket.Send("x", 1), SOCKET_ERROR);
    QCOMPARE(LastError(), int(WSAENOTCONN));
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    QCOMPARE(layer.State(), int(CSocketLayer::Connected));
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
    std::thread([&socket] { socket.Close(); }).join();
    socket.events.clear();
    helper->DispatchNotification(index, handle, FD_READ, WSAECONNRESET);
    QTest::qWait(50);
    QVERIFY(socket.events.isEmpty());
    QCOMPARE(socket.SocketHandle().fd, -1);
}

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
    QVERIFY(layer.PostEvent(FD_WRITE, 0, true));
    socket.Close();
    QTest::qWait(50);
    QVERIFY(socket.events.isEmpty());
    QVERIFY(!layer.PostEvent(FD_WRITE, 0, true));
}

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

QTEST_GUILESS_MAIN(TestAsyncSocket)
#include "tst_asyncsocket.moc"
