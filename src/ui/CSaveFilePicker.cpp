/*
 * Asks for a file path to save to through a replaceable chooser, a save-mode file dialog by
 * default. Ask wraps the answer so that only non-empty paths reach the caller, and it returns
 * before the user has chosen.
 */
#include "CSaveFilePicker.h"

#include <QFileDialog>

namespace {

void AskWithDialog(QWidget* parent, const CSaveFilePicker::Request& request,
                   CSaveFilePicker::Answer answer) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("saveFilePicker"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(request.filter);
    dialog->setDefaultSuffix(request.defaultSuffix);
    // The initial name is preselected in the dialog for the user to edit.
    dialog->selectFile(request.initialName);
    // The dialog is heap-allocated and deleted after it closes; the finished handler reads the
    // selection while the dialog still exists.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, answer = std::move(answer)](int result) {
                         const QStringList chosen = dialog->selectedFiles();
                         answer(result == QDialog::Accepted ? chosen.value(0) : QString());
                     });
    dialog->open();
}

CSaveFilePicker::Chooser& CurrentChooser() {
    static CSaveFilePicker::Chooser chooser = AskWithDialog;
    return chooser;
}

} // namespace

void CSaveFilePicker::Ask(QWidget* parent, const Request& request, Answer chosen) {
    CurrentChooser()(parent, request, [chosen = std::move(chosen)](const QString& path) {
        // A cancel answers with an empty text, which is dropped here.
        if (!path.isEmpty())
            chosen(path);
    });
}

void CSaveFilePicker::SetChooser(Chooser chooser) {
    // An empty function restores the dialog.
    CurrentChooser() = chooser ? std::move(chooser) : AskWithDialog;
}
