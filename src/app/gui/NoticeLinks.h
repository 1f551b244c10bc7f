#pragma once

#include "OnlineNotice.h"

class QTreeWidget;

// The role of a chart-tree item's data number.
constexpr int kChartItemDataRole = Qt::UserRole;

// Appends the notice's links under the chart tree's first root item (at the
// top level while the tree has none): the title as text, image 4, and the
// link's data number.
void AddNoticeLinks(QTreeWidget* chartTree, const QList<OnlineNotice::Link>& links);
