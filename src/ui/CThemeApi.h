#pragma once

#include <QPointer>
#include <QStyle>

// The desktop's visual style for the command buttons. Qt's built-in styles
// (Fusion, Windows) stand for "no theme": the desktop chose nothing, so the
// buttons keep their own gradient face.
class CThemeApi {
public:
    // The application's style when it is the desktop's own.
    CThemeApi();
    // A given style (none: not themed).
    explicit CThemeApi(QStyle* style);

    bool IsAppThemed() const { return !m_style.isNull(); }
    QStyle* Style() const { return m_style; }

    static bool IsDesktopStyle(const QStyle* style);

private:
    QPointer<QStyle> m_style;
};
