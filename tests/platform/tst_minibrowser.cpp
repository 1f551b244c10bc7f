/*
 * Drives MiniBrowser against a local DemoEngineServer started once in initTestCase. The tests
 * cover navigation, reading the document, filling and clicking forms, following links, charset
 * detection, POST with cookies and redirects, and abandoning a navigation. The browser loads on
 * its own thread and signals documentComplete. Tests wait for that count through Completions, or
 * for IsBusy to turn false, before reading Document(), LocationURL and LocationName. Query values
 * are compared against CodePage output, so they are checked as the page's GB18030 bytes.
 */
#include "CodePage.h"
#include "DemoEngineServer.h"
#include "LoopbackPort.h"
#include "MiniBrowser.h"

#include <QTest>

class TestMiniBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fillAndSubmitTheSearchForm();
    void walkResultCellsImagesAndLinks();
    void followNextPage();
    void divTextKeepsLineBreaks();
    void unreachableServer();
    void gbkAndUtf8PagesDecode();
    void postFormsAndCookiesAndRedirects();
    void newNavigationAbandonsTheOldOne();

private:
    void Load(MiniBrowser& browser, const QString& address);
    std::optional<HtmlElement> Find(const HtmlDocument& document,
                                    const std::function<bool(const HtmlElement&)>& test);
    // Address of the local server that every test builds its URLs from.
    QString Base() const { return m_engine.Base(); }

    DemoEngineServer m_engine;
};

void TestMiniBrowser::initTestCase() {
    QVERIFY(m_engine.Start());
}

namespace {
// Counts the pages a browser completes, on this thread (the browser reports
// from its loader thread).
class Completions : public QObject {
public:
    // A queued connection bumps the counter on the test thread, whose event loop is spun by the
    // QTRY macros.
    explicit Completions(MiniBrowser& browser) {
        connect(
            &browser, &MiniBrowser::documentComplete, this, [this] { ++count; },
            Qt::QueuedConnection);
    }
    int count = 0;
};
} // namespace

void TestMiniBrowser::Load(MiniBrowser& browser, const QString& address) {
    // A refused connection may finish before this thread looks, so the page's
    // arrival is what counts, not a busy flag seen in passing.
    Completions complete(browser);
    browser.Navigate(address);
    // Waits up to 10 s for exactly one completion and an idle browser.
    QTRY_VERIFY_WITH_TIMEOUT(complete.count == 1 && !browser.IsBusy(), 10000);
}

std::optional<HtmlElement>
TestMiniBrowser::Find(const HtmlDocument& document,
                      const std::function<bool(const HtmlElement&)>& test) {
    for (const HtmlElement& element : document.All())
        if (test(element))
            return element;
    return std::nullopt;
}

void TestMiniBrowser::fillAndSubmitTheSearchForm() {
    MiniBrowser browser;
    Load(browser, Base() + "/m?tn=baidump3title");
    QCOMPARE(browser.LocationName(), QString("百度MP3搜索"));
    auto document = browser.Document();
    auto word =
        Find(*document, [](const HtmlElement& e) { return e.IsTextInput() && e.Name() == "word"; });
    QVERIFY(word);
    word->SetValue("练习曲");
    auto wma = Find(*document, [](const HtmlElement& e) {
        // The id is compared in lower case, so either case of it in the markup matches.
        return e.IsOptionButton() && e.Type() == "radio" && e.Id().toLower() == "wma";
    });
    QVERIFY(wma);
    wma->SetChecked(true);
    auto submit = Find(*document, [](const HtmlElement& e) {
        return e.IsInputButton() && e.Type() == "submit" && e.Value() == "百度搜索";
    });
    QVERIFY(submit);
    // Created before Click so that a completion arriving quickly is still counted.
    Completions complete(browser);
    QVERIFY(browser.Click(*submit));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count, 1, 10000);
    QVERIFY(!browser.IsBusy());
    // The query is read fully encoded, so the word's bytes can be compared with CodePage's
    // encoding; lm is 2 because the radio was checked.
    const QByteArray query = browser.LocationURL().query(QUrl::FullyEncoded).toLatin1();
    QCOMPARE(FixtureHttpServer::QueryValue(query, "word"),
             CodePage::fromUnicode(QStringLiteral("练习曲")));
    QCOMPARE(FixtureHttpServer::QueryValue(query, "lm"), QByteArray("2"));
    QCOMPARE(browser.LocationName(), QString("百度mp3搜索_练习曲"));
}

