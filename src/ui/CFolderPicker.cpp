#include "CFolderPicker.h"

#include "StringTable.h"

#include <QFileDialog>
#include <QStorageInfo>

namespace {

QString AskWithDialog(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title);
}

CFolderPicker::Chooser& CurrentChooser() {
    static CFolderPicker::Chooser chooser = AskWithDialog;
    return chooser;
}

} // namespace

void CFolderPicker::SetChooser(Chooser chooser) {
    CurrentChooser() = chooser ? std::move(chooser) : AskWithDialog;
}

bool CFolderPicker::IsOnOpticalMedia(const QString& folder) {
    const QStorageInfo storage(folder);
    const QByteArray type = storage.fileSystemType().toLower();
    return storage.isValid() &&
           (type == "iso9660" || type == "udf" || storage.device().startsWith("/dev/sr"));
}

QString CFolderPicker::Browse(QWidget* parent, Media media) {
    const QString folder = CurrentChooser()(parent, Res::LoadResString(Res::IDS_SELECT_DIRECTORY));
    if (folder.isEmpty() || (media == Media::WritableOnly && IsOnOpticalMedia(folder)))
        return {};
    return folder.endsWith('/') ? folder : folder + '/';
}
