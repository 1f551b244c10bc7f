/*
 * Holds the built-in charts as number, string id and path. ChartAddress joins a chart's path to a
 * site. OpenAction picks what a double click does from an item's image kind and data.
 */
#include "ChartList.h"

#include "StringTable.h"

namespace ChartList {

namespace {
using namespace Res;
// Numbers run 1..12 in array order; ChartAddress relies on this to index with chart - 1.
constexpr Chart kCharts[] = {
    {1, IDS_CHART_CHINESE_HITS, "/list/bangping.html?id=1"},
    {2, IDS_CHART_NEW_SONGS, "/list/newhits.html#top1"},
    {3, IDS_CHART_TOP_SONGS, "/topso/mp3topsong.html#top2"},
    {4, IDS_CHART_FILM_SONGS, "/list/movies.html#top4"},
    {5, IDS_CHART_TV_SONGS, "/list/tvs.html#top5"},
    {6, IDS_CHART_EVERGREENS, "/list/oldsong.html#top6"},
    {7, IDS_CHART_FOLK_SONGS, "/minge/mp3topsong.html#top12"},
    {8, IDS_CHART_FOLK_MUSIC, "/list/minyue.html#top20"},
    {9, IDS_CHART_ARMY_SONGS, "/list/junge.html#top16"},
    {10, IDS_CHART_CAMPUS_SONGS, "/xiaoyuan/mp3topsong.html#top13"},
    {11, IDS_CHART_CHILDREN_SONGS, "/list/shaoergequ.html"},
    {12, IDS_CHART_TOP_SINGERS, "/list/top200.htm#top3"},
};
} // namespace

std::span<const Chart> BuiltInCharts() {
    return kCharts;
}

QString ChartAddress(const QString& chartSite, int chart) {
    if (chart < 1 || chart > static_cast<int>(std::size(kCharts)))
        return {};
    // Paths start with '/', so a trailing slash on the site is dropped to avoid a double slash.
    const QString site = chartSite.endsWith('/') ? chartSite.chopped(1) : chartSite;
    return site + QLatin1String(kCharts[chart - 1].path);
}

Action OpenAction(int image, int data, bool hasChildren, bool browserTaskRunning) {
    if (hasChildren || browserTaskRunning)
        return Action::None;
    switch (image) {
    case ChartImage:
        // With an empty site, ChartAddress only tests whether the number belongs to a chart.
        return ChartAddress(QString(), data).isEmpty() ? Action::None : Action::LoadChart;
    case WebPageImage:
        return data == kRingPage ? Action::OpenRingPage : Action::None;
    case SongImage:
        return Action::SearchSong;
    case NoticeLinkImage:
        return data >= kFirstNoticeLink ? Action::OpenNoticeLink : Action::None;
    default:
        return Action::None;
    }
}

} // namespace ChartList
