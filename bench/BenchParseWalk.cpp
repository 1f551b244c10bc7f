// How fast a search result page is decoded, parsed and walked the way the
// result reader walks it. Prints milliseconds per page and throughput.
// Usage: melodex-bench-parse [PAGE_KB] [ROUNDS]

#include "CodePage.h"
#include "HtmlDocument.h"
#include "PageDecoder.h"

#include <QElapsedTimer>

#include <QStringList>
#include <gumbo.h>

#include <cstdio>

namespace {

// A result page like the engine's: a form, then one table row per result,
// until the page is pageBytes long.
QByteArray ResultPage(qsizetype pageBytes) {
    // The header row ends in the cell 链接速度, which Walk waits for before it starts counting images.
    QString html =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "<title>百度mp3搜索_月光</title></head><body><form action=\"/m\"><input name=word>"
        "<input type=submit value=\"百度搜索\"></form><table><tr><td>序号</td><td>歌曲名</td>"
        "<td>歌手名</td><td>专辑名</td><td>试听</td><td>歌词</td><td>铃声</td><td>大小</td>"
        "<td>格式</td><td>链接速度</td></tr>\n";
    // Rows are appended until the page's byte length in CodePage terms reaches pageBytes, so the
    // page ends at or a little past that size.
    for (int row = 1; CodePage::byteLength(html) < pageBytes; ++row) {
        const QString url =
            QStringLiteral("http://127.0.0.1:8080/songs/m%1/%2.mp3").arg(row % 3).arg(row);
        // Each row holds one speed image with a title and a src, which is what Walk counts. row %
        // 3 varies the URL's folder and row % 10 varies the image name.
        html +=
            QStringLiteral(
                "<tr><td>%1</td><td><a href=\"%2\" title=\"月光小夜曲\">月光小夜曲</a></td>"
                "<td><a href=\"/m?word=x\">林晓风</a></td><td>夜色</td><td><a href=\"%2\">试听</a>"
                "</td><td><a href=\"/lrc\">歌词</a></td><td><a href=\"/ring\">铃声</a></td>"
                "<td>3.52 M</td><td>mp3</td><td><img src=\"/img/speed%3.gif\" "
                "title=\"链接 %2 速度较快\"></td></tr>\n")
                .arg(QString::number(row), url, QString::number(row % 10));
    }
    // The next-page link goes after the table and gives Walk one more count.
    return CodePage::fromUnicode(html + "</table><a href=\"/m?pn=20\">下一页</a></body></html>");
}

// The result reader's walk: cell texts, titles, image sources, the next link.
int Walk(const HtmlDocument& document) {
    int rows = 0;
    bool inTable = false;
    for (const HtmlElement& element : document.All()) {
        // Elements before the header cell 链接速度 are skipped, so the form and the title never count.
        if (element.IsTableCell() && element.Text() == u"链接速度")
            inTable = true;
        if (inTable) {
            const QString title = element.Title();
            // Only images with both a nonempty title and a nonempty src count: one per result row.
            if (element.IsImage() && !title.isEmpty() && !element.Src().isEmpty())
                ++rows;
        }
    }
    // Each link whose text contains 下一页 adds one, which is why main prints rows - 1 as the result
    // rows.
    for (const HtmlElement& link : document.Links())
        if (link.Text().contains(u"下一页"))
            ++rows;
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    // Defaults to a 200 KiB page and 50 rounds.
    const qsizetype pageKb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 50;
    const QByteArray page = ResultPage(pageKb * 1024);

    QElapsedTimer timer;
    qint64 decodeNs = 0, parseNs = 0, walkNs = 0;
    int rows = 0;
    for (int round = 0; round < rounds; ++round) {
        // Restarting the timer before each phase times decode, parse and walk separately, each
        // summed over all rounds.
        timer.start();
        const PageDecoder::Decoded decoded = PageDecoder::Decode(page, "text/html");
        decodeNs += timer.nsecsElapsed();
        timer.start();
        const auto document =
            HtmlDocument::Parse(decoded.text, QUrl("http://127.0.0.1/m"), decoded.charset);
        parseNs += timer.nsecsElapsed();
        timer.start();
        // rows is overwritten each round; the page never changes, so every round gives the same
        // count.
        rows = Walk(*document);
        walkNs += timer.nsecsElapsed();
    }
    // The floor: gumbo's own parse of the same page, with no tree of ours built.
    const QByteArray utf8 = PageDecoder::Decode(page, "text/html").text.toUtf8();
    qint64 gumboNs = 0;
    // Parses the UTF-8 form of the decoded text and times the destroy as well, so gumbo's tree is
    // built and freed each round.
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        GumboOutput* output =
            gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), utf8.size());
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        gumboNs += timer.nsecsElapsed();
    }
    // Converts a total to milliseconds per round; 500000000 ns over 50 rounds is 10 ms.
    const auto ms = [rounds](qint64 ns) { return ns / 1e6 / rounds; };
    const double total = ms(decodeNs + parseNs + walkNs);
    std::printf("result page: %lld bytes, %d result rows\n", static_cast<long long>(page.size()),
                rows - 1);
    // Throughput is bytes / 1e3 / milliseconds; 204800 bytes in 10 ms give 20.5 MB/s.
    std::printf(
        "decode %.2f ms, parse %.2f ms, walk %.2f ms: %.2f ms a page, %.1f MB/s (%d rounds)\n",
        ms(decodeNs), ms(parseNs), ms(walkNs), total, page.size() / 1e3 / total, rounds);
    // A ratio above 1 means our parse takes longer than gumbo's alone.
    std::printf("gumbo alone %.2f ms: our parse takes %.2fx gumbo's\n", ms(gumboNs),
                double(parseNs) / double(gumboNs));
    return 0;
}
