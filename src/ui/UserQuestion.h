#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Message boxes that never block the caller: each opens window-modal over its
// parent's window, returns at once and calls back once the user has answered.
// A box that goes with its parent before an answer calls nothing.
namespace UserQuestion {

// The object name of every box opened here, so tests and tools can find it.
inline constexpr auto kObjectName = "userQuestion";

// Yes/No under the program's name; answered(true) for Yes.
QMessageBox* Ask(QWidget* parent, const QString& text, std::function<void(bool yes)> answered);
// Asks, and runs act only when the answer is Yes.
QMessageBox* Confirm(QWidget* parent, const QString& text, std::function<void()> act);
// A note with OK; closed (if any) runs once the user has read it.
QMessageBox* Tell(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                  std::function<void()> closed = {});

} // namespace UserQuestion
