/*
 * Looks up the program's display strings by number in a constant table of id and UTF-8 text pairs.
 * A compile-time check keeps the table in id order, LoadResString binary-searches it and converts
 * the hit to QString, and an id not in the table gives an empty string.
 */
#include "StringTable.h"

#include <algorithm>
#include <iterator>

namespace Res {

namespace {
// One table row: a string id and its UTF-8 text.
struct Entry {
    int id;
    const char* text;
};

// Sorted by id.
constexpr Entry kStrings[] = {
    {IDS_ABOUTBOX, "关于 Melodex(&A)..."},
    {IDS_SELECT_DIRECTORY, "选择目录"},
    {IDS_MUSIC_FILE_FILTER, "音乐文件(*.mp3;*.rm;*.wma)|*.mp3;*.rm;*.wma|All files(*.*)|*.*||"},
    {IDS_MUSIC_FILE_PATH, "音乐文件路径"},
    {IDS_MOVE_ONE_ITEM, "一次只能移动一项！"},
    {IDS_LOCAL_FILE_DIRECTORY, "本地文件目录"},
    {IDS_NEW_CATEGORY, "新类别"},
    {IDS_CONFIRM_DELETE, "删除后不能恢复，是否删除？"},
    {IDS_NEW_TOPIC, "新专题"},
    {IDS_PARSE_INT, "请键入一个整数。"},
    {IDS_PARSE_INT_RANGE, "“请填入一个在%1和%2之间的整数。”"},
    {IDS_PARSE_UINT, "“请填入一个正整数。”"},
    {IDS_COLUMN_TITLE, "标题"},
    {IDS_COLUMN_ARTIST, "艺术家"},
    {IDS_COLUMN_ALBUM, "专辑"},
    {IDS_COLUMN_YEAR, "发行年份"},
    {IDS_COLUMN_GENRE, "流派"},
    {IDS_COLUMN_BIT_RATE, "比特率"},
    {IDS_COLUMN_DURATION, "持续时间"},
    {IDS_COLUMN_SIZE, "大小"},
    {IDS_COLUMN_PATH, "路径"},
    {IDS_HTML_HEAD, "<html>\r\n<head>\r\n<meta name=\"GENERATOR\" content=\"Microsoft FrontPage "
                    "5.0\">\r\n<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">\r\n"},
    {IDS_DOWNLOAD_PAGE_TITLE, "Mp3下载文件"},
    {IDS_IMPORTING_RESULTS, "导入搜索结果......"},
    {IDS_PRODUCT_NAME, "Melodex"},
    {IDS_SERVER_NOT_FOUND, "找不到服务器"},
    {IDS_NO_CONNECTION, "无法搜索，您还没有建立上网连接！"},
    {IDS_WEB_VIEW_ENTER, "图铃"},
    {IDS_WEB_VIEW_LEAVE, "MP3"},
    {IDS_NEW_VERSION, "版本已更新，升级到新版本！"},
    {IDS_SHORTCUT_NAME, "Melodex"},
    {IDS_SHORTCUT_DESCRIPTION, "Melodex"},
    {IDS_DELETE_DOWNLOADED_FILES, "是同时否删除已下载文件？"},
    {IDS_CLEAR_HISTORY, "清空搜索记录!!!"},
    {IDS_RENAME_ARTIST_INDEX, "歌手索引请修改为歌手名"},
    {IDS_RENAME_ALBUM_INDEX, "专辑索引请修改为专辑名"},
    {IDS_RENAME_GENRE_INDEX, "流派索引请修改为流派名"},
    {IDS_LOCAL_SEARCH, "本地搜索"},
    {IDS_CHART_ROOT, "MP3最新排行榜"},
    {IDS_CHART_CHINESE_HITS, "中文金曲榜"},
    {IDS_CHART_NEW_SONGS, "新歌TOP100"},
    {IDS_CHART_TOP_SONGS, "歌曲TOP500"},
    {IDS_CHART_FILM_SONGS, "电影金曲"},
    {IDS_CHART_TV_SONGS, "电视金曲"},
    {IDS_CHART_EVERGREENS, "经典老歌"},
    {IDS_CHART_FOLK_SONGS, "民歌精选"},
    {IDS_CHART_FOLK_MUSIC, "中国民乐"},
    {IDS_CHART_ARMY_SONGS, "军旅歌曲"},
    {IDS_CHART_CAMPUS_SONGS, "校园歌曲"},
    {IDS_CHART_CHILDREN_SONGS, "少儿歌曲"},
    {IDS_CHART_TOP_SINGERS, "歌手TOP200"},
    {IDS_RING_PAGE_ENTRY, "图片铃声下载"},
    {IDS_TAB_SEARCH_MUSIC, "搜索音乐"},
    {IDS_TAB_LOCAL_MUSIC, "本地音乐"},
    {IDS_PAUSE, "暂停"},
    {IDS_PLAY, "播放"},
    {IDS_NO_WEB_VIEW, "网页浏览不可用：网页引擎无法启动"},
};

// Stops the build if an entry is out of id order, which the lower_bound in LoadResString relies
// on.
static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }));
} // namespace

QString LoadResString(int id) {
    // lower_bound returns the first entry whose id is not below the wanted one. An id that falls
    // between two entries lands on the higher one.
    const auto entry = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                        [](const Entry& e, int wanted) { return e.id < wanted; });
    // Empty when the search ran past the end or landed on a different id, so an unknown id never
    // returns a neighbour's text.
    if (entry == std::end(kStrings) || entry->id != id)
        return {};
    // The literals are UTF-8, so fromUtf8 keeps the Chinese text intact.
    return QString::fromUtf8(entry->text);
}

} // namespace Res
