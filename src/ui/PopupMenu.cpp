#include "PopupMenu.h"

#include <QMenu>

namespace PopupMenu {

void Open(QMenu* menu, const QPoint& globalPos, std::function<void(int command)> chosen) {
    // The chosen action is triggered after the menu has hidden, so the
    // deletion has to wait for the event loop.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    QObject::connect(menu, &QMenu::triggered, menu, [chosen = std::move(chosen)](QAction* action) {
        chosen(action->data().toInt());
    });
    menu->popup(globalPos);
}

} // namespace PopupMenu
