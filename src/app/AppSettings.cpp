#include "AppSettings.h"

#include <QStandardPaths>

QString AppSettings::DefaultSaveDir() {
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation) + "/Melodex/";
}

QString AppSettings::NormalizeSaveDir(const QString& dir) {
    if (dir.isEmpty())
        return DefaultSaveDir();
    return dir.endsWith('/') ? dir : dir + '/';
}
