#include "COwnerDrawMenu.h"

#include "CFlatMenuStyle.h"

#include <QApplication>
#include <QPointer>
#include <QStyleFactory>

namespace {
// One style for all menus, owned by the application.
QStyle* flatMenuStyle() {
    static QPointer<CFlatMenuStyle> style;
    if (!style) {
        style = new CFlatMenuStyle(QStyleFactory::create(QStringLiteral("fusion")));
        style->setParent(qApp);
    }
    return style;
}
} // namespace

COwnerDrawMenu::COwnerDrawMenu(QWidget* parent) : QMenu(parent) {
    setStyle(flatMenuStyle());
}
