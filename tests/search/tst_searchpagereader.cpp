#include "HtmlDocument.h"
#include "Lyrics.h"
#include "SearchPageReader.h"

#include <QTest>

using namespace SearchPageReader;

class TestSearchPageReader : public QObject {
    Q_OBJECT
private slots:
    void addressFromTitle_data();
    void addressFromTitle();
    void speedDigit_data();
    void speedDigit();
    void extractResults();
    void readingStopsAtARowWithoutAudition();
    void nextPageLinkIsTheLastOne();
    void fillFormAndCheckRadio_data();
    void fillFormAndCheckRadio();
    void filterLyricLines_data();
    void filterLyricLines();

private:
    static std::shared_ptr<HtmlDocument> Page(const QString& body) {
        return HtmlDocument::Parse("<html><body>" + body + "</body></html>",
                                   QUrl("http://127.0.0.1/m"), "GB18030");
    }
    static QString Row(const QString& title, const QString& audition, const QString& image) {
        return "<tr><td>1</td><td>" + title + "</td><td>歌手</td><td>专辑</td><td>" + audition +
               " </td><td>歌词</td><td>铃声</td><td>3.2 M</td><td>mp3</td><td>" + image +
               "</td></tr>";
    }
};

void TestSearchPageReader::addressFromTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("address");
    // The address is the text between the first and second blank. When the blanks sit too close
    // together, or there are fewer than two, the title comes back unchanged. Extra blanks around
    // the address are trimmed.
    QTest::newRow("between blanks") << "链接 http://a.example/x.mp3 速度较快"
                                    << "http://a.example/x.mp3";
    QTest::newRow("second blank too close") << "a b c"
                                            << "a b c";
    QTest::newRow("one blank") << "链接 http://a"
                               << "链接 http://a";
    QTest::newRow("none") << "http://a/b.mp3"
                          << "http://a/b.mp3";
    QTest::newRow("blanks trimmed") << "x  http://a/1234567 y"
                                    << "http://a/1234567";
}

void TestSearchPageReader::addressFromTitle() {
    QFETCH(QString, title);
    QFETCH(QString, address);
    QCOMPARE(AddressFromTitle(title), address);
}

void TestSearchPageReader::speedDigit_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("digit");
    // The digit comes from the file name just before .gif. A name with no digit, or one too short
    // to hold one, gives 0.
    QTest::newRow("speed4.gif") << "/img/speed4.gif" << 4;
    QTest::newRow("absolute") << "http://127.0.0.1/img/s9.gif" << 9;
    QTest::newRow("no digit") << "/img/speed.gif" << 0;
    QTest::newRow("too short") << "a.gif" << 0;
}

void TestSearchPageReader::speedDigit() {
    QFETCH(QString, source);
    QFETCH(int, digit);
    QCOMPARE(SpeedDigit(source), digit);
}

void TestSearchPageReader::extractResults() {
    // The header row holding 链接速度 marks the result table. The third row has no speed image and is
    // left out, leaving two results.
    const auto page =
        Page("<table><tr><td>序号</td><td>链接速度</td></tr>" +
             Row("<a title=x>晴天</a>", "<a>试听</a>",
                 "<img src=/img/speed4.gif title='链接 http://127.0.0.1/a.mp3 快'>") +
             Row("雨天", "试听", "<img src=/img/speed9.gif title=http://127.0.0.1/b.mp3>") +
             Row("阴天", "试听", "") + "</table>");
    const std::vector<ResultRow> rows = ExtractResults(*page);
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].title, QString("晴天"));
    QCOMPARE(rows[0].artist, QString("歌手"));
    QCOMPARE(rows[0].album, QString("专辑"));
    QCOMPARE(rows[0].size, QString("3.2 M"));
    QCOMPARE(rows[0].type, QString("mp3"));
    QCOMPARE(rows[0].address, QString("http://127.0.0.1/a.mp3"));
    // The gif digit plus one gives the speed level: speed4 gives 5 and speed9 gives 10.
    QCOMPARE(rows[0].speedLevel, 5);
    QCOMPARE(rows[1].address, QString("http://127.0.0.1/b.mp3"));
    QCOMPARE(rows[1].speedLevel, 10);
    // A table without the 链接速度 header yields no results, even though its rows are well formed.
    QVERIFY(ExtractResults(*Page("<table>" + Row("a", "试听", "<img src=x9.gif>") + "</table>"))
                .empty());
}

