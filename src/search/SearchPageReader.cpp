/*
 * Reads the engine's pages and writes into them through the HtmlDocument element walk. The form
 * helpers change the first matching input in place and stop there. ExtractResults turns the result
 * table into rows, and NextPageLink gives the address a caller follows to the next page. Every
 * function is free and keeps no state between calls; the page functions walk page.All() or
 * page.Links() in page order.
 */
#include "SearchPageReader.h"

namespace SearchPageReader {

namespace {
const QString kLinkSpeedHeading = QStringLiteral("链接速度");
const QString kAudition = QStringLiteral("试听");
const QString kSearchButton = QStringLiteral("百度搜索");
const QString kNextPage = QStringLiteral("下一页");
// The cell counter wraps every ten cells. Cells 0, 5, 6 and 9 of a row are counted but never read.
constexpr int kCellsPerRow = 10;

// Only trailing blanks go, so a heading cell with trailing whitespace still matches; leading
// blanks stay.
QString WithoutTrailingSpace(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}
} // namespace

QString FileTypeCode(FileType fileType) {
    switch (fileType) {
    case FileType::Rm:
        return QStringLiteral("rm");
    case FileType::Wma:
        return QStringLiteral("wma");
    case FileType::Lyrics:
        return QStringLiteral("aw");
    case FileType::AllMusic:
        return QStringLiteral("am");
    // Mp3 and every other type not listed fall back to the same code.
    default:
        return QStringLiteral("mp3");
    }
}

bool FillSearchForm(const HtmlDocument& page, const QString& keyword) {
    for (HtmlElement element : page.All()) {
        const QString name = element.Name();
        // The first match wins and the walk stops, so exactly one input gets the keyword.
        if (element.IsTextInput() && (name == u"word" || name == u"keykey" || name == u"p")) {
            element.SetValue(keyword);
            return true;
        }
    }
    return false;
}

bool CheckFileTypeRadio(const HtmlDocument& page, FileType fileType) {
    const QString code = FileTypeCode(fileType);
    for (HtmlElement element : page.All()) {
        if (element.IsOptionButton() && element.Type() == u"radio" &&
            element.Id().toLower() == code) {
            element.SetChecked(true);
            return true;
        }
    }
    return false;
}

std::optional<HtmlElement> SubmitButton(const HtmlDocument& page) {
    for (const HtmlElement& element : page.All())
        if (element.IsInputButton() && element.Type() == u"submit" &&
            element.Value() == kSearchButton)
            return element;
    return std::nullopt;
}

QString AddressFromTitle(const QString& title) {
    const qsizetype first = title.indexOf(' ');
    if (first < 0)
        return title;
    const qsizetype second = title.indexOf(' ', first + 10);
    if (second < 0)
        return title;
    return title.mid(first, second - first).trimmed();
}

int SpeedDigit(const QString& imageSource) {
    if (imageSource.size() < 5)
        return 0;
    // For "speed4.gif" the size is 10, so index 5 holds '4'.
    const QChar digit = imageSource[imageSource.size() - 5];
    return digit >= '0' && digit <= '9' ? digit.unicode() - '0' : 0;
}

std::vector<ResultRow> ExtractResults(const HtmlDocument& page) {
    std::vector<ResultRow> rows;
    bool inTable = false;
    int column = 0;
    ResultRow current;
    for (const HtmlElement& element : page.All()) {
        if (element.IsTableCell()) {
            const QString text = WithoutTrailingSpace(element.Text());
            if (text == kLinkSpeedHeading) {
                inTable = true;
                // The heading cell itself is not counted, so the cell after it is column 0.
                continue;
            }
            if (inTable) {
                switch (column) {
                case 1:
                    current.title = text;
                    break;
                case 2:
                    current.artist = text;
                    break;
                case 3:
                    current.album = text;
                    break;
                case 4:
                    // This is how the end of the table is found: rows already read are returned as
                    // they are.
                    if (text != kAudition)
                        return rows;
                    break;
                case 7:
                    current.size = text;
                    break;
                case 8:
                    current.type = text;
                    break;
                default:
                    break;
                }
                column = (column + 1) % kCellsPerRow;
            }
        }
        // Each image after the heading adds a row, with whatever fields have been read so far.
        if (inTable && element.IsImage()) {
            current.address = AddressFromTitle(element.Title());
            // The source as the page wrote it: only its last characters count.
            current.speedLevel = SpeedDigit(element.Attribute(u"src")) + 1;
            rows.push_back(current);
        }
    }
    return rows;
}

QString NextPageLink(const HtmlDocument& page) {
    QString address;
    // The walk does not stop at a match, so the last matching link on the page wins.
    for (const HtmlElement& link : page.Links())
        if (link.Text().contains(kNextPage))
            address = link.Href().toString();
    return address;
}

} // namespace SearchPageReader