void TestMiniBrowser::walkResultCellsImagesAndLinks() {
    MiniBrowser browser;
    // The search word is passed as percent-encoded GB18030 bytes.
    Load(browser, Base() + "/m?tn=baidump3&word=" +
                      QString::fromLatin1(
                          CodePage::fromUnicode(QStringLiteral("练习曲")).toPercentEncoding()) +
                      "&lm=0&pn=0");
    const auto document = browser.Document();
    int headings = 0;
    int images = 0;
    QStringList auditions;
    bool inTable = false;
    int column = 0;
    // The cell with the header text marks the start of the result table. After it, cells are
    // counted modulo 10 and column index 4 holds each row's audition text. Each image inside the
    // table must have a title starting with the server's song path and a src whose fifth character
    // from the end is a digit, as in "s4.gif" giving "4".
    for (const HtmlElement& element : document->All()) {
        if (element.IsTableCell()) {
            const QString text = element.Text();
            if (text == "链接速度") {
                inTable = true;
                ++headings;
                continue;
            }
            if (inTable && column == 4)
                auditions << text;
            if (inTable)
                column = (column + 1) % 10;
        }
        if (inTable && element.IsImage()) {
            ++images;
            QVERIFY(element.Title().startsWith("链接 " + Base() + "/songs/m"));
            QVERIFY(QString(element.Src().toString().right(5)).at(0).isDigit());
        }
    }
    QCOMPARE(headings, 1);
    // One image and one audition cell for each row of a page.
    QCOMPARE(images, DemoSite::kRowsPerPage);
    QCOMPARE(auditions, QStringList(DemoSite::kRowsPerPage, "试听"));
    const auto links = document->Links();
    QVERIFY(std::any_of(links.begin(), links.end(),
                        [](const HtmlElement& e) { return e.Text() == "下一页"; }));
}

void TestMiniBrowser::followNextPage() {
    MiniBrowser browser;
    Load(browser, Base() + "/m?tn=baidump3&word=" +
                      QString::fromLatin1(
                          CodePage::fromUnicode(QStringLiteral("练习曲")).toPercentEncoding()) +
                      "&lm=0&pn=0");
    QStringList firstCells;
    for (int page = 0; page < 2; ++page) {
        const auto links = browser.Document()->Links();
        // The search starts from the end of the link list, so the last matching link is the one
        // clicked.
        const auto next = std::find_if(links.rbegin(), links.rend(), [](const HtmlElement& e) {
            return e.Text().contains("下一页");
        });
        QVERIFY(next != links.rend());
        QVERIFY(next->Href().isValid());
        QVERIFY(browser.Click(*next));
        QTRY_VERIFY_WITH_TIMEOUT(!browser.IsBusy(), 10000);
        const QByteArray query = browser.LocationURL().query(QUrl::FullyEncoded).toLatin1();
        // Each click must advance pn by one page of rows.
        QCOMPARE(FixtureHttpServer::QueryValue(query, "pn").toInt(),
                 (page + 1) * DemoSite::kRowsPerPage);
    }
    const auto number = Find(*browser.Document(), [](const HtmlElement& e) {
        return e.IsTableCell() && e.Text() == "41";
    });
    QVERIFY(number);
}

void TestMiniBrowser::divTextKeepsLineBreaks() {
    MiniBrowser browser;
    Load(browser, Base() + "/m?tn=baidump3&lm=-1&word=" +
                      QString::fromLatin1(
                          CodePage::fromUnicode(QStringLiteral("月光")).toPercentEncoding()));
    const auto block = Find(*browser.Document(), [](const HtmlElement& e) {
        return e.TagName() == "DIV" && e.Text().contains("歌曲：");
    });
    QVERIFY(block);
    // Only the first five lines are compared; the block's text keeps its line breaks and the
    // single spaces between inline parts.
    QCOMPARE(block->Text().split('\n').mid(0, 5),
             QStringList({"歌曲：月光小夜曲", "歌手：林晓风", "? 搜索 月光小夜曲 ? 下载 月光小夜曲",
                          "LRC歌词 下载", "打印预览 月光洒在小河上"}));
}

void TestMiniBrowser::unreachableServer() {
    MiniBrowser browser;
    // Nothing listens on the unused port, yet the browser still completes a page of its own with
    // the error title.
    Load(browser, QString("http://127.0.0.1:%1/m?tn=baidump3title").arg(UnusedLoopbackPort()));
    QCOMPARE(browser.LocationName(), MiniBrowser::ServerNotFoundTitle());
    QCOMPARE(browser.Document()->ElementCount(), 4); // html, head, title, body
}

