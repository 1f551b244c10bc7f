/*
 * Paints a push button by hand: a rounded outer frame, a face filled row by row from the
 * PaintRules gradient, an optional coloured frame and focus rectangle, and centred text. Hover
 * state is kept in m_bHover, set by enter and leave events; Qt::WA_Hover makes sure those events
 * arrive. Hover takes precedence over focus, both for the frame colour and for whether the focus
 * rectangle is drawn.
 */
#include "CGradientButton.h"

#include "PaintRules.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace {
constexpr int kEdge = 2;
constexpr int kTextPadding = 12;

struct FramePens {
    QPen left, right, top, bottom;
};

// Built once and shared by every button; the left and right pens are 3 pixels wide, the top and
// bottom pens 2.
const FramePens& hoverPens() {
    static const FramePens pens{QPen(QColor(250, 196, 88), 3), QPen(QColor(251, 202, 106), 3),
                                QPen(QColor(252, 210, 121), 2), QPen(QColor(229, 151, 0), 2)};
    return pens;
}

const FramePens& focusPens() {
    static const FramePens pens{QPen(QColor(153, 198, 252), 3), QPen(QColor(162, 189, 252), 3),
                                QPen(QColor(162, 201, 255), 2), QPen(QColor(162, 201, 255), 2)};
    return pens;
}
} // namespace

CGradientButton::CGradientButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAttribute(Qt::WA_Hover);
}

QSize CGradientButton::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    QString shown = text();
    // The '&' only marks the mnemonic and is not drawn, so it must not add width.
    shown.remove(QLatin1Char('&'));
    // Text 40 pixels wide gives 40 + 24 = 64, so the 75-pixel floor applies. A 13-pixel font gives
    // 13 + 4 + 6 = 23 for the height.
    const int width = std::max(75, metrics.horizontalAdvance(shown) + 2 * kTextPadding);
    return QSize(width, std::max(23, metrics.height() + 2 * kEdge + 6));
}

QSize CGradientButton::minimumSizeHint() const {
    // Equal to sizeHint so that layouts never squeeze the text.
    return sizeHint();
}

void CGradientButton::enterEvent(QEnterEvent* event) {
    m_bHover = true;
    update();
    QPushButton::enterEvent(event);
}

void CGradientButton::leaveEvent(QEvent* event) {
    m_bHover = false;
    update();
    QPushButton::leaveEvent(event);
}

void CGradientButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool focused = hasFocus();
    // Pressed and default buttons use the highlighted gradient even without the focus.
    const bool highlighted = focused || isDown() || isDefault();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_bHover ? QColor(223, 222, 236) : QColor(222, 223, 236));
    // The half-pixel inset centres the antialiased 1-pixel outline on whole pixels, so it stays
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    painter.restore();

    const QRect face = rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
    DrawFace(painter, face, highlighted);
    // When the button is both hovered and focused, the orange hover pens win and no focus
    // rectangle is drawn.
    if (m_bHover || focused)
        DrawFrame(painter, face, focused && !m_bHover);
    if (focused && !m_bHover) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = face.adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }

    QRect textRect = face;
    // A pressed button shifts its label one pixel right and down to look sunken.
    if (isDown())
        textRect.translate(1, 1);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    // The text pen comes from the colour in the middle of the gradient, so one pen serves the
    // whole face.
    const QColor middle =
        PaintRules::GradientButtonStep(PaintRules::kGradientSteps / 2, m_bHover, highlighted);
    painter.setPen(PaintRules::ReadableText(middle, palette().color(group, QPalette::ButtonText)));
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

void CGradientButton::DrawFace(QPainter& painter, const QRect& face, bool highlighted) const {
    const int height = face.height();
    for (int row = 0; row < height; ++row) {
        // Each one-pixel row gets the step that GradientButtonStepOfRow assigns for its height, so
        // the gradient stretches with the button.
        const int step = PaintRules::GradientButtonStepOfRow(row, height);
        painter.fillRect(QRect(face.left(), face.top() + row, face.width(), 1),
                         PaintRules::GradientButtonStep(step, m_bHover, highlighted));
    }
}

void CGradientButton::DrawFrame(QPainter& painter, const QRect& face, bool focusPen) const {
    const FramePens& pens = focusPen ? focusPens() : hoverPens();
    // Edges as the classic frame places them; right and bottom are exclusive.
    const int left = face.left();
    const int top = face.top();
    // With exclusive right and bottom, right - 1 and bottom - 1 are the face's last column and
    // row.
    const int right = face.right() + 1;
    const int bottom = face.bottom() + 1;
    painter.setPen(pens.left);
    painter.drawLine(QPoint(left, bottom - 1), QPoint(left, top + 1));
    painter.setPen(pens.right);
    painter.drawLine(QPoint(right - 1, bottom - 1), QPoint(right - 1, top));
    painter.setPen(pens.top);
    // The top line starts one pixel left of the face, so it meets the thick left line.
    painter.drawLine(QPoint(left - 1, top), QPoint(right - 1, top));
    painter.setPen(pens.bottom);
    painter.drawLine(QPoint(left, bottom - 1), QPoint(right - 1, bottom - 1));
}
