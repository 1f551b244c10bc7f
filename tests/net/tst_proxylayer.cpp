/*
 * Drives CProxySocketLayer through fake proxies on loopback. Each test attaches the layer to a
 * RecordingSocket and connects through a ScriptedPeer that plays the proxy's side of a SOCKS4,
 * SOCKS4A, SOCKS5 or HTTP CONNECT handshake. It then checks the events and reports the socket
 * recorded. initTestCase installs a resolver once, and that resolver decides whether a target name
 * is sent as an address or handed to the proxy. Failure rows pick a named script from
 * FailingProxies, while handshake rows script the proxy inline and then check that the tunnel
 * carries data both ways.
 */
#include "CProxySocketLayer.h"
#include "RecordingSocket.h"
#include "ScriptedPeer.h"

#include <QTest>

#include <future>
#include <thread>

using namespace Winsock;
using Conn = ScriptedPeer::Connection;

namespace {

// Builds a byte string from small integers, each truncated to a char: Bytes({5, 0}) gives 0x05
// 0x00. A value such as 255 becomes a negative char with the same bit pattern.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int value : values)
        bytes += char(value);
    return bytes;
}

// A ten-byte SOCKS5 reply with an IPv4 bound address: version 5, the code, a reserved 0, address
// type 1, four address bytes and a two-byte port.
QByteArray Socks5Reply(int code) {
    return Bytes({5, code, 0, 1, 127, 0, 0, 1, 0, 80});
}

// Scripts of proxies that fail in every way a proxy can.
const QMap<QString, ScriptedPeer::Script>& FailingProxies() {
    // The map is built once, on the first call, by the immediately invoked lambda. Keys must match
    // the script column of failures_data exactly, because QMap::value gives a default-constructed
    // script for a missing key.
    static const QMap<QString, ScriptedPeer::Script> scripts = [] {
        QMap<QString, ScriptedPeer::Script> map;
        // SOCKS4 rejections: the proxy reads the 9-byte request (version, command, two port bytes,
        // four address bytes, zero user-id terminator) and answers with 8 bytes whose second byte
        // is the code.
        for (const int code : {91, 92, 93, 94})
            map.insert(QString("socks4 %1").arg(code), [code](Conn& c) {
                c.Read(9);
                c.Write(Bytes({0, code, 0, 0, 0, 0, 0, 0}));
            });
        // The code 90 would grant the request, but the first byte is 1 instead of 0, so only the
        // version check can fail it.
        map.insert("socks4 version", [](Conn& c) {
            c.Read(9);
            c.Write(Bytes({1, 90, 0, 0, 0, 0, 0, 0}));
        });
        // SOCKS5 reply codes 1 to 9, sent after accepting a 3-byte no-login greeting (version, one
        // method, method 0) and a 10-byte connect request by IPv4 address.
        for (int code = 1; code <= 9; ++code)
            map.insert(QString("socks5 %1").arg(code), [code](Conn& c) {
                c.Read(3);
                c.Write(Bytes({5, 0}));
                c.Read(10);
                c.Write(Socks5Reply(code));
            });
        // Method byte 255 refuses every method the layer offered.
        map.insert("socks5 no acceptable method", [](Conn& c) {
            c.Read(3);
            c.Write(Bytes({5, 255}));
        });
        // The greeting answer carries version 4 where 5 belongs.
        map.insert("socks5 bad version", [](Conn& c) {
            c.Read(3);
            c.Write(Bytes({4, 0}));
        });
        // The proxy selects method 2 although its row runs without credentials, so the layer never
        // offered it.
        map.insert("socks5 wants a login", [](Conn& c) {
            c.Read(3);
            c.Write(Bytes({5, 2}));
        });
        // The proxy picks method 2, then answers the login with status 1, which rejects it.
        map.insert("socks5 rejects the login", [](Conn& c) {
            c.Read(4);
            c.Write(Bytes({5, 2}));
            c.Read(1 + 1 + 2 + 1 + 2);
            c.Write(Bytes({1, 1}));
        });
        // The reply does not begin with an HTTP status line.
        map.insert("http not http", [](Conn& c) {
            c.ReadUntil("\r\n\r\n");
            c.Write("SSH-2.0-OpenSSH\r\n\r\n");
        });
        // The header runs past 4100 bytes before its blank line, so the layer reports its header
        // size limit as exceeded.
        map.insert("http header too long", [](Conn& c) {
            c.ReadUntil("\r\n\r\n");
            c.Write("HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(4100, 'x') + "\r\n\r\n");
        });
        // Its row runs with a login and expects report code 3, whereas the other HTTP failures
        // expect 2.
        map.insert("http 407", [](Conn& c) {
            c.ReadUntil("\r\n\r\n");
            c.Write("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
        });
        // A non-2xx status; its row expects the status line itself as the report text.
        map.insert("http 403", [](Conn& c) {
            c.ReadUntil("\r\n\r\n");
            c.Write("HTTP/1.1 403 Forbidden\r\n\r\n");
        });
        return map;
    }();
    return scripts;
}

} // namespace

class TestProxyLayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failures_data();
    void failures();
    void handshakes_data();
    void handshakes();
    void socks4CannotSendAnUnresolvedName();
    void connectToAMissingProxy();
    void proxyClosesMidHandshake_data();
    void proxyClosesMidHandshake();
    void socks5ReplyCarriesItsAddressType_data();
    void socks5ReplyCarriesItsAddressType();
    void bytesAfterTheConnectAnswerArrive_data();
    void bytesAfterTheConnectAnswerArrive();
    void requestsAProxyCannotCarryAreRefused_data();
    void requestsAProxyCannotCarryAreRefused();

private:
    // Connects through a proxy at the peer; returns when the owner has its connect event.
    void ConnectThrough(RecordingSocket& socket, CProxySocketLayer& layer, const QString& target,
                        ProxyType type, bool login, quint16 proxyPort);
};

