#pragma once

#include "FileType.h"
#include "HtmlDocument.h"

#include <QString>

#include <vector>

// What the program reads off, and writes into, the search engine's pages.
namespace SearchPageReader {

// One row of a result page.
struct ResultRow {
    QString title, artist, album, size, type;
    QString address;
    int speedLevel = 1; // 1..10
};

// The engine's code for a file type ("mp3" for one the engine's form has no radio for).
QString FileTypeCode(FileType fileType);

// Puts the keyword into the first text input named "word", "keykey" or "p";
// false when the page has none.
bool FillSearchForm(const HtmlDocument& page, const QString& keyword);
// Checks the radio button of the file type; false when the page has none.
bool CheckFileTypeRadio(const HtmlDocument& page, FileType fileType);
// The engine's search button: the first submit button labelled "百度搜索".
std::optional<HtmlElement> SubmitButton(const HtmlDocument& page);

// The result rows of a page, in page order. Reading starts after the
// heading cell "链接速度" and ends at the first row whose audition cell is
// not "试听".
std::vector<ResultRow> ExtractResults(const HtmlDocument& page);
// The address of the last link whose text contains "下一页"; empty when none.
QString NextPageLink(const HtmlDocument& page);

// The download address in a speed image's title: the text from its first
// blank to the first blank at least ten characters on, trimmed; the whole
// title when there are no two such blanks.
QString AddressFromTitle(const QString& title);
// The speed digit of a speed image: the first of the last five characters
// of its address (as in ".../speed4.gif"); 0 when that is not a digit.
int SpeedDigit(const QString& imageSource);

} // namespace SearchPageReader
