// Downloads from nginx, directly and through each kind of proxy the real
// proxy servers offer; every file is compared with its source.

#include "CProxySocketLayer.h"
#include "DownloadTestKit.h"
#include "NginxServer.h"

#include <QTest>

#include <unistd.h>

namespace {
// Upper bound for each download to end, whether it completes or fails; the 4 MiB row and the 1 MiB
// proxied rows must finish within it, or QTRY_VERIFY_WITH_TIMEOUT fails the row.
constexpr int kWaitMs = 20000;
}

class TestRealServers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fromNginx_data();
    void fromNginx();
    void throughProxy_data();
    void throughProxy();

private:
    // Downloads a file of the given size and checks it against its source.
    void Download(qsizetype size, const DownloadSettings& proxy = {});

    // Started once in initTestCase and shared by every row of both tests, which each add their own
    // file to it.
    NginxServer m_nginx;
};

void TestRealServers::initTestCase() {
    // Without nginx every test is skipped with the server's own reason, instead of failing each
    // row.
    if (!m_nginx.Start())
        QSKIP(qPrintable(m_nginx.Problem()));
}

void TestRealServers::Download(qsizetype size, const DownloadSettings& proxy) {
    // Shared by all rows of both tests, so each download gets a new file name (f1.mp3, f2.mp3,
    // ...) and never fetches a file an earlier row added.
    static int serial = 0;
    const QByteArray data = DownloadTestKit::Sample(size);
    const QString url = m_nginx.AddFile(QStringLiteral("f%1.mp3").arg(++serial), data);
    DownloadTestKit kit;
    // Starts from the manager's own settings and copies only the five proxy fields, so everything
    // else stays as the manager set it; fromNginx passes a default DownloadSettings for these
    // fields.
    DownloadSettings settings = kit.manager->Settings();
    settings.nProxyType = proxy.nProxyType;
    settings.nProxyPort = proxy.nProxyPort;
    settings.strProxyHost = proxy.strProxyHost;
    settings.strProxyUser = proxy.strProxyUser;
    settings.strProxyPassword = proxy.strProxyPassword;
    kit.manager->SetSettings(settings);
    const int row = kit.manager->AddUrls({url});
    // Waits only until the job ends, either way; the next check tells completion from failure and
    // shows the job's failure text.
    QTRY_VERIFY_WITH_TIMEOUT(kit.Ended(row), kWaitMs);
    QVERIFY2(kit.State(row) == DownloadJob::Completed, qPrintable(kit.list.Job(row)->strFailure));
    // The file on disk must hash the same as the bytes served, so a truncated or corrupted
    // download fails here even when the job reports Completed.
    QCOMPARE(DownloadTestKit::FileSha256(kit.FinalPath(row)), DownloadTestKit::Sha256(data));
}

void TestRealServers::fromNginx_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("10 bytes") << 10;
    QTest::newRow("0 bytes") << 0;
    // One byte past 4 MiB, so the last piece of the download is a single byte.
    QTest::newRow("4 MiB") << 4 * 1024 * 1024 + 1;
}

void TestRealServers::fromNginx() {
    QFETCH(int, size);
    Download(size);
}

void TestRealServers::throughProxy_data() {
    QTest::addColumn<QString>("program");
    // Passed unchanged to nProxyType; the two tinyproxy rows differ only in this value and in the
    // login.
    QTest::addColumn<int>("type"); // as the proxy setting
    QTest::addColumn<QString>("user");
    QTest::newRow("SOCKS4 (dante)") << "danted" << 1 << "";
    QTest::newRow("SOCKS4A (perl)") << "perl" << 2 << "";
    QTest::newRow("SOCKS5 (dante)") << "danted" << 3 << "";
    QTest::newRow("SOCKS5 with login (microsocks)") << "microsocks" << 3 << "melodex";
    QTest::newRow("HTTP CONNECT (tinyproxy)") << "tinyproxy" << 4 << "";
    QTest::newRow("HTTP CONNECT with login (tinyproxy)") << "tinyproxy" << 5 << "melodex";
}

void TestRealServers::throughProxy() {
    QFETCH(QString, program);
    QFETCH(int, type);
    QFETCH(QString, user);
    ProxyServer proxy;
    // The same port goes into the proxy's command line or config file and into the download
    // settings.
    const QString port = QString::number(proxy.Port());
    QStringList arguments;
    if (program == "danted")
        arguments = {
            "-f", proxy.WriteFile("danted.conf", ProxyServer::DanteConfig(proxy.Port(), "none"))};
    else if (program == "perl")
        arguments = {QStringLiteral(MELODEX_NET_TEST_DIR "/socks4a-server.pl"), port};
    else if (program == "microsocks")
        arguments = {"-i", "127.0.0.1", "-p", port, "-u", "melodex", "-P", "secret"};
    else
        arguments = {"-d", "-c",
                     proxy.WriteFile("tinyproxy.conf",
                                     ProxyServer::TinyproxyConfig(proxy.Port(), !user.isEmpty()))};
    // A proxy program that is not installed or will not start skips the row with its reason.
    if (!proxy.Start(program, arguments))
        QSKIP(qPrintable(proxy.Problem()));
    DownloadSettings settings;
    settings.nProxyType = type;
    settings.strProxyHost = "127.0.0.1";
    settings.nProxyPort = proxy.Port();
    settings.strProxyUser = user;
    // The password matches the -P secret given to microsocks; it is sent only when a user name is
    // set.
    settings.strProxyPassword = user.isEmpty() ? QString() : QStringLiteral("secret");
    // 1 MiB plus 5 bytes, so the transfer through the proxy does not end on a round size.
    Download(1024 * 1024 + 5, settings);
}

QTEST_GUILESS_MAIN(TestRealServers)
#include "tst_realservers.moc"
