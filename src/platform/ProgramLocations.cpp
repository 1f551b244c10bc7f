#include "ProgramLocations.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString withTrailingSlash(const QString& dir) {
    return dir.endsWith('/') ? dir : dir + '/';
}

// A copy of the program in a folder of its own (a build tree, an unpacked
// archive) keeps its data beside it. A system install never does, even when
// root could write there.
bool isPortable(const QString& programDir) {
    return QFileInfo(programDir).isWritable() && !programDir.startsWith(QLatin1String("/usr/"));
}
} // namespace

ProgramLocations ProgramLocations::resolve(const QString& executablePath,
                                           const QString& dataDirOverride,
                                           const QString& shareDir) {
    ProgramLocations locations;
    locations.m_programDir = withTrailingSlash(QFileInfo(executablePath).absolutePath());
    locations.m_shareDir = withTrailingSlash(shareDir);
    if (!dataDirOverride.isEmpty()) {
        locations.m_dataDir = withTrailingSlash(QDir(dataDirOverride).absolutePath());
    } else if (isPortable(locations.m_programDir)) {
        locations.m_dataDir = locations.m_programDir;
    } else {
        locations.m_dataDir = withTrailingSlash(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/melodex");
    }
    return locations;
}

QString ProgramLocations::currentExecutable() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ProgramLocations::programFile(const QString& name) const {
    const QString beside = m_programDir + name;
    if (QFileInfo::exists(beside))
        return beside;
    return m_shareDir + name;
}

bool ProgramLocations::ensureDataDirectory() const {
    return QDir().mkpath(m_dataDir);
}
