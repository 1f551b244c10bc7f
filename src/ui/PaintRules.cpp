/*
 * Does the plain colour and geometry arithmetic for the self-drawn controls: gradients,
 * lightening, text contrast by luma, menu palettes and link placement. Each result comes from the
 * arguments alone, with no shared state.
 */
#include "PaintRules.h"

#include <algorithm>
#include <cmath>

namespace PaintRules {

QList<QColor> GradientRows(const QColor& start, const QColor& end, int height) {
    QList<QColor> rows;
    if (height <= 0)
        return rows;
    rows.reserve(height);
    // Integer division truncates. From 255 to 210 over 20 rows the step is 2, so the last row is
    // 217.
    const int stepRed = (start.red() - end.red()) / height;
    const int stepGreen = (start.green() - end.green()) / height;
    const int stepBlue = (start.blue() - end.blue()) / height;
    for (int row = 0; row < height; ++row)
        rows.append(QColor(start.red() - row * stepRed, start.green() - row * stepGreen,
                           start.blue() - row * stepBlue));
    return rows;
}

QColor Lighten(const QColor& color, double factor) {
    // In thousandths, so 0.7 of 40 is 28 and not 27.999...
    const int perMille = int(std::clamp(factor, 0.0, 1.0) * 1000 + 0.5);
    const auto channel = [perMille](int v) { return v + perMille * (255 - v) / 1000; };
    return QColor(channel(color.red()), channel(color.green()), channel(color.blue()));
}

QColor HotGradientStart(const QColor& hot) {
    return QColor(hot.red(), std::min(255, hot.green() + 100), std::min(255, hot.blue() + 100));
}

QColor GradientButtonStep(int step, bool hovered, bool highlighted) {
    const int i = std::clamp(step, 0, kGradientSteps - 1);
    // At step 63, x, y and z are 234, 240 and 243, so a face that is neither hovered nor
    // highlighted ends at (234,234,243).
    const int x = 255 - i / 3;
    const int y = 255 - i / 4;
    const int z = 255 - i / 5;
    if (hovered)
        return QColor(y, y, highlighted ? x : z);
    return QColor(x, x, highlighted ? y : z);
}

int GradientButtonStepOfRow(int row, int height) {
    if (height <= 0)
        return 0;
    // Row 19 of a 20-pixel face gives 19 * 63 / 20 = 59, so even the last row never reaches step
    // 63.
    return std::clamp(row, 0, height - 1) * (kGradientSteps - 1) / height;
}

namespace {
double luma(const QColor& color) {
    return (0.299 * color.red() + 0.587 * color.green() + 0.114 * color.blue()) / 255.0;
}
} // namespace

QColor ReadableText(const QColor& background, const QColor& preferred) {
    constexpr double kLeastLumaGap = 0.4;
    const double back = luma(background);
    // White text on a white background has a gap of 0, which is below 0.4, so black is chosen.
    if (std::abs(back - luma(preferred)) >= kLeastLumaGap)
        return preferred;
    return back >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

MenuColours MenuColoursFor(const QColor& buttonFace, const QColor& menu, const QColor& highlight,
                           const QColor& text) {
    MenuColours colours{buttonFace, menu, Lighten(highlight, 0.7), highlight, {}, {}};
    // The colours are compared by rgb(), which ignores alpha.
    if (buttonFace.rgb() == menu.rgb())
        colours = {Lighten(buttonFace, 0.35),
                   QColor(Qt::white),
                   Lighten(highlight, 0.85),
                   highlight,
                   {},
                   {}};
    colours.text = ReadableText(colours.area, text);
    colours.selectedText = ReadableText(colours.selection, text);
    return colours;
}

QRect LinkTextRect(const QRect& client, const QSize& textSize, Qt::Alignment alignment) {
    const int width = std::min(textSize.width(), client.width());
    int left = client.left();
    if (alignment & Qt::AlignHCenter)
        left = client.left() + (client.width() - width) / 2;
    else if (alignment & Qt::AlignRight)
        left = client.right() + 1 - width;
    return QRect(left, client.top(), width, std::min(textSize.height(), client.height()));
}

} // namespace PaintRules
