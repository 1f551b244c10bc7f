#pragma once

#include <QString>

#include <span>

// The chart tree's items: what each kind is, the engine's built-in charts,
// and what a double click on an item does.
namespace ChartList {

// An item's image index says what kind of item it is.
enum Image {
    RootImage = 0,
    ChartImage = 1,
    WebPageImage = 2,
    SongImage = 3,
    NoticeLinkImage = 4,
};

// Item data of the ring-tone page entry; notice links count up from
// kFirstNoticeLink in the order they were added.
constexpr int kRingPage = 13;
constexpr int kFirstNoticeLink = 200;
// The one chart whose songs are links, not table cells.
constexpr int kLinkChart = 1;

struct Chart {
    int number; // the item data, 1..12
    int stringId;
    const char* path; // on the chart site, fragment included
};

// The built-in charts in tree order.
std::span<const Chart> BuiltInCharts();
// The chart site followed by the chart's path; empty for a number no chart has.
QString ChartAddress(const QString& chartSite, int chart);

enum class Action { None, LoadChart, OpenRingPage, SearchSong, OpenNoticeLink };
// What a double click on an item does. Nothing while the hidden browser has
// a task: a search or another chart holds it.
Action OpenAction(int image, int data, bool hasChildren, bool browserTaskRunning);

} // namespace ChartList
