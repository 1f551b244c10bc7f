/*
 * Adds one chart-tree item per notice link, each with the link image and its data number stored
 * under kChartItemDataRole.
 */
#include "NoticeLinks.h"

#include "CMainDlg.h"

#include <QTreeWidget>

namespace {

constexpr int kLinkImage = 4;

} // namespace

void AddNoticeLinks(QTreeWidget* chartTree, const QList<OnlineNotice::Link>& links) {
    // value() gives an empty icon when the image list has fewer than five entries.
    const QIcon image = CMainDlg::TreeImageList().value(kLinkImage);
    QTreeWidgetItem* root = chartTree->topLevelItem(0);
    for (const OnlineNotice::Link& link : links) {
        auto* item = new QTreeWidgetItem(QStringList{link.title});
        item->setIcon(0, image);
        item->setData(0, kChartItemDataRole, link.itemData);
        if (root)
            root->addChild(item);
        else
            chartTree->addTopLevelItem(item);
    }
}
