// The proxy layer against real proxy servers from the system's packages,
// each started here on 127.0.0.1 from a configuration of its own.

#include "CProxySocketLayer.h"
#include "FixtureHttpServer.h"
#include "MiniBrowser.h"
#include "ProxyServer.h"
#include "RecordingSocket.h"

#include <QProcess>
#include <QTest>

#include <unistd.h>

using namespace Winsock;

namespace {
// The account is created for dante's login test and deleted in cleanupTestCase only if this run
// made it.
constexpr auto kTestUser = "melodexproxytest";
constexpr auto kTestPassword = "Mel0dex-pw";

} // namespace

// Each test starts its proxy through ProxyServer and skips with Problem() as the reason when the
// program cannot be started.
class TestRealProxies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void danteSocks4();
    void danteSocks5();
    void danteSocks5WithLogin();
    void microsocksWithLogin();
    void perlSocks4A();
    void tinyproxyConnect_data();
    void tinyproxyConnect();
    void tinyproxyDemandsLogin();
    void searchBrowserUsesTheProxy_data();
    void searchBrowserUsesTheProxy();

private:
    // Fetches a page of the local HTTP server through a proxy.
    void FetchThrough(ProxyType type, quint16 proxyPort, const QString& target,
                      const QString& user = {}, const QString& password = {});

    // The local HTTP server at the end of every tunnel; the checks expect its answer to end with
    // "hello " followed by the request path.
    std::unique_ptr<FixtureHttpServer> m_server;
    // Set once the throwaway account exists, so cleanup deletes an account only if this run made
    // it.
    bool m_madeUser = false;
};

void TestRealProxies::initTestCase() {
    m_server = std::make_unique<FixtureHttpServer>(FixtureHttpServer::Hello());
    QVERIFY(m_server->Start());
    // Only loopback addresses are ever looked up; any other name fails here,
    // so SOCKS4A and SOCKS5 hand names to the proxy.
    CAsyncSocketEx::SetResolver([](const QString& host, int& error) -> std::optional<in_addr_t> {
        Q_UNUSED(host);
        error = WSAHOST_NOT_FOUND;
        return std::nullopt;
    });
}

// userdel's exit code is not checked.
void TestRealProxies::cleanupTestCase() {
    if (m_madeUser)
        QProcess::execute("userdel", {kTestUser});
}

