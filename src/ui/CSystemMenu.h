#pragma once

#include <functional>

class QWidget;

// The window menu's own items (the About entry), shown by a right click on the
// bare background of a window: desktops keep their title-bar menu to
// themselves, so this is where the program's entries live.
namespace CSystemMenu {

// Builds the menu on each right click over the window's background and hands
// the chosen command id to onCommand.
void Install(QWidget* window, std::function<void(int)> onCommand);

} // namespace CSystemMenu
