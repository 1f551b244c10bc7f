#pragma once

#include "HtmlDocument.h"

#include <QIcon>
#include <QStringList>
#include <QTreeWidget>

#include <memory>

class SearchSession;

// The chart tree 1026: the engine's charts, whose songs a double click reads
// off the chart page in the search's hidden browser, the ring-tone page
// entry and the online notice's links. Selecting a song offers its text as
// the keyword; double-clicking it searches. Pages and searches are the
// owner's: the tree asks for them by signals.
class CChartTree : public QTreeWidget {
    Q_OBJECT
public:
    CChartTree(int id, QWidget* parent);

    // The search whose hidden browser loads the chart pages; none, no chart loads.
    void SetSearch(SearchSession& search);

    // One icon per image index, as in the library tree.
    void SetImageList(const QList<QIcon>& images);
    void SetChartSite(const QString& chartSite) { m_chartSite = chartSite; }
    // The root, the built-in charts and the ring-tone entry; the root expanded.
    void InsertBuiltInItems();
    // A link of the online notice, last under the root; a double click opens
    // the address in the web view. Only http and https addresses are taken:
    // the notice comes from the network. False when the link was not added.
    bool AddNoticeLink(const QString& text, const QString& address);
    // The addresses of the notice links, in the order they were added.
    const QStringList& NoticeLinks() const { return m_arrNoticeLinks; }

    // What a double click does, for the current item.
    void OpenSelectedItem();

    static constexpr int kImageRole = Qt::UserRole;
    static constexpr int kDataRole = Qt::UserRole + 1;

signals:
    void songSelected(const QString& text);
    void songSearchRequested(const QString& text);
    void ringPageRequested();
    void noticeLinkRequested(const QString& address);

private:
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, int image, int data);
    QTreeWidgetItem* ChartItem(int chart) const;
    void OnCurrentItemChanged(QTreeWidgetItem* current);
    void OnChartPageLoaded(const std::shared_ptr<const HtmlDocument>& page);

    SearchSession* m_search = nullptr;
    QList<QIcon> m_images;
    QString m_chartSite;
    QTreeWidgetItem* m_root = nullptr;
    QStringList m_arrNoticeLinks;
    // The chart whose page the browser is loading; its songs go under it
    // wherever the selection has moved meanwhile.
    int m_requestedChart = 0;
};
