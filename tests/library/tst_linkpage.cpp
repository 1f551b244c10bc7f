/*
 * Tests LinkPage, which turns a title and a list of entries into an HTML page encoded in the code
 * page with CRLF line ends, and can write that page to a file. Each entry is a text, an address
 * and a link label. The cases check the exact bytes, HTML escaping and file writing. They also
 * check how ForLibraryFile turns a local path into a file address.
 */
#include "CodePage.h"
#include "LinkPage.h"
#include "LocalPath.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestLinkPage : public QObject {
    Q_OBJECT
private slots:
    void pageBytes();
    void textsAreEscaped();
    void writeReplacesTheFile();
    void libraryRowEntry_data();
    void libraryRowEntry();
};

void TestLinkPage::pageBytes() {
    // ForAddress turns backslashes into slashes and labels each link with the text after the last
    // slash; an address with no slash gets an empty label.
    const QByteArray page =
        LinkPage::Build("晴天", {LinkPage::ForAddress("晴天", "http://127.0.0.1:8/songs/m1/3.mp3"),
                                 LinkPage::ForAddress("雨", "C:\\Music\\a.mp3"),
                                 LinkPage::ForAddress("无", "nolink")});
    const QByteArray expected =
        "<html>\r\n<head>\r\n<meta name=\"GENERATOR\" content=\"Microsoft FrontPage 5.0\">\r\n"
        "<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">\r\n<title>" +
        CodePage::fromUnicode(QStringLiteral("晴天")) + "</title>\r\n</head>\r\n<body>\r\n\r\n<p>" +
        CodePage::fromUnicode(QStringLiteral("晴天")) +
        "\xa1\xa1<a href=\"http://127.0.0.1:8/songs/m1/3.mp3\">3.mp3</a></p>\r\n<p>" +
        CodePage::fromUnicode(QStringLiteral("雨")) +
        "\xa1\xa1<a href=\"C:/Music/a.mp3\">a.mp3</a></p>\r\n<p>" +
        CodePage::fromUnicode(QStringLiteral("无")) +
        "\xa1\xa1<a href=\"nolink\"></a></p>\r\n\r\n\r\n</body>\r\n</html>";
    QCOMPARE(page, expected);
}

void TestLinkPage::textsAreEscaped() {
    const QByteArray page =
        LinkPage::Build("a<b", {{"<script>x</script>", "http://h/?a=1&b=\"2\"", "t&t"}});
    // &, <, > and quotes are escaped alike in the title, the entry text, the address and the
    // label.
    QVERIFY(page.contains("<title>a&lt;b</title>"));
    QVERIFY(page.contains("<p>&lt;script&gt;x&lt;/script&gt;\xa1\xa1<a "
                          "href=\"http://h/?a=1&amp;b=&quot;2&quot;\">t&amp;t</a></p>"));
    QVERIFY(!page.contains("<script>"));
}

void TestLinkPage::writeReplacesTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.htm");
    QVERIFY(LinkPage::Write(path, "t", {}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), LinkPage::Build("t", {}));
    // Write returns false when the file cannot be created because its folder is missing.
    QVERIFY(!LinkPage::Write(dir.filePath("missing/x.htm"), "t", {}));
}

void TestLinkPage::libraryRowEntry_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("backslashes")
        << "D:\\Music\\a.mp3"
        << QByteArray("<p>Song A\xa1\xa1<a href=\"file://D:/Music/a.mp3\">a.mp3</a></p>\r\n");
    QTest::newRow("a Linux path")
        << "/home/u/Music/b c.mp3"
        << QByteArray("<p>Song A\xa1\xa1<a href=\"file:///home/u/Music/b c.mp3\">b "
                      "c.mp3</a></p>\r\n");
    QTest::newRow("a GBK file name, shown decoded, linked by its bytes")
        << LocalPath::fromBytes("/m/\xC0\xCF.mp3")
        << "<p>Song A\xa1\xa1<a href=\"file:///m/%C0%CF.mp3\">" + CodePage::fromUnicode(u"老") +
               ".mp3</a></p>\r\n";
}

void TestLinkPage::libraryRowEntry() {
    QFETCH(QString, path);
    QFETCH(QByteArray, line);
    const QByteArray page = LinkPage::Build("新专题", {LinkPage::ForLibraryFile("Song A", path)});
    QVERIFY2(page.contains("<body>\r\n\r\n" + line + "\r\n\r\n</body>"), page.constData());
}

QTEST_GUILESS_MAIN(TestLinkPage)
#include "tst_linkpage.moc"
