/*
 * Tests HtmlDocument parsing and the element API built on it: rendered text, tag kinds, resolved
 * addresses, form control state, and submissions. It also covers PageDecoder's charset choice and
 * a very deep page. Parse always uses the same page address and GB18030, so expected addresses and
 * percent-encoded form values depend on both. ById walks All() in document order and returns a
 * copy of the first element with the given id.
 */
#include "CodePage.h"
#include "HtmlDocument.h"
#include "PageDecoder.h"

#include <QTest>

class TestHtmlDocument : public QObject {
    Q_OBJECT
private slots:
    void renderedText_data();
    void renderedText();
    void elementKinds();
    void addressesResolve();
    void formStateAndRadioGroups();
    void submissionIsWhatABrowserSends();
    void decode_data();
    void decode();
    void deeplyNestedPage();

private:
    // The charset given here is the one form submissions encode their values with, as the
    // submission test checks.
    static std::shared_ptr<HtmlDocument> Parse(const QString& html) {
        return HtmlDocument::Parse(html, QUrl("http://127.0.0.1/dir/page.html"), "GB18030");
    }
    static std::optional<HtmlElement> ById(const HtmlDocument& document, const QString& id) {
        for (const HtmlElement& element : document.All())
            if (element.Id() == id)
                return element;
        return std::nullopt;
    }
};

void TestHtmlDocument::renderedText_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    // Runs of spaces, tabs and newlines collapse to one space, and leading and trailing blanks of
    // the block are dropped.
    QTest::newRow("white space collapses") << "<div id=t>  a \n\t b  </div>"
                                           << "a b";
    QTest::newRow("br breaks lines") << "<div id=t>one<br>two<br/>three</div>"
                                     << "one\ntwo\nthree";
    QTest::newRow("blocks on lines of their own") << "<div id=t>a<p>b</p>c<div>d</div></div>"
                                                  << "a\nb\nc\nd";
    QTest::newRow("inline elements run on") << "<div id=t>a<b>b</b> <i>c</i></div>"
                                            << "ab c";
    // Ordinary trailing blanks in a cell are trimmed, but the non-breaking space from &nbsp;
    // stays, together with the collapsed space in front of it.
    QTest::newRow("no trailing blanks in cells")
        << "<table><tr><td id=t>试听 &nbsp;\n </td></tr></table>"
        << "试听 \u00a0";
    // Cells of a row are joined by tabs and rows by newlines; the trailing space of "b " is
    // trimmed.
    QTest::newRow("cells of a row by tabs") << "<table id=t><tr><td>a</td><td>b </td></tr>"
                                               "<tr><td>c</td></tr></table>"
                                            << "a\tb\nc";
    QTest::newRow("scripts and styles unseen")
        << "<div id=t>a<script>var x;</script><style>p{}</style>b</div>"
        << "ab";
    // Blanks on both sides of a line break are dropped, giving "a\nb" rather than "a \n b".
    QTest::newRow("space before a break dropped") << "<div id=t>a <br> b</div>"
                                                  << "a\nb";
    QTest::newRow("entities") << "<div id=t>&lt;歌&gt; &amp; 词</div>"
                              << "<歌> & 词";
}

void TestHtmlDocument::renderedText() {
    QFETCH(QString, html);
    QFETCH(QString, text);
    const auto document = Parse(html);
    const auto element = ById(*document, "t");
    QVERIFY(element);
    QCOMPARE(element->Text(), text);
}

