#include "CSaveFilePicker.h"

#include <QFileDialog>

namespace {

QString AskWithDialog(QWidget* parent, const CSaveFilePicker::Request& request) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

CSaveFilePicker::Chooser& CurrentChooser() {
    static CSaveFilePicker::Chooser chooser = AskWithDialog;
    return chooser;
}

} // namespace

QString CSaveFilePicker::Ask(QWidget* parent, const Request& request) {
    return CurrentChooser()(parent, request);
}

void CSaveFilePicker::SetChooser(Chooser chooser) {
    CurrentChooser() = chooser ? std::move(chooser) : AskWithDialog;
}