// Sets the proxy, attaches the layer, and queues a GET to be sent on connect. It then waits up to
// 10 s each for a clean connect event and for the server's answer to come back through the proxy.
void TestRealProxies::FetchThrough(ProxyType type, quint16 proxyPort, const QString& target,
                                   const QString& user, const QString& password) {
    CProxySocketLayer layer;
    RecordingSocket socket;
    if (user.isEmpty())
        layer.SetProxy(type, "127.0.0.1", proxyPort);
    else
        layer.SetProxy(type, "127.0.0.1", proxyPort, user, password);
    QVERIFY(socket.AppendLayer(&layer));
    QVERIFY(socket.Create());
    // "Connection: close" asks the server to end the connection after its answer.
    socket.sendOnConnect = "GET /through HTTP/1.1\r\nConnection: close\r\n\r\n";
    // The target port is the fixture server's own port, and the proxy connects there on the
    // socket's behalf.
    const bool connected = socket.Connect(target, m_server->Port());
    QVERIFY(connected || LastError() == WSAEWOULDBLOCK);
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 10000);
    QCOMPARE(socket.events.first(), (RecordingSocket::Event{FD_CONNECT, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(socket.received.endsWith("hello /through"), 10000);
}

// The configuration is built with "none", and the test connects without credentials.
void TestRealProxies::danteSocks4() {
    ProxyServer dante;
    if (!dante.Start("danted", {"-f", dante.WriteFile("danted.conf", ProxyServer::DanteConfig(
                                                                         dante.Port(), "none"))}))
        QSKIP(qPrintable(dante.Problem()));
    FetchThrough(ProxyType::Socks4, dante.Port(), "127.0.0.1");
}

void TestRealProxies::danteSocks5() {
    ProxyServer dante;
    if (!dante.Start("danted", {"-f", dante.WriteFile("danted.conf", ProxyServer::DanteConfig(
                                                                         dante.Port(), "none"))}))
        QSKIP(qPrintable(dante.Problem()));
    FetchThrough(ProxyType::Socks5, dante.Port(), "127.0.0.1");
}

void TestRealProxies::danteSocks5WithLogin() {
    // dante checks the login against the system's accounts: a throwaway one.
    if (::geteuid() != 0)
        QSKIP("making a throwaway account for dante's login needs root");
    // The account is made once per run. A leftover account with the same name is deleted first,
    // and that result is ignored.
    if (!m_madeUser) {
        QProcess::execute("userdel", {kTestUser});
        // -M skips the home directory and /usr/sbin/nologin denies a shell, so the account only
        // serves the password check.
        QCOMPARE(QProcess::execute("useradd", {"-M", "-s", "/usr/sbin/nologin", kTestUser}), 0);
        m_madeUser = true;
        QProcess chpasswd;
        chpasswd.start("chpasswd");
        // chpasswd reads "name:password" lines from standard input; closing the write channel ends
        // its input.
        chpasswd.write(QByteArray(kTestUser) + ':' + kTestPassword + '\n');
        chpasswd.closeWriteChannel();
        QVERIFY(chpasswd.waitForFinished(10000));
        QCOMPARE(chpasswd.exitCode(), 0);
    }
    ProxyServer dante;
    if (!dante.Start("danted",
                     {"-f", dante.WriteFile("danted.conf",
                                            ProxyServer::DanteConfig(dante.Port(), "username"))}))
        QSKIP(qPrintable(dante.Problem()));
    FetchThrough(ProxyType::Socks5, dante.Port(), "127.0.0.1", kTestUser, kTestPassword);

    // A second connect to the same dante with a wrong password must end in WSAECONNABORTED.
    CProxySocketLayer layer;
    RecordingSocket socket;
    layer.SetProxy(ProxyType::Socks5, "127.0.0.1", dante.Port(), kTestUser, "wrong");
    socket.AppendLayer(&layer);
    QVERIFY(socket.Create());
    socket.Connect("127.0.0.1", m_server->Port());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 10000);
    QCOMPARE(socket.events.first().error, int(WSAECONNABORTED));
}

// With -u and -P, microsocks requires the username/password login.
void TestRealProxies::microsocksWithLogin() {
    ProxyServer microsocks;
    if (!microsocks.Start("microsocks",
                          {"-i", "127.0.0.1", "-p", QString::number(microsocks.Port()), "-u",
                           "melodex", "-P", "secret"}))
        QSKIP(qPrintable(microsocks.Problem()));
    FetchThrough(ProxyType::Socks5, microsocks.Port(), "127.0.0.1", "melodex", "secret");
}

void TestRealProxies::perlSocks4A() {
    ProxyServer perl;
    // MELODEX_TEST_SOURCE_DIR is joined at compile time to the script's file name.
    if (!perl.Start("perl", {QStringLiteral(MELODEX_TEST_SOURCE_DIR "/socks4a-server.pl"),
                             QString::number(perl.Port())}))
        QSKIP(qPrintable(perl.Problem()));
    // The name cannot be resolved here, so it travels to the proxy, which
    // may look up localhost.
    FetchThrough(ProxyType::Socks4A, perl.Port(), "localhost");
}

void TestRealProxies::tinyproxyConnect_data() {
    QTest::addColumn<ProxyType>("type");
    QTest::addColumn<bool>("login");
    QTest::newRow("HTTP/1.0") << ProxyType::Http10 << false;
    QTest::newRow("HTTP/1.1") << ProxyType::Http11 << false;
    QTest::newRow("HTTP/1.1 with Basic login") << ProxyType::Http11 << true;
}

void TestRealProxies::tinyproxyConnect() {
    QFETCH(ProxyType, type);
    QFETCH(bool, login);
    ProxyServer tinyproxy;
    if (!tinyproxy.Start("tinyproxy",
                         {"-d", "-c",
                          tinyproxy.WriteFile("tinyproxy.conf", ProxyServer::TinyproxyConfig(
                                                                    tinyproxy.Port(), login))}))
        QSKIP(qPrintable(tinyproxy.Problem()));
    // Credentials are passed only in the login row, matching the login flag in the tinyproxy
    // configuration.
    FetchThrough(type, tinyproxy.Port(), "127.0.0.1", login ? "melodex" : QString(),
                 login ? "secret" : QString());
}

// The proxy is configured to demand a login but the layer has none, so the connect must abort with
// an AuthenticationRequired report.
void TestRealProxies::tinyproxyDemandsLogin() {
    ProxyServer tinyproxy;
    if (!tinyproxy.Start("tinyproxy",
                         {"-d", "-c",
                          tinyproxy.WriteFile("tinyproxy.conf", ProxyServer::TinyproxyConfig(
                                                                    tinyproxy.Port(), true))}))
        QSKIP(qPrintable(tinyproxy.Problem()));
    CProxySocketLayer layer;
    RecordingSocket socket;
    layer.SetProxy(ProxyType::Http11, "127.0.0.1", tinyproxy.Port());
    socket.AppendLayer(&layer);
    QVERIFY(socket.Create());
    socket.Connect("127.0.0.1", m_server->Port());
    QTRY_COMPARE_WITH_TIMEOUT(socket.Count(FD_CONNECT), 1, 10000);
    QCOMPARE(socket.events.first(), (RecordingSocket::Event{FD_CONNECT, WSAECONNABORTED}));
    QVERIFY(std::any_of(socket.reports.begin(), socket.reports.end(), [](const auto& r) {
        return r.type == 1 && r.value1 == CProxySocketLayer::AuthenticationRequired;
    }));
}

void TestRealProxies::searchBrowserUsesTheProxy_data() {
    QTest::addColumn<ProxyType>("type");
    QTest::newRow("SOCKS5 with login") << ProxyType::Socks5;
    QTest::newRow("HTTP with login") << ProxyType::Http11;
}

// A MiniBrowser goes through a proxy that demands a login. Right credentials must fetch the page,
// and wrong ones must not.
void TestRealProxies::searchBrowserUsesTheProxy() {
    QFETCH(ProxyType, type);
    ProxyServer proxy;
    const bool started =
        type == ProxyType::Http11
            ? proxy.Start("tinyproxy",
                          {"-d", "-c",
                           proxy.WriteFile("tinyproxy.conf",
                                           ProxyServer::TinyproxyConfig(proxy.Port(), true))})
            : proxy.Start("microsocks", {"-i", "127.0.0.1", "-p", QString::number(proxy.Port()),
                                         "-u", "melodex", "-P", "secret"});
    if (!started)
        QSKIP(qPrintable(proxy.Problem()));
    MiniBrowser browser;
    // The same credentials serve both proxy types; each configuration expects "melodex" and
    // "secret".
    browser.SetProxy({type, "127.0.0.1", proxy.Port(), "melodex", "secret"});
    browser.Navigate(QString::fromLatin1(m_server->BaseUrl()) + "/via-proxy");
    QTRY_VERIFY_WITH_TIMEOUT(!browser.IsBusy(), 10000);
    QCOMPARE(browser.Document()->All().back().Text(), QString("hello /via-proxy"));

    // Same proxy with a wrong password; the document's last element must not contain the server's
    // "hello" text.
    browser.SetProxy({type, "127.0.0.1", proxy.Port(), "melodex", "wrong"});
    browser.Navigate(QString::fromLatin1(m_server->BaseUrl()) + "/refused");
    QTRY_VERIFY_WITH_TIMEOUT(!browser.IsBusy(), 10000);
    QVERIFY(!browser.Document()->All().back().Text().contains("hello"));
}

QTEST_GUILESS_MAIN(TestRealProxies)
#include "tst_realproxies.moc"
