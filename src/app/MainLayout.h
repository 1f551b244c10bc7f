#pragma once

#include <QRect>

// The main window's geometry: where every control goes for a client area and
// the two splitter positions. Pure arithmetic, so it is tested without a window.
struct MainLayout {
    // Height of the player strip along the bottom.
    static constexpr int kPlayerHeight = 64;

    // Client area as its four edges; right and bottom lie just outside it.
    struct Client {
        int left = 0, top = 0, right = 0, bottom = 0;
        static Client fromRect(const QRect& rect) {
            return {rect.left(), rect.top(), rect.left() + rect.width(),
                    rect.top() + rect.height()};
        }
    };

    QRect player;
    QRect keywordBox; // the height is the drop-down's
    QRect tab;
    QRect verticalBar;
    QRect upperList;
    QRect horizontalBar;
    QRect lowerList;
    QRect webView;
    QRect editInfoCheck;
    QRect statusLine;
    QRect searchButton;
    QRect moreButton;     // shared with the player's add button
    QRect downloadButton; // shared with the player's open button
    QRect auditionButton; // shared with the player's loop button
    QRect webViewButton;
    QRect settingsButton;
    QRect helpButton;
    QRect stopButton; // shared with the player's stop button
    QRect aboutButton;
    QRect exitButton;

    // splitX: left edge of the vertical bar; splitY: top of the horizontal bar.
    static MainLayout compute(const Client& client, int splitX, int splitY,
                              int playerHeight = kPlayerHeight);

    // The splitter positions of a new window.
    static QPoint initialSplit(const Client& client);

    // Bottom of the work area above the player strip, and right edge of the lists.
    static int workBottom(const Client& client, int playerHeight = kPlayerHeight) {
        return client.bottom - playerHeight - 12;
    }
    static int listsRight(const Client& client) { return client.right - 97; }
};