void TestHtmlDocument::elementKinds() {
    // Tag names come back upper-case and type attributes lower-case whatever the markup's case,
    // and an input without a type reports "text".
    const auto document =
        Parse("<html><head><title> 标题 </title></head><body><DIV id=d></DIV><table><tr><td "
              "id=c></td></tr></table>"
              "<img id=i src=a.gif><a id=l href=x>x</a><a id=n name=anchor>y</a>"
              "<input id=t name=word><input id=r type=RADIO><input id=k type=checkbox>"
              "<input id=s type=submit><input id=h type=hidden><custom-tag "
              "id=u></custom-tag></body></html>");
    // The title's surrounding spaces are trimmed.
    QCOMPARE(document->Title(), QString("标题"));
    const auto kind = [&](const char* id) { return *ById(*document, id); };
    QCOMPARE(kind("d").TagName(), QString("DIV"));
    QCOMPARE(kind("u").TagName(), QString("CUSTOM-TAG"));
    QVERIFY(kind("c").IsTableCell());
    QVERIFY(kind("i").IsImage());
    QVERIFY(kind("l").IsLink());
    QVERIFY(!kind("n").IsLink());
    QVERIFY(kind("t").IsTextInput());
    QCOMPARE(kind("t").Type(), QString("text"));
    QVERIFY(kind("r").IsOptionButton());
    QCOMPARE(kind("r").Type(), QString("radio"));
    QVERIFY(kind("k").IsOptionButton());
    QVERIFY(kind("s").IsInputButton());
    QVERIFY(!kind("h").IsTextInput());
    // Only the anchor with an href counts as a link; the one with just a name does not.
    QCOMPARE(document->Links().size(), size_t(1));
    // html, head, title, body, table, tbody, tr and the eleven elements with ids
    QCOMPARE(document->All().front().TagName(), QString("HTML"));
    QCOMPARE(document->ElementCount(), 18);
}

void TestHtmlDocument::addressesResolve() {
    const auto plain = Parse("<a id=a href='../up.html?x=1'>u</a><img id=i src='/img/s4.gif'>"
                             "<a id=f href='#top'>t</a>");
    // "../" climbs out of /dir, a leading "/" starts at the host's root, and "#top" keeps the
    // page's own path and adds the fragment.
    QCOMPARE(ById(*plain, "a")->Href(), QUrl("http://127.0.0.1/up.html?x=1"));
    QCOMPARE(ById(*plain, "i")->Src(), QUrl("http://127.0.0.1/img/s4.gif"));
    QCOMPARE(ById(*plain, "f")->Href(), QUrl("http://127.0.0.1/dir/page.html#top"));
    // A base element in the head replaces the page address for resolving every relative address
    // after it.
    const auto based =
        Parse("<head><base href='http://127.0.0.2/base/'></head><a id=a href='x'>x</a>");
    QCOMPARE(ById(*based, "a")->Href(), QUrl("http://127.0.0.2/base/x"));
}

void TestHtmlDocument::formStateAndRadioGroups() {
    const auto document =
        Parse("<form><input id=a type=radio name=g checked><input id=b type=radio name=g>"
              "</form><form><input id=c type=radio name=g checked></form>"
              "<input id=t value=old>");
    HtmlElement a = *ById(*document, "a");
    HtmlElement b = *ById(*document, "b");
    HtmlElement c = *ById(*document, "c");
    // Radio groups are scoped by form and name: checking b unchecks a in the same form, while c
    // shares the name but sits in another form.
    b.SetChecked(true);
    QVERIFY(b.Checked());
    QVERIFY(!a.Checked());
    QVERIFY(c.Checked()); // another form, another group
    HtmlElement text = *ById(*document, "t");
    QCOMPARE(text.Value(), QString("old"));
    // SetValue through a copy is seen by a later lookup, so copies share the document's state; the
    // value attribute keeps the markup's text.
    text.SetValue("新");
    QCOMPARE(ById(*document, "t")->Value(), QString("新"));
    QCOMPARE(text.Attribute(u"value"), QString("old"));
}

