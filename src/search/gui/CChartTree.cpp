/*
 * Shows charts, a ring-tone entry and notice links as a tree. Each item stores an image index
 * under kImageRole and a number under kDataRole. OpenSelectedItem passes both to
 * ChartList::OpenAction to choose what a double click does. A chart is loaded through
 * SearchSession::LoadChart and its number is remembered. When chartPageLoaded arrives,
 * OnChartPageLoaded finds that chart under the root and adds the page's songs beneath it.
 */
#include "CChartTree.h"

#include "ChartList.h"
#include "ChartPageReader.h"
#include "SearchSession.h"
#include "StringTable.h"

#include <QHeaderView>
#include <QUrl>

using namespace ChartList;

CChartTree::CChartTree(int id, QWidget* parent) : QTreeWidget(parent) {
    // The numeric id is kept only as the object name.
    setObjectName(QString::number(id));
    setHeaderHidden(true);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Long song texts scroll sideways instead of being cut.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(this, &QTreeWidget::currentItemChanged, this, &CChartTree::OnCurrentItemChanged);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &CChartTree::OpenSelectedItem);
}

void CChartTree::SetSearch(SearchSession& search) {
    m_search = &search;
    connect(m_search, &SearchSession::chartPageLoaded, this, &CChartTree::OnChartPageLoaded);
}

void CChartTree::SetImageList(const QList<QIcon>& images) {
    m_images = images;
}

QTreeWidgetItem* CChartTree::AddItem(QTreeWidgetItem* parent, const QString& text, int image,
                                     int data) {
    // A null parent makes the item top level.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, kImageRole, image);
    item->setData(0, kDataRole, data);
    // QList::value gives an empty icon for an index outside the list.
    item->setIcon(0, m_images.value(image));
    return item;
}

void CChartTree::InsertBuiltInItems() {
    m_root = AddItem(nullptr, Res::LoadResString(Res::IDS_CHART_ROOT), RootImage, 0);
    for (const Chart& chart : BuiltInCharts())
        AddItem(m_root, Res::LoadResString(chart.stringId), ChartImage, chart.number);
    AddItem(m_root, Res::LoadResString(Res::IDS_RING_PAGE_ENTRY), WebPageImage, kRingPage);
    m_root->setExpanded(true);
}

bool CChartTree::AddNoticeLink(const QString& text, const QString& address) {
    const QString scheme = QUrl(address).scheme();
    // Links need the root, so InsertBuiltInItems must run first.
    if (!m_root || (scheme != u"http" && scheme != u"https"))
        return false;
    // The third link gets kFirstNoticeLink + 2, which OpenSelectedItem turns back into index 2 of
    // m_arrNoticeLinks.
    AddItem(m_root, text, NoticeLinkImage,
            kFirstNoticeLink + static_cast<int>(m_arrNoticeLinks.size()));
    m_arrNoticeLinks << address;
    return true;
}

void CChartTree::OnCurrentItemChanged(QTreeWidgetItem* current) {
    // Only song items offer their text; chart, root and link items emit nothing.
    if (current && current->data(0, kImageRole).toInt() == SongImage)
        emit songSelected(current->text(0));
}

void CChartTree::OpenSelectedItem() {
    QTreeWidgetItem* item = currentItem();
    if (!item || !m_search)
        return;
    const int data = item->data(0, kDataRole).toInt();
    // OpenAction also gets whether the item has children and whether the session holds a task.
    const Action action =
        OpenAction(item->data(0, kImageRole).toInt(), data, item->childCount() > 0,
                   m_search->CurrentTask() != SearchSession::NoTask);
    switch (action) {
    case Action::LoadChart:
        // The chart is remembered only when the session accepted the load, so a refused request
        // leaves the earlier one in place.
        if (m_search->LoadChart(ChartAddress(m_chartSite, data)))
            m_requestedChart = data;
        break;
    case Action::OpenRingPage:
        emit ringPageRequested();
        break;
    case Action::SearchSong:
        emit songSearchRequested(item->text(0));
        break;
    case Action::OpenNoticeLink:
        // The index is used only while it is below the list's size.
        if (const qsizetype link = data - kFirstNoticeLink; link < m_arrNoticeLinks.size())
            emit noticeLinkRequested(m_arrNoticeLinks[link]);
        break;
    case Action::None:
        break;
    }
}

QTreeWidgetItem* CChartTree::ChartItem(int chart) const {
    // Only direct children of the root are searched, which is where AddItem puts the charts.
    for (int i = 0; m_root && i < m_root->childCount(); ++i) {
        QTreeWidgetItem* item = m_root->child(i);
        if (item->data(0, kImageRole).toInt() == ChartImage &&
            item->data(0, kDataRole).toInt() == chart)
            return item;
    }
    return nullptr;
}

void CChartTree::OnChartPageLoaded(const std::shared_ptr<const HtmlDocument>& page) {
    // The exchange resets the request to 0, so each request is used by one page only.
    QTreeWidgetItem* chart = ChartItem(std::exchange(m_requestedChart, 0));
    if (!chart || !page)
        return;
    // The page is read with the chart's own number.
    const QStringList songs = ChartPageReader::ReadChart(*page, chart->data(0, kDataRole).toInt());
    // A chart that got no songs stays empty, so it can be asked for again.
    if (songs.isEmpty())
        return;
    for (const QString& song : songs)
        AddItem(chart, song, SongImage, 0);
    chart->setExpanded(true);
}