void TestProxyLayer::initTestCase() {
    CAsyncSocketEx::SetResolver([](const QString& host, int& error) -> std::optional<in_addr_t> {
        if (host == "melodex.test")
            return htonl(INADDR_LOOPBACK);
        error = WSAHOST_NOT_FOUND;
        return std::nullopt;
    });
}

// A failed check in this helper returns from the helper only; the calling test then goes on to its
// own checks.
void TestProxyLayer::ConnectThrough(RecordingSocket& socket, CProxySocketLayer& layer,
                                    const QString& target, ProxyType type, bool login,
                                    quint16 proxyPort) {
    // The proxy is set before the layer is attached and the socket created.
    if (login)
        layer.SetProxy(type, "127.0.0.1", proxyPort, "user", "pw");
    else
        layer.SetProxy(type, "127.0.0.1", proxyPort);
    QVERIFY(socket.AppendLayer(&layer));
    QVERIFY(socket.Create());
    // Connect may succeed at once, or return false with WSAEWOULDBLOCK while the handshake runs.
    const bool connected = socket.Connect(target, 80);
    QVERIFY(connected || LastError() == WSAEWOULDBLOCK);
    // Until the connect event, owner data must be refused with WSAEWOULDBLOCK, so no owner bytes
    // reach the proxy mid-handshake.
    QCOMPARE(socket.Send("early", 5), SOCKET_ERROR);
    QCOMPARE(LastError(), int(WSAEWOULDBLOCK));
    // Waits up to 5 s, processing events, until exactly one connect event has arrived, whether it
    // reports success or failure.
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
}