void TestSearchPageReader::readingStopsAtARowWithoutAudition() {
    // Row two's audition cell reads 暂无, which ends the reading, so row three is dropped although
    // it has an audition link.
    const auto page = Page(
        "<table><tr><td>链接速度</td></tr>" + Row("一", "试听", "<img src=s1.gif>") +
        Row("二", "暂无", "<img src=s2.gif>") + Row("三", "试听", "<img src=s3.gif>") + "</table>");
    const std::vector<ResultRow> rows = ExtractResults(*page);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].title, QString("一"));
}

void TestSearchPageReader::nextPageLinkIsTheLastOne() {
    // The last anchor whose text contains 下一页 wins, and its href is resolved against the page's
    // base. Anchors reading 上一页 are ignored.
    QCOMPARE(NextPageLink(
                 *Page("<a href=p1>下一页</a><a href=p3>上一页</a><a href=/m?pn=20>[下一页]</a>")),
             QString("http://127.0.0.1/m?pn=20"));
    // A 下一页 anchor with no href gives an empty string.
    QCOMPARE(NextPageLink(*Page("<a href=p1>上一页</a><a>下一页</a>")), QString());
}

void TestSearchPageReader::fillFormAndCheckRadio_data() {
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<FileType>("fileType");
    QTest::addColumn<QString>("checkedId");
    // The form holds a hidden word field, the input named by the row, a second input named word
    // with id second, and three radios. Only the named input gets the keyword; second stays empty.
    // The file type picks the radio: Mp3 gives mp3, Lyrics gives aw, and AllMusic gives AM.
    QTest::newRow("word, mp3") << "word" << FileType::Mp3 << "mp3";
    QTest::newRow("keykey, lyrics") << "keykey" << FileType::Lyrics << "aw";
    QTest::newRow("p, all music") << "p" << FileType::AllMusic << "AM";
    // Ring tones and the unknown stored value 9 have no radio of their own, and both end with mp3
    // checked.
    QTest::newRow("ring tones, no radio of the engine's") << "word" << FileType::RingTone << "mp3";
    QTest::newRow("a number no radio stands for") << "word" << FileTypes::FromStored(9) << "mp3";
}

void TestSearchPageReader::fillFormAndCheckRadio() {
    QFETCH(QString, inputName);
    QFETCH(FileType, fileType);
    QFETCH(QString, checkedId);
    const auto page =
        Page("<form><input type=hidden name=word><input name=" + inputName +
             "><input name=word id=second><input type=radio name=lm id=mp3>"
             "<input type=radio name=lm id=aw><input type=radio name=lm id=AM></form>");
    QVERIFY(FillSearchForm(*page, "晴天"));
    QVERIFY(CheckFileTypeRadio(*page, fileType));
    for (const HtmlElement& element : page->All()) {
        if (element.IsTextInput())
            QCOMPARE(element.Value(), element.Id() == "second" ? QString() : QString("晴天"));
        if (element.IsOptionButton())
            QCOMPARE(element.Checked(), element.Id() == checkedId);
    }
    // A form whose input has none of the accepted names is not filled, and the call returns false.
    QVERIFY(!FillSearchForm(*Page("<input name=q>"), "x"));
}

void TestSearchPageReader::filterLyricLines_data() {
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("filtered");
    // Every kept line is prefixed with CR LF. A line naming the LRC download is dropped.
    QTest::newRow("navigation line dropped") << "LRC歌词 下载\nline two\nline three"
                                             << "\r\nline two\r\nline three";
    // CR LF and LF both end a line, while a lone CR inside a line is removed, so c\rd becomes cd.
    QTest::newRow("CR LF and LF alike, inner CR gone") << "a\r\nb\nc\rd"
                                                       << "\r\na\r\nb\r\ncd";
    // The 打印预览 prefix is cut from a line, and the search navigation line is dropped.
    QTest::newRow("print preview removed") << "打印预览 第一句\n? 搜索 x"
                                           << "\r\n第一句";
    // Page numbers, next and previous page links, and the download line are all dropped, leaving
    // only ok.
    QTest::newRow("page numbers") << "[1] [2]\n下一页\n上一页\n? 下载\nok"
                                  << "\r\nok";
}

void TestSearchPageReader::filterLyricLines() {
    QFETCH(QString, block);
    QFETCH(QString, filtered);
    QCOMPARE(Lyrics::FilterLyricLines(block), filtered);
}

QTEST_GUILESS_MAIN(TestSearchPageReader)
#include "tst_searchpagereader.moc"
