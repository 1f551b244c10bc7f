#pragma once

#include "UserQuestion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>

// Finding controls by their ids, and answering the window-modal dialogs a
// command opens: they are open when the command returns (or soon after) and
// are found by object name, then answered through their own buttons.
namespace DialogTesting {

template <class T = QWidget> T* Control(const QObject* parent, int id) {
    return parent->findChild<T*>(QString::number(id));
}

// The visible dialog of that object name, waiting for it up to timeoutMs;
// nullptr when none opened.
template <class T = QDialog> T* OpenDialog(const QString& name, int timeoutMs = 5000) {
    T* found = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<T*>(widget);
                if (dialog && dialog->isVisible() && dialog->objectName() == name) {
                    found = dialog;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return opened ? found : nullptr;
}

// The open question or note of UserQuestion.
inline QMessageBox* OpenQuestion(int timeoutMs = 5000) {
    return OpenDialog<QMessageBox>(QString::fromLatin1(UserQuestion::kObjectName), timeoutMs);
}

// Clicks a button of the open question; its text, or a null text when no
// question opened.
inline QString Answer(QMessageBox::StandardButton button) {
    QMessageBox* box = OpenQuestion();
    if (!box || !box->button(button))
        return QString();
    const QString text = box->text();
    box->button(button)->click();
    return text;
}

} // namespace DialogTesting
