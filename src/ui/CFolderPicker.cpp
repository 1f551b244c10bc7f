/*
 * Asks for a folder and hands it on with a trailing '/'. A replaceable chooser, kept in a
 * function-local static and a file dialog by default, does the asking. Browse wraps the caller's
 * answer so that a cancel (empty text) and, for WritableOnly, a folder on optical media never
 * reach it. Everything runs asynchronously: Browse returns before the answer arrives.
 */
#include "CFolderPicker.h"

#include "StringTable.h"

#include <QFileDialog>
#include <QStorageInfo>

namespace {

void AskWithDialog(QWidget* parent, const QString& title, CFolderPicker::Answer answer) {
    // Heap-allocated because open() returns at once; WA_DeleteOnClose frees it after it closes.
    auto* dialog = new QFileDialog(parent, title);
    dialog->setObjectName(QStringLiteral("folderPicker"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the connection context, so the lambda goes away with it; selectedFiles is read
    // in the handler, while the dialog still exists. value(0) gives an empty text if nothing was
    // selected.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, answer = std::move(answer)](int result) {
                         const QStringList chosen = dialog->selectedFiles();
                         answer(result == QDialog::Accepted ? chosen.value(0) : QString());
                     });
    dialog->open();
}

CFolderPicker::Chooser& CurrentChooser() {
    // Built on first use; SetChooser replaces it for every later call.
    static CFolderPicker::Chooser chooser = AskWithDialog;
    return chooser;
}

} // namespace

void CFolderPicker::SetChooser(Chooser chooser) {
    // An empty function puts the file dialog back rather than leaving nothing to call.
    CurrentChooser() = chooser ? std::move(chooser) : AskWithDialog;
}

bool CFolderPicker::IsOnOpticalMedia(const QString& folder) {
    const QStorageInfo storage(folder);
    const QByteArray type = storage.fileSystemType().toLower();
    // Invalid storage, such as a path that does not exist, counts as not optical.
    return storage.isValid() &&
           (type == "iso9660" || type == "udf" || storage.device().startsWith("/dev/sr"));
}

void CFolderPicker::Browse(QWidget* parent, Media media, Answer chosen) {
    CurrentChooser()(parent, Res::LoadResString(Res::IDS_SELECT_DIRECTORY),
                     [media, chosen = std::move(chosen)](const QString& folder) {
                         if (folder.isEmpty() ||
                             (media == Media::WritableOnly && IsOnOpticalMedia(folder)))
                             return;
                         // For example, "/data/dl" becomes "/data/dl/", while "/data/dl/" is
                         // passed on unchanged.
                         chosen(folder.endsWith('/') ? folder : folder + '/');
                     });
}
