#pragma once

#include <QPoint>

#include <functional>

class QMenu;

// Context menus that never block: the menu pops up and the call returns; the
// command of the chosen action (its data) arrives later, and the menu
// deletes itself once it has closed.
namespace PopupMenu {

void Open(QMenu* menu, const QPoint& globalPos, std::function<void(int command)> chosen);

} // namespace PopupMenu