void TestMiniBrowser::gbkAndUtf8PagesDecode() {
    MiniBrowser browser;
    Load(browser, Base() + "/about/utf8.html");
    QCOMPARE(browser.LocationName(), QString("关于演示引擎"));
    QCOMPARE(browser.Document()->Charset(), QByteArray("utf-8"));
    const auto about =
        Find(*browser.Document(), [](const HtmlElement& e) { return e.Id() == "about"; });
    QCOMPARE(about->Text(), QString("演示引擎\n只在本机运行 — 没有版权音乐"));
    // The first link on the page leads back to the search page.
    const auto back = browser.Document()->Links().front();
    QCOMPARE(back.Href(), QUrl(Base() + "/m?tn=baidump3title"));
    browser.Click(back);
    QTRY_VERIFY_WITH_TIMEOUT(!browser.IsBusy(), 10000);
    QCOMPARE(browser.LocationName(), QString("百度MP3搜索"));
    QCOMPARE(browser.Document()->Charset(), QByteArray("GB18030"));
    // The relative address is resolved against the current location.
    Load(browser, "list/newhits.html");
    QCOMPARE(browser.LocationURL(), QUrl(Base() + "/list/newhits.html"));
}

void TestMiniBrowser::postFormsAndCookiesAndRedirects() {
    MiniBrowser browser;
    Load(browser, Base() + "/form.html");
    const auto document = browser.Document();
    // The form page must contain these fields, because the Find results are used without a check.
    Find(*document, [](const HtmlElement& e) { return e.Name() == "word"; })->SetValue("新值");
    Find(*document, [](const HtmlElement& e) { return e.Name() == "hq"; })->SetChecked(true);
    Find(*document, [](const HtmlElement& e) { return e.Id() == "wma"; })->SetChecked(true);
    QVERIFY(browser.Click(*Find(*document, [](const HtmlElement& e) { return e.Name() == "go"; })));
    QTRY_VERIFY_WITH_TIMEOUT(!browser.IsBusy(), 10000);
    // The echo page shows what it received percent-encoded, and this helper decodes it back to raw
    // bytes.
    const auto text = [&](const char* id) {
        return QByteArray::fromPercentEncoding(
            Find(*browser.Document(), [id](const HtmlElement& e) { return e.Id() == id; })
                ->Text()
                .toLatin1());
    };
    QCOMPARE(text("method"), QByteArray("POST"));
    // Fields come in form order, including defaults and hidden values, with non-ASCII text sent as
    // GB18030 bytes.
    QCOMPARE(text("body"),
             "word=" + CodePage::fromUnicode(QStringLiteral("新值")).toPercentEncoding() +
                 "&tn=x+y&hq=on&all=on&lm=2&order=hot&note=" +
                 CodePage::fromUnicode(QStringLiteral("说明")).toPercentEncoding() +
                 "&go=" + CodePage::fromUnicode(QStringLiteral("搜索")).toPercentEncoding());
    QCOMPARE(text("referer"), (Base() + "/form.html").toLatin1());

    // A cookie set by one page must be sent with the next request from the same browser.
    Load(browser, Base() + "/cookie/set");
    Load(browser, Base() + "/cookie/show");
    QCOMPARE(browser.LocationName(), QString("session=melodex42"));
    QCOMPARE(MiniBrowser().Document()->Title(), QString());

    // The redirect is followed, and the location shows the final address and its title.
    Load(browser, Base() + "/redirect");
    QCOMPARE(browser.LocationURL(), QUrl(Base() + "/m?tn=baidump3title"));
    QCOMPARE(browser.LocationName(), QString("百度MP3搜索"));
}

void TestMiniBrowser::newNavigationAbandonsTheOldOne() {
    MiniBrowser browser;
    Completions complete(browser);
    browser.Navigate(Base() + "/list/newhits.html");
    // The second Navigate starts before the first can complete, so only the second page may
    // arrive.
    browser.Navigate(Base() + "/about/utf8.html");
    QTRY_VERIFY_WITH_TIMEOUT(!browser.IsBusy(), 10000);
    QCOMPARE(browser.LocationName(), QString("关于演示引擎"));
    // Waiting a further 100 ms lets a late completion of the abandoned page show up in the count
    // or the title.
    QTest::qWait(100);
    QCOMPARE(complete.count, 1);
    QCOMPARE(browser.LocationName(), QString("关于演示引擎"));
}

QTEST_GUILESS_MAIN(TestMiniBrowser)
#include "tst_minibrowser.moc"
