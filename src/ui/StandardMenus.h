#pragma once

class QApplication;

// The menus Qt builds by itself, such as a text box's context menu: they
// speak Chinese with Qt's own translation and take the program's flat look.
namespace StandardMenus {

// Loads Qt's Chinese translation where the system has it, and watches for
// menus to give them the flat style. Call once after the application exists.
void Install(QApplication& app);

} // namespace StandardMenus
