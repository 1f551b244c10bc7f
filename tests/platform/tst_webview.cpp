#include "FixtureHttpServer.h"
#include "WebView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

// Receives the addresses the view hands to the desktop's browser.
class DesktopBrowser : public QObject {
    Q_OBJECT
public:
    // Every address handed out, in order; staysOnItsHost clears it before each row.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class TestWebView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void showsThePageItWasSentTo();
    void staysOnItsHost_data();
    void staysOnItsHost();

private:
    void LoadStart(WebView& view);

    // Its handler reads m_server->Port() to build links, so it answers correctly only once started
    // and while this member holds it.
    std::unique_ptr<FixtureHttpServer> m_server;
    DesktopBrowser m_desktop;
};

void TestWebView::initTestCase() {
    m_server =
        std::make_unique<FixtureHttpServer>([this](const FixtureHttpServer::Request& request) {
            FixtureHttpServer::Response response;
            response.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
            // Built per request from the running port; every path but /start gets the second page,
            // titled 第二页.
            const QByteArray other = "http://127.0.0.2:" + QByteArray::number(m_server->Port());
            if (request.path == "/start")
                response.body = "<html><head><title>起点</title></head><body>"
                                "<a id=same href='/second'>同站</a>"
                                "<a id=other href='" +
                                other +
                                "/elsewhere'>别站</a>"
                                "<a id=popup target=_blank href='/second'>新窗口</a>"
                                "<a id=otherpopup target=_blank href='" +
                                other +
                                "/x'>别站新窗口</a>"
                                "</body></html>";
            else
                response.body =
                    "<html><head><title>第二页</title></head><body>second</body></html>";
            return response;
        });
    QVERIFY(m_server->Start());
    // Every http address opened through QDesktopServices now reaches m_desktop.open until
    // cleanupTestCase removes the handler.
    QDesktopServices::setUrlHandler("http", &m_desktop, "open");
}

void TestWebView::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler("http");
}

void TestWebView::LoadStart(WebView& view) {
    // The spy exists before Navigate so a quick load is not missed; 20 seconds allows for the web
    // engine's first start.
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.Navigate(QUrl(QString::fromLatin1(m_server->BaseUrl()) + "/start"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    // loadFinished's first argument tells whether the load succeeded.
    QVERIFY(loaded.at(0).at(0).toBool());
}

void TestWebView::showsThePageItWasSentTo() {
    WebView view;
    view.resize(400, 300);
    view.show();
    LoadStart(view);
    QCOMPARE(view.title(), QString("起点"));
    // The allowed host is taken from the first page loaded, without the port.
    QCOMPARE(view.AllowedHost(), QString("127.0.0.1"));
}

void TestWebView::staysOnItsHost_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("handedOut");
    // An empty handedOut means the view follows the link itself; otherwise it is the path expected
    // in the one address handed out, while the title stays 起点.
    QTest::newRow("same host") << "same"
                               << "第二页"
                               << "";
    QTest::newRow("other host") << "other"
                                << "起点"
                                << "/elsewhere";
    QTest::newRow("new window, same host") << "popup"
                                           << "第二页"
                                           << "";
    QTest::newRow("new window, other host") << "otherpopup"
                                            << "起点"
                                            << "/x";
}

void TestWebView::staysOnItsHost() {
    QFETCH(QString, link);
    QFETCH(QString, title);
    QFETCH(QString, handedOut);
    m_desktop.opened.clear();
    WebView view;
    view.resize(400, 300);
    view.show();
    LoadStart(view);
    // runJavaScript returns before the click takes effect, so the results below are polled.
    view.page()->runJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(link));
    if (handedOut.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(view.title(), title, 20000);
        QVERIFY(m_desktop.opened.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.opened.size(), 1, 20000);
        QCOMPARE(m_desktop.opened.first().host(), QString("127.0.0.2"));
        QCOMPARE(m_desktop.opened.first().path(), handedOut);
        // Gives the view time to navigate wrongly after handing the address out, before its title
        // is checked.
        QTest::qWait(200);
        QCOMPARE(view.title(), title);
    }
}

QTEST_MAIN(TestWebView)
#include "tst_webview.moc"
