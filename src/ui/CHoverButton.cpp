/*
 * Paints a flat command button whose drawing is split into virtual steps that DrawItem calls in
 * this order: background, border, icon, then text. The "hot" state lives in m_hover. Mouse move
 * and enter events feed it; leaving, losing focus, window deactivation and disabling end it. Six
 * colours are stored as face/text pairs in ColorIndex order, and every step chooses the pair
 * through FaceIndex. The text area leaves room for the pressed shift, and the font is shrunk when
 * the label does not fit.
 */
#include "CHoverButton.h"

#include "PaintRules.h"
#include "ResourceIcons.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kIconGap = 3;
constexpr int kTextPadding = 4;
constexpr int kTextGap = 2;
// The faces draw an outline and a bevel line inside it; the label keeps a
// pixel clear of the bevel.
constexpr int kBevelWidth = 2;
constexpr int kTextInset = 1;
// A label that does not fit its button is drawn smaller, down to this share
// of the font, before it would be cut.
constexpr double kSmallestFontShare = 0.75;
} // namespace

CHoverButton::CHoverButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    DefaultColors();
}

void CHoverButton::DefaultColors() {
    const QColor face = palette().color(QPalette::Button);
    const QColor text = palette().color(QPalette::ButtonText);
    // Even indices are faces and odd ones texts, since ColorIndex alternates them; this also
    // overwrites colours set with SetColor.
    for (int i = 0; i < ColorCount; ++i)
        m_crColors[i] = (i % 2 == 0) ? face : text;
}

void CHoverButton::SetIcon(int iconIn, int iconOut) {
    // Resource number 0 gives a null icon. Without a hot icon nothing is drawn and no room is
    // reserved, even if an out icon is set.
    m_hIconIn = iconIn ? ResourceIcons::icon(iconIn) : QIcon();
    m_hIconOut = iconOut ? ResourceIcons::icon(iconOut) : QIcon();
    // The size hint depends on the icon, so layouts must be told it changed.
    updateGeometry();
    update();
}

bool CHoverButton::SetColor(int index, const QColor& color, bool repaint) {
    if (index < 0 || index >= ColorCount)
        return false;
    m_crColors[index] = color;
    // Passing false lets a caller set several colours and repaint once.
    if (repaint)
        update();
    return true;
}

QColor CHoverButton::Color(int index) const {
    return (index >= 0 && index < ColorCount) ? m_crColors[index] : QColor();
}

QSize CHoverButton::IconExtent() const {
    return m_hIconIn.isNull() ? QSize() : iconSize();
}

QSize CHoverButton::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const QSize icon = IconExtent();
    const int textWidth =
        text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + 2 * kTextPadding;
    // With no icon, text 50 pixels wide and a margin of 3: 0 + 3 + 3 + (50 + 8) + 6 = 70.
    const int width = icon.width() + m_nMargin + kIconGap + textWidth + 2 * m_nMargin;
    const int height = std::max(icon.height(), metrics.height()) + 2 * m_nMargin + 4;
    return QSize(width, height);
}

QSize CHoverButton::minimumSizeHint() const {
    return sizeHint();
}

CHoverButton::ItemState CHoverButton::CurrentState() const {
    return {isDown(), hasFocus(), !isEnabled()};
}

void CHoverButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawItem(painter);
}

void CHoverButton::DrawItem(QPainter& painter) {
    const ItemState state = CurrentState();
    painter.setBackgroundMode(Qt::TransparentMode);
    OnDrawBackground(painter, state);
    OnDrawBorder(painter, state);
    if (!m_hIconIn.isNull())
        DrawTheIcon(painter, state);
    if (!text().isEmpty())
        DrawTheText(painter, state);
}

int CHoverButton::FaceIndex(const ItemState& state) const {
    // A pressed or hot button uses the hot pair even when it also has the focus.
    if (IsHot() || state.pressed)
        return FaceHot;
    if (state.focused)
        return FaceFocused;
    return FaceNormal;
}

void CHoverButton::OnDrawBackground(QPainter& painter, const ItemState& state) {
    painter.fillRect(rect(), m_crColors[FaceIndex(state)]);
}

