#pragma once

#include <QColor>
#include <QList>
#include <QRect>

// The numbers behind the self-drawn controls, kept apart from the widgets so
// they can be checked without painting.
namespace PaintRules {

// One colour per pixel row from start at the top towards end: each channel
// moves by (start - end) / height per row, in integer steps, so the last row
// may stop short of end just as the classic face did.
QList<QColor> GradientRows(const QColor& start, const QColor& end, int height);

// Moves each channel towards white: v + factor * (255 - v).
QColor Lighten(const QColor& color, double factor);

// The hot colour's lighter partner: green and blue raised by 100.
QColor HotGradientStart(const QColor& hot);

// The dialog button's face: 64 steps, and the step a row of a face of the
// given height uses.
inline constexpr int kGradientSteps = 64;
QColor GradientButtonStep(int step, bool hovered, bool highlighted);
int GradientButtonStepOfRow(int row, int height);

// The desktop's text colour where it stands out from the background, else
// black on a light background and white on a dark one: faces with fixed light
// colours stay readable under a dark desktop palette.
QColor ReadableText(const QColor& background, const QColor& preferred);

// The flat menu's colours: an icon band, the item area, the fill and frame of
// the selected item, and the text on the area and on the selection. When the
// button face and the menu share a colour the band is lightened and the area
// white, so the band still stands out.
struct MenuColours {
    QColor band;
    QColor area;
    QColor selection;
    QColor selectionFrame;
    QColor text;
    QColor selectedText;
};
MenuColours MenuColoursFor(const QColor& buttonFace, const QColor& menu, const QColor& highlight,
                           const QColor& text);

// Where a link text sits in its control: its size, at the top, placed as the
// alignment says.
QRect LinkTextRect(const QRect& client, const QSize& textSize, Qt::Alignment alignment);

} // namespace PaintRules
