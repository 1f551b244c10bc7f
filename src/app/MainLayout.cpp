/*
 * Turns a client area and the two splitter positions into one rectangle per main-window control,
 * using fixed pixel offsets. The tab fills the space left of the vertical bar. The lists and the
 * web view fill the space right of it, up to listsRight. The buttons stand in a column 87 pixels
 * in from the right edge.
 */
#include "MainLayout.h"

MainLayout MainLayout::compute(const Client& c, int x, int y, int playerHeight) {
    const int w = workBottom(c, playerHeight);
    const int e = listsRight(c);
    // Buttons are 77 by 26 pixels, which leaves a 10-pixel margin. For example, right = 800 places
    // them from x 713 to 790.
    const int buttonX = c.right - 87;
    const auto button = [buttonX](int top) { return QRect(buttonX, top, 77, 26); };

    MainLayout layout;
    layout.player = QRect(1, c.bottom - playerHeight, c.right - 2, playerHeight);
    layout.keywordBox = QRect(c.left + 5, c.top + 30, e - c.left - 5, 178);
    layout.tab = QRect(c.left + 5, c.top + 81, x - c.left - 5, w - c.top - 81);
    layout.verticalBar = QRect(x, c.top + 81, 6, w - c.top - 81);
    // Both lists and the web view start at x + 6, just past the 6-pixel vertical bar. The upper
    // and lower lists meet at y, with the 6-pixel horizontal bar between them.
    layout.upperList = QRect(x + 6, c.top + 81, e - x - 6, y - c.top - 81);
    layout.horizontalBar = QRect(x + 10, y, e - x - 10, 6);
    layout.lowerList = QRect(x + 6, y + 6, e - x - 6, w - y - 6);
    layout.webView = QRect(x + 6, c.top + 81, e - x - 6, w - c.top - 81);
    layout.editInfoCheck = QRect(e - 115, c.top + 58, 115, 15);
    layout.statusLine = QRect(e - 150, c.top + 14, 150, 15);
    layout.searchButton = button(c.top + 28);
    layout.moreButton = button(c.top + 81);
    layout.downloadButton = button(c.top + 117);
    layout.auditionButton = button(c.top + 153);
    layout.webViewButton = button(c.top + 189);
    layout.settingsButton = button(c.top + 225);
    layout.helpButton = button(c.top + 261);
    layout.stopButton = button(c.top + 305);
    // About and Exit are placed up from the work bottom, so they follow the window's height.
    layout.aboutButton = button(w - 62);
    layout.exitButton = button(w - 26);
    return layout;
}

QPoint MainLayout::initialSplit(const Client& c) {
    // Example: a client area from 0,0 to 900,600 gives x = 2*900/9 + 10 = 210 and y = 3*600/5 =
    // 360. Integer division rounds down.
    return QPoint(c.left + 2 * (c.right - c.left) / 9 + 10, c.top + 3 * (c.bottom - c.top) / 5);
}
