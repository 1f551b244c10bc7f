/*
 * Gives menus a shared flat style built on the Fusion style.
 */
#include "COwnerDrawMenu.h"

#include "CFlatMenuStyle.h"

#include <QApplication>
#include <QPointer>
#include <QStyleFactory>

QStyle* COwnerDrawMenu::FlatStyle() {
    // QPointer becomes null if the style is deleted, and a new one is then created; qApp owns it.
    static QPointer<CFlatMenuStyle> style;
    if (!style) {
        style = new CFlatMenuStyle(QStyleFactory::create(QStringLiteral("fusion")));
        style->setParent(qApp);
    }
    return style;
}

COwnerDrawMenu::COwnerDrawMenu(QWidget* parent) : QMenu(parent) {
    setStyle(FlatStyle());
}