// Each row gives a FailingProxies key, the proxy type, whether credentials are set, the value1
// expected in the first report of type 1, and the exact text expected with it.
void TestProxyLayer::failures_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<ProxyType>("type");
    QTest::addColumn<bool>("login");
    QTest::addColumn<int>("report");
    QTest::addColumn<QByteArray>("text");
    const ProxyType s4 = ProxyType::Socks4, s5 = ProxyType::Socks5, h = ProxyType::Http11;
    QTest::newRow("socks4 91") << "socks4 91" << s4 << false << 2
                               << QByteArray("Request rejected or failed");
    QTest::newRow("socks4 92") << "socks4 92" << s4 << false << 2
                               << QByteArray("Failed to connect to 'identd'");
    QTest::newRow("socks4 93") << "socks4 93" << s4 << false << 2
                               << QByteArray("'identd' user-id error");
    QTest::newRow("socks4 94") << "socks4 94" << s4 << false << 2
                               << QByteArray("Unknown command: 94");
    QTest::newRow("socks4 version")
        << "socks4 version" << s4 << false << 2 << QByteArray("Unknown protocol version: 1");
    const char* socks5Texts[] = {"General SOCKS server failure",
                                 "Connection not allowed by ruleset",
                                 "Network unreachable",
                                 "Host unreachable",
                                 "Connection refused",
                                 "TTL expired",
                                 "Command not supported",
                                 "Address type not supported",
                                 "Unknown reply: 9"};
    // socks5Texts is indexed by code - 1, so code 1 maps to the first entry and code 9 to "Unknown
    // reply: 9".
    for (int code = 1; code <= 9; ++code)
        QTest::newRow(qPrintable(QString("socks5 %1").arg(code)))
            << QString("socks5 %1").arg(code) << s5 << false << 2
            << QByteArray(socks5Texts[code - 1]);
    // The row name differs from its script key; only the key in the second column selects the
    // script.
    QTest::newRow("socks5 5/255") << "socks5 no acceptable method" << s5 << true << 4
                                  << QByteArray();
    QTest::newRow("socks5 bad version") << "socks5 bad version" << s5 << false << 2 << QByteArray();
    QTest::newRow("socks5 login missing")
        << "socks5 wants a login" << s5 << false << 6 << QByteArray();
    QTest::newRow("socks5 login rejected")
        << "socks5 rejects the login" << s5 << true << 5 << QByteArray();
    QTest::newRow("http not http")
        << "http not http" << h << false << 2 << QByteArray("Invalid HTTP response");
    QTest::newRow("http header too long")
        << "http header too long" << h << false << 2
        << QByteArray("Invalid HTTP response - Header size exceeds limit");
    QTest::newRow("http 407") << "http 407" << h << true << 3 << QByteArray();
    QTest::newRow("http 403") << "http 403" << h << false << 2
                              << QByteArray("HTTP/1.1 403 Forbidden");
}

// Every failure, whatever handshake step it happens at, must produce WSAECONNABORTED on the first
// event, which is the connect event.
void TestProxyLayer::failures() {
    QFETCH(QString, script);
    QFETCH(ProxyType, type);
    QFETCH(bool, login);
    QFETCH(int, report);
    QFETCH(QByteArray, text);
    // An unknown key yields a default-constructed script from QMap::value.
    ScriptedPeer proxy(FailingProxies().value(script));
    CProxySocketLayer layer; // outlives the socket it serves
    RecordingSocket socket;
    ConnectThrough(socket, layer, "127.0.0.1", type, login, proxy.Port());
    QCOMPARE(socket.events.first(), (RecordingSocket::Event{FD_CONNECT, WSAECONNABORTED}));
    // Only the first report of type 1 is checked; reports of other types are ignored.
    const auto found = std::find_if(socket.reports.begin(), socket.reports.end(),
                                    [](const auto& r) { return r.type == 1; });
    QVERIFY(found != socket.reports.end());
    QCOMPARE(found->value1, report);
    QCOMPARE(found->text, text);
    // After the failure, the layer's Step() must be back at 0.
    QCOMPARE(layer.Step(), 0);
}

