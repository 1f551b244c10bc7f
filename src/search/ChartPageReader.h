#pragma once

#include "HtmlDocument.h"

#include <QStringList>

// The songs of the engine's chart pages, in page order. The pages belong to
// an outside site: markup that differs yields what can still be read.
namespace ChartPageReader {

// Links whose address holds the engine's music search code are gathered,
// each after a blank, until a review link ("百度点评") closes a song.
QStringList LinkWalk(const HtmlDocument& page);
// The cell after each cell holding a "." (a position such as "1.") is a
// song, without parentheses and with full-width hyphens as blanks. Only
// innermost cells count: a page laid out in tables keeps its chart inside.
QStringList CellWalk(const HtmlDocument& page);
// The walk the chart's page needs.
QStringList ReadChart(const HtmlDocument& page, int chart);

} // namespace ChartPageReader
