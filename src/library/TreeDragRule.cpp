/*
 * Turns a cursor position during a tree drag into a scroll direction and a rate in timer ticks.
 */
#include "TreeDragRule.h"

namespace TreeDragRule {

namespace {
constexpr int kBand = 10;
constexpr int kPixelsPerTick = 20;
constexpr int kSlowestEvery = 6;

int EveryTicks(int pixelsPastBand) {
    const int distance = pixelsPastBand / kPixelsPerTick;
    // 50 pixels past the band gives distance 2 and so every 4 ticks; 100 pixels or more gives
    // every tick.
    return distance < kSlowestEvery ? kSlowestEvery - distance : 1;
}
} // namespace

ScrollStep ScrollFor(int y, int top, int bottom) {
    if (y < top + kBand)
        return {Scroll::Up, EveryTicks(top + kBand - y)};
    if (y > bottom - kBand)
        return {Scroll::Down, EveryTicks(y - (bottom - kBand))};
    return {};
}

bool ScrollsOnTick(const ScrollStep& step, int tick) {
    // The everyTicks check keeps the default step away from a modulo by zero.
    return step.direction != Scroll::None && step.everyTicks > 0 && tick % step.everyTicks == 0;
}

} // namespace TreeDragRule
