#pragma once

// The hot state of a flat button as the mouse moves over it, leaves it, or the
// button loses the focus. Each call answers whether the button must repaint.
class HoverTracker {
public:
    struct Move {
        bool overButton = false;     // the button is the window under the cursor
        bool leftButtonDown = false; // a drag that started elsewhere
        bool trackAllowed = true;    // tracking always, or some window is active
    };

    explicit HoverTracker(bool flat = true) : m_bFlat(flat) {}

    bool OnMouseMove(const Move& move);
    // The mouse left, the focus went, the window was deactivated or the
    // button was disabled.
    bool End();
    // Pressing clears the leave tracking, as the classic face does.
    void ClearMouseInside() { m_bMouseInside = false; }

    void SetFlat(bool flat) { m_bFlat = flat; }
    bool IsHot() const { return m_bHover; }
    bool IsMouseInside() const { return m_bMouseInside; }

private:
    bool m_bFlat;
    bool m_bMouseInside = false;
    bool m_bHover = false;
};
