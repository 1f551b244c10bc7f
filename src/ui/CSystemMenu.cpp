/*
 * Hooks a right-click menu onto a window. Each request builds a fresh owner-drawn menu with one
 * About action and pops it up without blocking. The action's command id goes to the stored
 * callback.
 */
#include "CSystemMenu.h"

#include "COwnerDrawMenu.h"
#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "StringTable.h"

#include <QWidget>

namespace CSystemMenu {

void Install(QWidget* window, std::function<void(int)> onCommand) {
    window->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(window, &QWidget::customContextMenuRequested, window,
                     [window, onCommand = std::move(onCommand)](const QPoint& position) {
                         auto* menu = new COwnerDrawMenu(window);
                         menu->setObjectName(QStringLiteral("SystemMenu"));
                         // Each click makes a new menu, so it is deleted once closed and menus do
                         // not pile up under the window.
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         QAction* about = menu->addAction(ResourceIcons::icon(Res::IDI_ABOUT),
                                                          Res::LoadResString(Res::IDS_ABOUTBOX));
                         // The action's object name is its command id written as text.
                         about->setObjectName(QString::number(Res::IDM_ABOUTBOX));
                         QObject::connect(about, &QAction::triggered, window,
                                          [onCommand] { onCommand(Res::IDM_ABOUTBOX); });
                         menu->popup(window->mapToGlobal(position));
                     });
}

} // namespace CSystemMenu
