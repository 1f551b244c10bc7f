#include "StandardMenus.h"

#include "COwnerDrawMenu.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QTranslator>

namespace StandardMenus {

namespace {

// Gives each menu the flat style as it is polished, before its items are
// measured; the program's own menus have it already.
class FlatMenuFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            auto* menu = qobject_cast<QMenu*>(watched);
            if (menu && menu->style() != COwnerDrawMenu::FlatStyle())
                menu->setStyle(COwnerDrawMenu::FlatStyle());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void Install(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    app.installEventFilter(new FlatMenuFilter(&app));
}

} // namespace StandardMenus