// expectedRequest is every byte the proxy must receive before the tunnel opens, with all handshake
// rounds concatenated. pickNoLogin makes a SOCKS5 proxy choose method 0 even though credentials
// were offered.
void TestProxyLayer::handshakes_data() {
    QTest::addColumn<ProxyType>("type");
    QTest::addColumn<bool>("login");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("expectedRequest");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("pickNoLogin");
    const QByteArray port80 = Bytes({0, 80});
    // SOCKS4 replies are written with WriteSlowly, so the layer has to collect the 8-byte reply
    // across several reads.
    QTest::newRow("socks4 by address, reply byte by byte")
        << ProxyType::Socks4 << false << "127.0.0.1"
        << Bytes({4, 1}) + port80 + Bytes({127, 0, 0, 1, 0}) << Bytes({0, 90, 0, 0, 0, 0, 0, 0})
        << false;
    QTest::newRow("socks4a by name")
        << ProxyType::Socks4A << false << "remote.example"
        << Bytes({4, 1}) + port80 + Bytes({0, 0, 0, 1, 0}) + "remote.example" + Bytes({0})
        << Bytes({0, 90, 0, 0, 0, 0, 0, 0}) << false;
    // A name the resolver knows is sent as its address, so the request equals plain SOCKS4's.
    QTest::newRow("socks4a, a local name goes as an address")
        << ProxyType::Socks4A << false << "melodex.test"
        << Bytes({4, 1}) + port80 + Bytes({127, 0, 0, 1, 0}) << Bytes({0, 90, 0, 0, 0, 0, 0, 0})
        << false;
    // After the greeting 5 1 0, the connect uses address type 3 with a length byte of 14 for
    // "remote.example", then the name and the port.
    QTest::newRow("socks5 by name")
        << ProxyType::Socks5 << false << "remote.example"
        << Bytes({5, 1, 0}) + Bytes({5, 1, 0, 3, 14}) + "remote.example" + port80 << Socks5Reply(0)
        << false;
    // The greeting offers methods 2 and 0. The login then sends version 1, length 4, "user",
    // length 2 and "pw", and the connect by IPv4 follows.
    QTest::newRow("socks5 with login")
        << ProxyType::Socks5 << true << "127.0.0.1"
        << Bytes({5, 2, 2, 0}) + Bytes({1, 4}) + "user" + Bytes({2}) + "pw" +
               Bytes({5, 1, 0, 1, 127, 0, 0, 1}) + port80
        << Socks5Reply(0) << false;
    // Same greeting as the login row, but the proxy picks method 0, so the connect request comes
    // directly after the greeting.
    QTest::newRow("socks5 login not needed")
        << ProxyType::Socks5 << true << "127.0.0.1"
        << Bytes({5, 2, 2, 0}) + Bytes({5, 1, 0, 1, 127, 0, 0, 1}) + port80 << Socks5Reply(0)
        << true;
    // HTTP/1.0 CONNECT sends no Host header.
    QTest::newRow("http/1.0") << ProxyType::Http10 << false << "remote.example"
                              << QByteArray("CONNECT remote.example:80 HTTP/1.0\r\n\r\n")
                              << QByteArray("HTTP/1.0 200 Connection established\r\n\r\n") << false;
    // HTTP/1.1 adds a Host header and, with a login, both an Authorization and a
    // Proxy-Authorization header carrying the same Basic value.
    QTest::newRow("http/1.1 with login")
        << ProxyType::Http11 << true << "127.0.0.1"
        << QByteArray("CONNECT 127.0.0.1:80 HTTP/1.1\r\nHost: 127.0.0.1:80\r\nAuthorization: Basic "
                      "dXNlcjpwdw==\r\nProxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << false;
}

// The proxy script records every request byte, replies, and then relays one ping; the test checks
// the exact events, the request, and that the tunnel works.
void TestProxyLayer::handshakes() {
    QFETCH(ProxyType, type);
    QFETCH(bool, login);
    QFETCH(QString, target);
    QFETCH(QByteArray, expectedRequest);
    QFETCH(QByteArray, reply);
    QFETCH(bool, pickNoLogin);
    QByteArray request;
    ScriptedPeer proxy([&](Conn& c) {
        if (type == ProxyType::Socks5) {
            // The greeting is 3 bytes with one offered method and 4 bytes with two.
            request = c.Read(login ? 4 : 3);
            // Method 2 is chosen only when credentials were offered and the row does not ask for
            // no-login.
            c.Write(Bytes({5, login && !pickNoLogin ? 2 : 0}));
            if (login && !pickNoLogin) {
                // 1+1+4+1+2 counts version, user length, "user", password length and "pw".
                request += c.Read(1 + 1 + 4 + 1 + 2);
                // Status 0 accepts the login.
                c.Write(Bytes({1, 0}));
            }
            // The connect request is the expected total minus the bytes already read, so a request
            // of any other length fails the comparison below.
            request += c.Read(expectedRequest.size() - request.size());
            c.Write(reply);
        } else if (type >= ProxyType::Http10) {
            request = c.ReadUntil("\r\n\r\n");
            c.WriteSlowly(reply, 1);
        } else {
            request = c.Read(expectedRequest.size());
            c.WriteSlowly(reply);
        }
        // Now a tunnel: the owner's data comes through, and an answer goes back.
        if (c.Read(4) == "ping")
            c.Write("pong");
    });
    CProxySocketLayer layer; // outlives the socket it serves
    RecordingSocket socket;
    ConnectThrough(socket, layer, target, type, login, proxy.Port());
    // A successful connect must give exactly three events: the connect, a read and a write.
    QTRY_COMPARE_WITH_TIMEOUT(socket.events.size(), 3, 5000);
    // Waiting 30 ms lets any stray extra event arrive before the exact comparison.
    QTest::qWait(30);
    QCOMPARE(socket.events,
             (QList<RecordingSocket::Event>{{FD_CONNECT, 0}, {FD_READ, 0}, {FD_WRITE, 0}}));
    QCOMPARE(request, expectedRequest);
    // The tunnel is open, so these 4 bytes satisfy the script's Read(4), and it answers "pong".
    QCOMPARE(socket.Send("ping", 4), 4);
    QTRY_COMPARE_WITH_TIMEOUT(socket.received, QByteArray("pong"), 5000);
}

// SOCKS4 carries only an IPv4 address, and "remote.example" fails the test resolver. The refusal
// must therefore come as a connect event with WSAEINVAL and a CannotResolveTarget report.
void TestProxyLayer::socks4CannotSendAnUnresolvedName() {
    ScriptedPeer proxy([](Conn&) {});
    CProxySocketLayer layer; // outlives the socket it serves
    RecordingSocket socket;
    layer.SetProxy(ProxyType::Socks4, "127.0.0.1", proxy.Port());
    socket.AppendLayer(&layer);
    QVERIFY(socket.Create());
    // The name is looked up off the socket's thread: the refusal is the connect event.
    QVERIFY(!socket.Connect("remote.example", 80));
    QCOMPARE(LastError(), int(WSAEWOULDBLOCK));
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    QCOMPARE(socket.events.first(), (RecordingSocket::Event{FD_CONNECT, WSAEINVAL}));
    QVERIFY(std::any_of(socket.reports.begin(), socket.reports.end(), [](const auto& r) {
        return r.type == 1 && r.value1 == CProxySocketLayer::CannotResolveTarget;
    }));
}

// The peer goes out of scope before the connect, and the connect to its old port must fail as
// WSAECONNREFUSED.
void TestProxyLayer::connectToAMissingProxy() {
    quint16 port;
    {
        ScriptedPeer gone([](Conn&) {});
        port = gone.Port();
    }
    CProxySocketLayer layer; // outlives the socket it serves
    RecordingSocket socket;
    layer.SetProxy(ProxyType::Socks5, "127.0.0.1", port);
    socket.AppendLayer(&layer);
    QVERIFY(socket.Create());
    // The return value is ignored; only the recorded connect event is checked.
    socket.Connect("127.0.0.1", 80);
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    QCOMPARE(socket.events.first(), (RecordingSocket::Event{FD_CONNECT, WSAECONNREFUSED}));
    // value2 of the report must carry the socket error.
    QVERIFY(std::any_of(socket.reports.begin(), socket.reports.end(), [](const auto& r) {
        return r.type == 1 && r.value1 == CProxySocketLayer::ProxyConnectFailed &&
               r.value2 == WSAECONNREFUSED;
    }));
}

// readBeforeClosing is the number of bytes the script reads before it ends. -1 sends 3 of the 8
// SOCKS4 reply bytes, and -2 sends an HTTP status line without the blank line that ends the
// header.
void TestProxyLayer::proxyClosesMidHandshake_data() {
    QTest::addColumn<ProxyType>("type");
    QTest::addColumn<bool>("login");
    QTest::addColumn<int>("readBeforeClosing");
    QTest::newRow("socks4") << ProxyType::Socks4 << false << 9;
    QTest::newRow("socks4, half a reply") << ProxyType::Socks4 << false << -1;
    QTest::newRow("socks4a") << ProxyType::Socks4A << false << 3;
    QTest::newRow("socks5 greeting") << ProxyType::Socks5 << false << 3;
    QTest::newRow("socks5 login") << ProxyType::Socks5 << true << 4;
    QTest::newRow("http/1.0") << ProxyType::Http10 << false << 10;
    QTest::newRow("http/1.1, half an answer") << ProxyType::Http11 << false << -2;
}

// Wherever the proxy stops, the owner must see exactly one connect event with an error, and Step()
// must return to 0.
void TestProxyLayer::proxyClosesMidHandshake() {
    QFETCH(ProxyType, type);
    QFETCH(bool, login);
    QFETCH(int, readBeforeClosing);
    ScriptedPeer proxy([readBeforeClosing](Conn& c) {
        if (readBeforeClosing == -1) {
            c.Read(9);
            c.Write(Bytes({0, 90, 0}));
        } else if (readBeforeClosing == -2) {
            c.ReadUntil("\r\n\r\n");
            c.Write("HTTP/1.1 200 Connection established\r\n");
        } else {
            c.Read(readBeforeClosing);
        }
    });
    CProxySocketLayer layer; // outlives the socket it serves
    RecordingSocket socket;
    ConnectThrough(socket, layer, "127.0.0.1", type, login, proxy.Port());
    // Waits so that any extra event would show before the count is checked.
    QTest::qWait(30);
    QCOMPARE(socket.events.size(), 1);
    QCOMPARE(socket.events.first().event, int(FD_CONNECT));
    QVERIFY(socket.events.first().error != 0);
    QCOMPARE(layer.Step(), 0);
}

// A SOCKS5 bound address changes length with its type: type 3 is a length byte (13 here) and the
// name, and type 4 is sixteen bytes. The layer must read the type to find where the reply ends.
void TestProxyLayer::socks5ReplyCarriesItsAddressType_data() {
    QTest::addColumn<QByteArray>("boundAddress");
    QTest::newRow("domain name") << Bytes({3, 13}) + "proxy.example";
    QTest::newRow("ipv6") << Bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
}

void TestProxyLayer::socks5ReplyCarriesItsAddressType() {
    QFETCH(QByteArray, boundAddress);
    const QByteArray serverBytes = "the server's first bytes";
    ScriptedPeer proxy([&](Conn& c) {
        c.Read(3);
        c.Write(Bytes({5, 0}));
        c.Read(10);
        // The reply and the relayed bytes behind it in one piece.
        c.Write(Bytes({5, 0, 0}) + boundAddress + Bytes({0x1f, 0x90}) + serverBytes);
        // Waiting for one more byte keeps the script from ending while the test checks the relayed
        // bytes.
        c.Read(1);
    });
    CProxySocketLayer layer; // outlives the socket it serves
    RecordingSocket socket;
    ConnectThrough(socket, layer, "127.0.0.1", ProxyType::Socks5, false, proxy.Port());
    QCOMPARE(socket.events.first(), (RecordingSocket::Event{FD_CONNECT, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(socket.received, serverBytes, 5000);
}

void TestProxyLayer::bytesAfterTheConnectAnswerArrive_data() {
    QTest::addColumn<bool>("handOff");
    QTest::newRow("to the owner's read event") << false;
    QTest::newRow("to a worker after the hand-off") << true;
}

// The target server's bytes come in the same write as the 200 answer, so the layer has to pass on
// whatever follows the header's blank line.
void TestProxyLayer::bytesAfterTheConnectAnswerArrive() {
    QFETCH(bool, handOff);
    const QByteArray serverBytes = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    ScriptedPeer proxy([&](Conn& c) {
        c.ReadUntil("\r\n\r\n");
        c.Write("HTTP/1.1 200 Connection established\r\n\r\n" + serverBytes);
        c.Read(1);
    });
    CProxySocketLayer layer; // outlives the socket it serves
    RecordingSocket socket;
    layer.SetProxy(ProxyType::Http11, "127.0.0.1", proxy.Port());
    socket.AppendLayer(&layer);
    QVERIFY(socket.Create());
    // With only FD_CONNECT selected, no read event fires, so the relayed bytes must still be
    // waiting when the worker calls ReceiveWait.
    if (handOff)
        socket.AsyncSelect(FD_CONNECT); // the owner leaves the bytes to its worker
    socket.Connect("127.0.0.1", 80);
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 5000);
    QCOMPARE(socket.events.first(), (RecordingSocket::Event{FD_CONNECT, 0}));
    if (!handOff) {
        QTRY_COMPARE_WITH_TIMEOUT(socket.received, serverBytes, 5000);
        return;
    }
    // The hand-off happens after the connect event and before the worker thread starts.
    QVERIFY(socket.HandOff());
    std::promise<QByteArray> read;
    std::thread worker([&] {
        char buffer[4096];
        const int n = socket.ReceiveWait(buffer, sizeof buffer, 0);
        read.set_value(n > 0 ? QByteArray(buffer, n) : QByteArray());
        // The worker closes the socket on its own thread once it has read.
        socket.Close();
    });
    // get() blocks until the worker has stored its result. The join must then happen before the
    // socket leaves scope, because destroying a joinable std::thread terminates the program.
    QCOMPARE(read.get_future().get(), serverBytes);
    worker.join();
}

// Each row must be refused before the proxy is contacted. Lengths of 256 and 300 cannot fit in a
// one-byte length field, and the CR LF target would add a header line to the CONNECT request.
void TestProxyLayer::requestsAProxyCannotCarryAreRefused_data() {
    QTest::addColumn<ProxyType>("type");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    const QString longName = QString(256, 'a');
    QTest::newRow("socks5 target name") << ProxyType::Socks5 << longName << QString() << QString();
    QTest::newRow("socks4a target name")
        << ProxyType::Socks4A << longName << QString() << QString();
    QTest::newRow("socks5 user name") << ProxyType::Socks5 << "127.0.0.1" << longName << "pw";
    QTest::newRow("socks5 password, by address") << ProxyType::Socks5 << "127.0.0.1"
                                                 << "user" << QString(300, 'p');
    QTest::newRow("http target with CR LF")
        << ProxyType::Http11 << "remote.example:80 HTTP/1.1\r\nX-Injected: 1" << QString()
        << QString();
}

// Connect must fail at once with WSAEINVAL and a HandshakeFailed report with some text, and the
// proxy must never be contacted.
void TestProxyLayer::requestsAProxyCannotCarryAreRefused() {
    QFETCH(ProxyType, type);
    QFETCH(QString, target);
    QFETCH(QString, user);
    QFETCH(QString, password);
    std::atomic<bool> contacted = false;
    ScriptedPeer proxy([&](Conn&) { contacted = true; });
    CProxySocketLayer layer; // outlives the socket it serves
    RecordingSocket socket;
    // An empty user means the proxy is set without credentials.
    if (user.isEmpty())
        layer.SetProxy(type, "127.0.0.1", proxy.Port());
    else
        layer.SetProxy(type, "127.0.0.1", proxy.Port(), user, password);
    socket.AppendLayer(&layer);
    QVERIFY(socket.Create());
    QVERIFY(!socket.Connect(target, 80));
    QCOMPARE(LastError(), int(WSAEINVAL));
    const auto found = std::find_if(socket.reports.begin(), socket.reports.end(),
                                    [](const auto& r) { return r.type == 1; });
    QVERIFY(found != socket.reports.end());
    QCOMPARE(found->value1, int(CProxySocketLayer::HandshakeFailed));
    QVERIFY(!found->text.isEmpty());
    // The 30 ms wait gives any connection to the proxy time to happen before the test checks that
    // none did.
    QTest::qWait(30);
    QVERIFY(!contacted);
}

QTEST_GUILESS_MAIN(TestProxyLayer)
#include "tst_proxylayer.moc"
