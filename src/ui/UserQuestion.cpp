/*
 * Opens every box through one helper. Each box is titled with the product name, opened
 * window-modal with open(), deletes itself on close and reports the clicked standard button. Ask
 * maps the button to yes or no, Confirm runs an action on yes, and Tell ignores which button it
 * was.
 */
#include "UserQuestion.h"

#include "StringTable.h"

namespace UserQuestion {

namespace {

QMessageBox* Open(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                  QMessageBox::StandardButtons buttons,
                  std::function<void(QMessageBox::StandardButton)> answered) {
    auto* box =
        new QMessageBox(icon, Res::LoadResString(Res::IDS_PRODUCT_NAME), text, buttons, parent);
    box->setObjectName(QString::fromLatin1(kObjectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [box, answered = std::move(answered)] {
        // An empty answered callback is allowed and is skipped.
        if (answered)
            answered(box->standardButton(box->clickedButton()));
    });
    box->open();
    return box;
}

} // namespace

QMessageBox* Ask(QWidget* parent, const QString& text, std::function<void(bool yes)> answered) {
    return Open(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                [answered = std::move(answered)](QMessageBox::StandardButton button) {
                    // Any button other than Yes counts as no.
                    answered(button == QMessageBox::Yes);
                });
}

QMessageBox* Confirm(QWidget* parent, const QString& text, std::function<void()> act) {
    // Confirm is built on Ask, so it shows the same Yes/No box.
    return Ask(parent, text, [act = std::move(act)](bool yes) {
        if (yes)
            act();
    });
}

QMessageBox* Tell(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                  std::function<void()> closed) {
    return Open(parent, icon, text, QMessageBox::Ok,
                [closed = std::move(closed)](QMessageBox::StandardButton) {
                    if (closed)
                        closed();
                });
}

} // namespace UserQuestion
