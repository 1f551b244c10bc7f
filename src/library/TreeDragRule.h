#pragma once

// How a node dragged in the library tree behaves at the tree's edges and
// over time: pure arithmetic, so the view only asks and acts.
namespace TreeDragRule {

// A drag that starts sooner after the press is a slipped click.
inline constexpr int kMinPressMs = 60;
// Resting this long on a node while dragging opens it.
inline constexpr int kHoverExpandMs = 400;
inline constexpr int kScrollTickMs = 40;
// Nodes dropped this close to the left edge stay where they are.
inline constexpr int kLeftDropEdge = 20;

enum class Scroll { None, Up, Down };

struct ScrollStep {
    Scroll direction = Scroll::None;
    int everyTicks = 0; // scroll on ticks that are a multiple of this
};

// The scrolling for a cursor at y over a client area from top to bottom:
// within 10 pixels of an edge or past it, one line every six ticks, one tick
// less for each further 20 pixels, every tick from 100 pixels on.
ScrollStep ScrollFor(int y, int top, int bottom);
bool ScrollsOnTick(const ScrollStep& step, int tick);

// Whether a node under the cursor at x may receive the drop.
constexpr bool TakesDropAt(int x) {
    return x >= kLeftDropEdge;
}

} // namespace TreeDragRule
