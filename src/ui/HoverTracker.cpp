/*
 * Tracks the hot flag. Each call returns true only when the flag changes, which is when a repaint
 * is due.
 */
#include "HoverTracker.h"

bool HoverTracker::OnMouseMove(const Move& move) {
    m_bMouseInside = true;
    // A drag that started elsewhere cannot turn the button hot, and a button that is not flat
    // never becomes hot.
    if ((move.leftButtonDown && !m_bHover) || !m_bFlat)
        return false;
    if (move.overButton && move.trackAllowed) {
        if (m_bHover)
            return false;
        m_bHover = true;
        return true;
    }
    if (!m_bHover)
        return false;
    m_bHover = false;
    return true;
}

bool HoverTracker::End() {
    const bool wasHot = m_bHover;
    m_bHover = false;
    m_bMouseInside = false;
    return wasHot;
}
