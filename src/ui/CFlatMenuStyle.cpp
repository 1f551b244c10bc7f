/*
 * A QProxyStyle that redraws menus. The panel gets a flat one-pixel outline and one-pixel margins.
 * Each item is an icon band on the left beside a text area. Colours come from
 * PaintRules::MenuColoursFor, fed with the palette's button, window, highlight and text colours.
 * sizeFromContents and DrawMenuItem share this layout, and both split an item's text at its first
 * tab into label and accelerator. Anything that is neither a menu item nor a menu panel falls
 * through to the base style.
 */
#include "CFlatMenuStyle.h"

#include "PaintRules.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

namespace {
// Gap between the band and the label.
constexpr int kTextGap = 8;
// Used only in the size hint. When drawing, the accelerator is right-aligned instead.
constexpr int kAcceleratorGap = 24;
// The text rect stops this far short of the item's right edge, which leaves room for the submenu
// arrow drawn there.
constexpr int kArrowWidth = 16;

// Called on every paint, so palette changes take effect without caching.
PaintRules::MenuColours coloursOf(const QPalette& palette) {
    return PaintRules::MenuColoursFor(
        palette.color(QPalette::Button), palette.color(QPalette::Window),
        palette.color(QPalette::Highlight), palette.color(QPalette::WindowText));
}

void drawCheck(QPainter* painter, const QRect& box, const QColor& color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = QRectF(box).center();
    // Two strokes from the box centre: from 4 left of centre down 3 pixels, then up to 4 right and
    // 3 up.
    painter->drawPolyline(QPolygonF({c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)}));
    painter->restore();
}

void drawArrow(QPainter* painter, const QRect& item, const QColor& color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    const QPointF c(item.right() - kArrowWidth / 2.0, QRectF(item).center().y());
    // A solid triangle 4 wide and 8 tall, pointing right, centred in the item's last kArrowWidth
    // pixels.
    painter->drawPolygon(QPolygonF({c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)}));
    painter->restore();
}
} // namespace

int CFlatMenuStyle::MenuBarHeight(const QFontMetrics& metrics) {
    // A 16-pixel font gives 22. Small fonts still get 19.
    return std::max(19, metrics.height() + 6);
}

int CFlatMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
    switch (metric) {
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 1;
    case PM_SmallIconSize:
        // Menu icons are requested at kIconWidth, the size DrawMenuItem paints them in.
        return kIconWidth;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize CFlatMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                       const QSize& size, const QWidget* widget) const {
    // The cast is null when the option is not a menu-item option, and such options go to the base
    // style.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const QFontMetrics metrics(item->font);
    const int barHeight = MenuBarHeight(metrics);
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return QSize(0, barHeight / 2);
    const QString text = item->text.section(QLatin1Char('\t'), 0, 0);
    const QString accelerator = item->text.section(QLatin1Char('\t'), 1);
    // '&' marks are removed before measuring because they are not drawn as characters. To the
    // label width are added twice kIconWidth, one pixel and the band.
    int width = metrics.horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + 2 * kIconWidth +
                1 + kBandWidth;
    if (!accelerator.isEmpty())
        width += kAcceleratorGap + metrics.horizontalAdvance(accelerator);
    // The taller of the icon plus 4 and the bar height.
    return QSize(width, std::max(kIconHeight + 4, barHeight));
}

void CFlatMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameMenu || element == PE_PanelMenu) {
        const PaintRules::MenuColours colours = coloursOf(option->palette);
        // Frame and panel both get the Mid outline. Only the panel is also filled, so the frame
        // call leaves the inside untouched.
        if (element == PE_PanelMenu)
            painter->fillRect(option->rect, colours.area);
        painter->setPen(option->palette.color(QPalette::Mid));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CFlatMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && item)
        DrawMenuItem(*item, painter);
    else if (element == CE_MenuEmptyArea)
        painter->fillRect(option->rect, coloursOf(option->palette).area);
    else
        QProxyStyle::drawControl(element, option, painter, widget);
}

void CFlatMenuStyle::DrawMenuItem(const QStyleOptionMenuItem& item, QPainter* painter) const {
    const PaintRules::MenuColours colours = coloursOf(item.palette);
    const QRect r = item.rect;
    const QRect band(r.left(), r.top(), kBandWidth, r.height());
    // Together the band and the area cover r exactly: the area starts at r.left() + kBandWidth.
    const QRect area(band.right() + 1, r.top(), r.width() - kBandWidth, r.height());
    painter->fillRect(band, colours.band);
    painter->fillRect(area, colours.area);

    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        // A Mid line with a Light line one pixel below it, across the area only and inset 2 pixels
        // at each end.
        const int y = r.top() + r.height() / 2;
        painter->setPen(item.palette.color(QPalette::Mid));
        painter->drawLine(area.left() + 2, y, r.right() - 2, y);
        painter->setPen(item.palette.color(QPalette::Light));
        painter->drawLine(area.left() + 2, y + 1, r.right() - 2, y + 1);
        return;
    }

    const bool enabled = item.state & State_Enabled;
    // A disabled item never shows as selected, even under the mouse.
    const bool selected = (item.state & State_Selected) && enabled;
    if (selected) {
        // The highlight is inset one pixel at each side and outlined in selectionFrame inside its
        // own edge.
        const QRect fill = r.adjusted(1, 0, -1, 0);
        painter->fillRect(fill, colours.selection);
        painter->setPen(colours.selectionFrame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(fill.adjusted(0, 0, -1, -1));
    }

    const QRect iconBox(band.left() + (kBandWidth - kIconWidth) / 2,
                        r.top() + (r.height() - kIconHeight) / 2, kIconWidth, kIconHeight);
    // Disabled text comes from PaintRules::ReadableText on the area colour and the palette's
    // disabled text colour.
    const QColor textColor =
        !enabled ? PaintRules::ReadableText(
                       colours.area, item.palette.color(QPalette::Disabled, QPalette::WindowText))
        : selected ? colours.selectedText
                   : colours.text;
    // An icon takes the box when there is one. Otherwise a checked, checkable item gets a tick in
    // the text colour.
    if (!item.icon.isNull())
        item.icon.paint(painter, iconBox, Qt::AlignCenter,
                        enabled ? QIcon::Normal : QIcon::Disabled);
    else if (item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked)
        drawCheck(painter, iconBox, textColor);

    painter->setFont(item.font);
    painter->setPen(textColor);
    const QString text = item.text.section(QLatin1Char('\t'), 0, 0);
    const QString accelerator = item.text.section(QLatin1Char('\t'), 1);
    // Label and accelerator share one rect. The label shows underlined mnemonics and sits on the
    // left; the accelerator sits on the right.
    const QRect textRect = area.adjusted(kTextGap, 0, -kArrowWidth, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text);
    if (!accelerator.isEmpty())
        painter->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, accelerator);
    // Only submenu items get the arrow, drawn in the text colour.
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu)
        drawArrow(painter, r, textColor);
}