void CHoverButton::OnDrawBorder(QPainter& painter, const ItemState& state) {
    // Only a flat border is drawn here, and only while hot or pressed; otherwise the face has no
    // edge.
    if (!m_bFlatBorder || (!state.pressed && !IsHot()))
        return;
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    // Pressing swaps light and shadow, so the edge looks sunken instead of raised.
    const QColor topLeft = state.pressed ? shadow : light;
    const QColor bottomRight = state.pressed ? light : shadow;
    // Shrinking by one makes right() and bottom() the last pixel inside the widget.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

void CHoverButton::DrawTheIcon(QPainter& painter, const ItemState& state) {
    const QSize size = IconExtent();
    // An icon with no text is centred; otherwise it sits at the left margin.
    int left = text().isEmpty() ? (width() - size.width()) / 2 : m_nMargin + kIconGap;
    int top = (height() - size.height()) / 2;
    if (state.pressed) {
        left += m_ptPressedOffset.x();
        top += m_ptPressedOffset.y();
    }
    // The out icon shows only while neither hot nor pressed; without one, the hot icon is always
    // used.
    const bool useIn = IsHot() || state.pressed || m_hIconOut.isNull();
    const QIcon& icon = useIn ? m_hIconIn : m_hIconOut;
    icon.paint(&painter, QRect(QPoint(left, top), size), Qt::AlignCenter,
               state.disabled ? QIcon::Disabled : QIcon::Normal);
}

QRect CHoverButton::InnerRect() const {
    return rect().adjusted(kBevelWidth, kBevelWidth, -kBevelWidth, -kBevelWidth);
}

QRect CHoverButton::TextArea(const ItemState& state) const {
    const QSize icon = IconExtent();
    // Room is kept for the pressed shift, so the label stays inside the bevel
    // and keeps its font in every state.
    const QRect inner = InnerRect();
    // In a 100-wide button the inner rect spans 2..97, so the area spans 3..95. Pressed, it moves
    // to 4..96, which still keeps a pixel clear of the bevel.
    QRect area(
        QPoint(inner.left() + kTextInset, 0),
        QPoint(inner.right() - kTextInset - std::max(0, m_ptPressedOffset.x()), height() - 1));
    if (!icon.isEmpty())
        area.setLeft(m_nMargin + kIconGap + icon.width() + kTextGap);
    if (state.pressed)
        area.translate(m_ptPressedOffset);
    return area;
}

QFont CHoverButton::FittingFont(int width) const {
    QFont fitting = font();
    const qreal full = fitting.pointSizeF();
    // A font sized in pixels reports no point size and is used unchanged.
    if (full <= 0)
        return fitting;
    // The loop stops at the first size that fits. If none fits, the last size tried (at least 75%
    // of the original) stays set and the text is wrapped or cut.
    for (qreal size = full; size >= full * kSmallestFontShare; size -= 0.5) {
        fitting.setPointSizeF(size);
        if (QFontMetrics(fitting).horizontalAdvance(text()) <= width)
            break;
    }
    return fitting;
}

void CHoverButton::DrawTheText(QPainter& painter, const ItemState& state) {
    const QRect area = TextArea(state);
    painter.setFont(FittingFont(area.width()));
    const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    // Disabled text is embossed: a light copy one pixel down and right, with the dark text drawn
    // on top.
    if (state.disabled) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(area.translated(1, 1), flags, text());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawText(area, flags, text());
        return;
    }
    // Each text colour sits right after its face colour.
    const int face = FaceIndex(state);
    // face + 1 is valid because every face index is followed by its text index.
    painter.setPen(PaintRules::ReadableText(m_crColors[face], m_crColors[face + 1]));
    painter.drawText(area, flags, text());
}

void CHoverButton::mouseMoveEvent(QMouseEvent* event) {
    HoverTracker::Move move;
    move.overButton = rect().contains(event->position().toPoint());
    // A press that this button already owns does not count as dragging over it.
    move.leftButtonDown = (event->buttons() & Qt::LeftButton) && !isDown();
    // Hot tracking is allowed always, or otherwise only while the application has an active
    // window.
    move.trackAllowed = m_bTrackAlways || QApplication::activeWindow() != nullptr;
    // Repaints only when the tracker reports a change, not on every move.
    if (m_hover.OnMouseMove(move))
        update();
    QPushButton::mouseMoveEvent(event);
}

void CHoverButton::enterEvent(QEnterEvent* event) {
    HoverTracker::Move move;
    // An enter event means the pointer is over the button, so no hit test is needed.
    move.overButton = true;
    move.leftButtonDown = QApplication::mouseButtons() & Qt::LeftButton;
    move.trackAllowed = m_bTrackAlways || QApplication::activeWindow() != nullptr;
    if (m_hover.OnMouseMove(move))
        update();
    QPushButton::enterEvent(event);
}

void CHoverButton::leaveEvent(QEvent* event) {
    EndHot();
    QPushButton::leaveEvent(event);
}

void CHoverButton::focusOutEvent(QFocusEvent* event) {
    EndHot();
    QPushButton::focusOutEvent(event);
}

void CHoverButton::EndHot() {
    if (m_hover.End())
        update();
}

void CHoverButton::changeEvent(QEvent* event) {
    // Disabling ends the hot state and gives the focus away; deactivating the window ends the hot
    // state; palette changes repaint.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        MoveFocusOffDisabled();
    else if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        EndHot();
    else if (event->type() == QEvent::PaletteChange)
        update();
    QPushButton::changeEvent(event);
}

bool CHoverButton::event(QEvent* event) {
    // Qt's own system-colour change: go back to the desktop's face and text.
    if (event->type() == QEvent::ApplicationPaletteChange)
        DefaultColors();
    return QPushButton::event(event);
}

void CHoverButton::MoveFocusOffDisabled() {
    EndHot();
    if (!hasFocus())
        return;
    QWidget* next = nextInFocusChain();
    // The focus chain is circular, so the walk ends at this button if no other widget is enabled,
    // visible and tab-focusable.
    while (next && next != this &&
           !(next->isEnabled() && next->isVisible() && (next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
    if (next && next != this)
        next->setFocus(Qt::TabFocusReason);
    else if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}
