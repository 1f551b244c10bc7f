#include "ChartPageReader.h"

#include "ChartList.h"

namespace ChartPageReader {

namespace {
const QString kMusicSearchCode = QStringLiteral("ct=134217728");
const QString kReviewLink = QStringLiteral("百度点评");

QString SongFromCell(QString text) {
    return text.remove('(').remove(')').replace(QStringLiteral("－"), QStringLiteral(" "));
}

// A blank song is nothing to search for: a review link with no song link
// before it, or an empty cell after a position.
void AddSong(QStringList& songs, const QString& song) {
    if (!song.trimmed().isEmpty())
        songs << song;
}
} // namespace

QStringList LinkWalk(const HtmlDocument& page) {
    QStringList songs;
    QString song;
    for (const HtmlElement& link : page.Links()) {
        const QString text = link.Text();
        if (link.Attribute(u"href").contains(kMusicSearchCode))
            song += ' ' + text;
        if (text == kReviewLink) {
            AddSong(songs, song);
            song.clear();
        }
    }
    return songs;
}

QStringList CellWalk(const HtmlDocument& page) {
    QStringList songs;
    bool afterPosition = false;
    for (const HtmlElement& element : page.All()) {
        // A layout cell around the chart holds every position: it is no position itself.
        if (!element.IsTableCell() || element.ContainsTableCell())
            continue;
        const QString text = element.Text();
        if (afterPosition) {
            AddSong(songs, SongFromCell(text));
            afterPosition = false;
        } else if (text.contains('.')) {
            afterPosition = true;
        }
    }
    return songs;
}

QStringList ReadChart(const HtmlDocument& page, int chart) {
    return chart == ChartList::kLinkChart ? LinkWalk(page) : CellWalk(page);
}

} // namespace ChartPageReader
