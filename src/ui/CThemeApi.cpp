/*
 * Decides whether a style is the desktop's own: any style is, except Qt's Fusion and Windows. The
 * default constructor keeps the application style only in that case.
 */
#include "CThemeApi.h"

#include <QApplication>

namespace {
QStyle* desktopStyle() {
    QStyle* style = QApplication::style();
    return CThemeApi::IsDesktopStyle(style) ? style : nullptr;
}
} // namespace

CThemeApi::CThemeApi() : m_style(desktopStyle()) {}

CThemeApi::CThemeApi(QStyle* style) : m_style(style) {}

bool CThemeApi::IsDesktopStyle(const QStyle* style) {
    if (!style)
        return false;
    const QString name = style->name().toLower();
    return name != QLatin1String("fusion") && name != QLatin1String("windows");
}
