#pragma once

#include "HtmlDocument.h"

#include <QString>

// Lyrics on a lyrics search's result page.
namespace Lyrics {

// One line of text from position on: up to the next LF, every CR dropped;
// the LF is consumed and position moves past what was read.
QString ReadTextLine(const QString& text, qsizetype& position);

// The block's text without the page's navigation lines, each kept line
// after a CR LF, and without "打印预览 ".
QString FilterLyricLines(const QString& block);

// The text of the first DIV that holds "歌曲："; nothing when none does.
std::optional<QString> FindBlock(const HtmlDocument& page);

} // namespace Lyrics
