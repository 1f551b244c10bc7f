#pragma once

#include <QProxyStyle>

// The flat look of the program's menus: an icon band on the left, a white
// item area, and a pale highlight inside a thin frame for the selected item.
class CFlatMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kIconWidth = 16;
    static constexpr int kIconHeight = 15;
    static constexpr int kBandWidth = kIconWidth + 5;

    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

    // The height of a menu bar in the given font, which sets the item height.
    static int MenuBarHeight(const QFontMetrics& metrics);

private:
    void DrawMenuItem(const class QStyleOptionMenuItem& item, QPainter* painter) const;
};
