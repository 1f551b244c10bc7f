#include "DesktopShortcuts.h"

#include "AppSettings.h"
#include "DesktopEntries.h"
#include "ProgramLocations.h"
#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "StringTable.h"

#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QStandardPaths>

using namespace Res;

namespace {

constexpr int kIconSize = 64;

// The launchers need the program's icon as a file; it is drawn at run time,
// so it is saved once into the user's icon folder.
QString SaveProgramIcon() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/icons/hicolor/%1x%1/apps").arg(kIconSize);
    const QString path = folder + "/melodex.png";
    if (!QDir().mkpath(folder) ||
        !ResourceIcons::icon(IDR_MAINFRAME).pixmap(kIconSize).save(path, "PNG"))
        return {};
    return path;
}

} // namespace

void ApplyDesktopSettings(const AppSettings& settings, const ProgramLocations& locations) {
    DesktopEntries::SetAutorun(settings.nAutoRun != 0, locations.programDirectory());
    if (settings.nCreateCut == 0)
        return;
    DesktopEntries::CreateShortcuts({LoadResString(IDS_SHORTCUT_NAME),
                                     LoadResString(IDS_SHORTCUT_DESCRIPTION),
                                     ProgramLocations::currentExecutable(), SaveProgramIcon()});
}
