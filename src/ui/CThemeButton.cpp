/*
 * Paints the command button's face, choosing one of two ways on each paint. With a themed
 * CThemeApi set, it draws the desktop style's push-button bevel. Otherwise it draws by hand a
 * vertical gradient with a rounded outline and a bevel, in a pressed, hot or normal look. The
 * border step draws nothing, because each face brings its own frame.
 */
#include "CThemeButton.h"

#include "CThemeApi.h"
#include "PaintRules.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace {
const QColor kFaceTop(255, 255, 255);
const QColor kFaceBottom(210, 220, 230);
const QColor kOutline(0, 64, 128);
const QColor kHot(255, 120, 80);
const QColor kBevelLight(230, 230, 230);
const QColor kBevelDark(128, 128, 128);

// Paints one strip one pixel high for each colour from PaintRules::GradientRows, starting with the
// top row.
void fillGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom) {
    const QList<QColor> rows = PaintRules::GradientRows(top, bottom, rect.height());
    for (int row = 0; row < rows.size(); ++row)
        painter.fillRect(QRect(rect.left(), rect.top() + row, rect.width(), 1), rows[row]);
}

void drawBevel(QPainter& painter, const QRect& rect, const QColor& topLeft,
               const QColor& bottomRight) {
    const QRect r = rect.adjusted(0, 0, -1, -1);
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

void drawRounded(QPainter& painter, const QRect& rect, int corner) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(kOutline);
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the antialiased one-pixel outline on pixel centres. The radius is
    // half the corner value, so 3 for 6.
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), corner / 2.0,
                            corner / 2.0);
    painter.restore();
}
} // namespace

CThemeButton::CThemeButton(const QString& text, QWidget* parent) : CHoverButton(text, parent) {}

void CThemeButton::SetThemeApi(const CThemeApi* themeApi) {
    m_pThemeApi = themeApi;
    if (!IsThemed())
        SetFlatBorder(true);
    update();
}

bool CThemeButton::IsThemed() const {
    // When no CThemeApi is set, the button counts as unthemed.
    return m_pThemeApi && m_pThemeApi->IsAppThemed();
}

void CThemeButton::OnDrawBackground(QPainter& painter, const ItemState& state) {
    if (IsThemed())
        DrawThemeFace(painter, state);
    else
        DrawGradientFace(painter, state);
}

void CThemeButton::OnDrawBorder(QPainter& painter, const ItemState& state) {
    // The gradient face carries its own outline; a theme draws its own frame.
    Q_UNUSED(painter);
    Q_UNUSED(state);
}

void CThemeButton::DrawThemeFace(QPainter& painter, const ItemState& state) {
    QStyleOptionButton option;
    option.initFrom(this);
    // initFrom copies the widget's live hover and focus state. Both are cleared so that only IsHot
    // decides the hover look.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (state.pressed)
        option.state |= QStyle::State_Sunken;
    else
        option.state |= QStyle::State_Raised;
    if (IsHot())
        option.state |= QStyle::State_MouseOver;
    if (isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    // Style is not null here, because IsThemed has already checked it.
    m_pThemeApi->Style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
}

void CThemeButton::DrawGradientFace(QPainter& painter, const ItemState& state) {
    const QRect face = rect();
    if (state.pressed) {
        // A press clears the mouse-inside flag, so the next unpressed paint shows the normal face
        // unless the flag is set again.
        ClearMouseInside();
        fillGradient(painter, face, kFaceBottom, kFaceTop);
        drawRounded(painter, face, 6);
        drawBevel(painter, face.adjusted(1, 1, -1, -1), kBevelDark, kBevelDark);
        return;
    }
    if (IsMouseInside() && isEnabled()) {
        // This makes a 2-pixel orange ring. The whole face first takes the hot gradient, from
        // (255,220,180) down to (255,120,80). The normal gradient then covers all of it except 2
        // pixels on each side.
        fillGradient(painter, face, PaintRules::HotGradientStart(kHot), kHot);
        fillGradient(painter, face.adjusted(2, 2, -2, -2), kFaceTop, kFaceBottom);
        drawRounded(painter, face.adjusted(1, 1, -1, -1), 3);
        return;
    }
    fillGradient(painter, face, kFaceTop, kFaceBottom);
    drawRounded(painter, face, 6);
    drawBevel(painter, face.adjusted(1, 1, -1, -1), kBevelLight, kBevelDark);
}