void TestHtmlDocument::submissionIsWhatABrowserSends() {
    // The expected query holds the text field with its space encoded as "+", the hidden field, and
    // the radio checked after parsing. The checkbox is unchecked, the other input is disabled and
    // the second submit was not clicked, so none of the three is sent. The action's own query and
    // fragment are replaced.
    const auto document = Parse(
        "<form action='/m?old=1#frag'><input name=word value='a b'><input name=tn type=hidden "
        "value=x>"
        "<input type=radio name=lm value=0 checked><input id=w type=radio name=lm value=2>"
        "<input type=checkbox name=c><input name=off disabled value=1><input id=go type=submit "
        "name=go value='百度搜索'><input type=submit name=no value=n></form>"
        "<input id=out type=submit>");
    ById(*document, "w")->SetChecked(true);
    const auto get = document->SubmissionFor(*ById(*document, "go"));
    QVERIFY(get);
    QCOMPARE(get->method, QByteArray("GET"));
    // The clicked button's value is encoded in the document's charset and then percent-encoded.
    QCOMPARE(get->url.toEncoded(),
             QByteArray("http://127.0.0.1/m?word=a+b&tn=x&lm=2&go=%B0%D9%B6%C8%CB%D1%CB%F7"));
    // A submit button outside any form yields no submission.
    QVERIFY(!document->SubmissionFor(*ById(*document, "out")));

    // A POST puts the fields in the body, resolves the action against /dir/, and sends a select's
    // selected option value along with the textarea's content in the document's charset.
    const auto post = Parse("<form method=POST action=echo><textarea name=t>文</textarea>"
                            "<select name=s><option>一</option><option value=2 selected>二</option>"
                            "</select><input id=go type=submit></form>");
    const auto sent = post->SubmissionFor(*ById(*post, "go"));
    QCOMPARE(sent->method, QByteArray("POST"));
    QCOMPARE(sent->url, QUrl("http://127.0.0.1/dir/echo"));
    QCOMPARE(sent->body, QByteArray("t=%CE%C4&s=2"));
}

void TestHtmlDocument::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codec");
    // Built through CodePage so the rows do not hard-code the encoded bytes.
    const QByteArray gbk = CodePage::fromUnicode(QStringLiteral("朱镕基喆"));
    QTest::newRow("header gbk") << gbk << QByteArray("text/html; charset=GBK") << "朱镕基喆"
                                << QByteArray("GB18030");
    // A meta tag declaring gb2312 is still reported, and decoded, as GB18030.
    QTest::newRow("meta gb2312 with gbk characters")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">") +
               gbk
        << QByteArray("text/html")
        << "<meta http-equiv=\"Content-Type\" content=\"text/html; "
           "charset=gb2312\">朱镕基喆"
        << QByteArray("GB18030");
    QTest::newRow("meta charset utf-8")
        << QByteArray("<meta charset='utf-8'>\xe6\x9c\xb1") << QByteArray()
        << "<meta charset='utf-8'>朱" << QByteArray("utf-8");
    // The Content-Type header wins over the meta tag; its quotes are stripped and the name is
    // reported as declared, while an undeclared page's detected charset comes back as "UTF-8".
    QTest::newRow("header wins over meta")
        << QByteArray("<meta charset=gbk>\xe6\x9c\xb1") << QByteArray("text/html;charset=\"utf-8\"")
        << "<meta charset=gbk>朱" << QByteArray("utf-8");
    QTest::newRow("undeclared utf-8")
        << QByteArray("\xe6\x9c\xb1") << QByteArray() << "朱" << QByteArray("UTF-8");
    QTest::newRow("undeclared gbk") << gbk << QByteArray() << "朱镕基喆" << QByteArray("GB18030");
    // An unknown charset name falls back to UTF-8.
    QTest::newRow("unknown charset")
        << QByteArray("abc") << QByteArray("text/html; charset=klingon") << "abc"
        << QByteArray("UTF-8");
}

void TestHtmlDocument::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    QFETCH(QByteArray, codec);
    const PageDecoder::Decoded decoded = PageDecoder::Decode(bytes, contentType);
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.charset, codec);
}

// Far deeper than a thread's stack would take one call per level (crashed near 5,500); not
// deeper still because the parser's own work grows with the square of the depth.
void TestHtmlDocument::deeplyNestedPage() {
    constexpr int depth = 20000;
    const auto document =
        Parse("<body>" + QString("<div>").repeated(depth) + "<table><tr><td id=t>歌</table>" +
              QString("</div>").repeated(depth));
    QCOMPARE(document->ElementCount(), depth + 7); // html, head, body, table, tbody, tr, td
    // Index 2, because html and head come before body in document order.
    const HtmlElement body = document->All().at(2);
    QCOMPARE(body.TagName(), "BODY");
    // The thousands of empty divs add no line breaks, so the body's text is only the cell's text.
    QCOMPARE(body.Text(), "歌");
    QVERIFY(body.ContainsTableCell());
    const auto cell = ById(*document, "t");
    QVERIFY(cell);
    QCOMPARE(cell->Text(), "歌");
}

QTEST_GUILESS_MAIN(TestHtmlDocument)
#include "tst_htmldocument.moc"
