/*
 * Reads lyrics from a result page: FindBlock takes the text of the block, and FilterLyricLines
 * cuts it into lines with ReadTextLine, dropping navigation lines.
 */
#include "Lyrics.h"

namespace Lyrics {

QString ReadTextLine(const QString& text, qsizetype& position) {
    QString line;
    while (position < text.size()) {
        // Example: with "a\r\nb" and position 0, this returns "a" and leaves position at 3.
        const QChar ch = text[position++];
        if (ch == '\n')
            break;
        if (ch != '\r')
            line += ch;
    }
    return line;
}

QString FilterLyricLines(const QString& block) {
    static const QStringList navigation = {"? 搜索", "LRC歌词", "? 下载", "下一页",
                                           "上一页", "[1]",     "[2]"};
    QString result;
    qsizetype position = 0;
    // Text after the last LF is still read as a final line.
    while (position < block.size()) {
        const QString line = ReadTextLine(block, position);
        const bool isNavigation =
            std::any_of(navigation.begin(), navigation.end(),
                        [&](const QString& text) { return line.contains(text); });
        if (!isNavigation)
            result += "\r\n" + line;
    }
    // The removal runs on the joined text, so it applies anywhere in a line.
    return result.remove(QStringLiteral("打印预览 "));
}

std::optional<QString> FindBlock(const HtmlDocument& page) {
    for (const HtmlElement& element : page.All()) {
        if (element.TagName() != u"DIV")
            continue;
        const QString text = element.Text();
        if (text.contains(QStringLiteral("歌曲：")))
            return text;
    }
    return std::nullopt;
}

} // namespace Lyrics
