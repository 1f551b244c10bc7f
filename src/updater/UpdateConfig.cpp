/*
 * Loads the four UpDate keys from an INI file into a plain struct. IsComplete requires all four to
 * be non-empty. The installed version is the leading integer of the version text.
 */
#include "UpdateConfig.h"

#include "CIniFile.h"
#include "UpdateList.h"

namespace {

const QString kSection = QStringLiteral("UpDate");

} // namespace

bool UpdateConfig::IsComplete() const {
    return !version.isEmpty() && !urlFile.isEmpty() && !updateFile.isEmpty() &&
           !publicKey.isEmpty();
}

int UpdateConfig::InstalledVersion() const {
    return UpdateList::LeadingInt(version);
}

UpdateConfig UpdateConfig::Read(const QString& path) {
    CIniFile ini(CIniFile::Comments::AreKeys);
    UpdateConfig config;
    // A file that cannot be opened gives an all-empty config, which IsComplete rejects.
    if (!ini.Open(path))
        return config;
    ini.ReadString(kSection, QStringLiteral("Version"), config.version);
    ini.ReadString(kSection, QStringLiteral("UrlFile"), config.urlFile);
    ini.ReadString(kSection, QStringLiteral("UpDateFile"), config.updateFile);
    ini.ReadString(kSection, QStringLiteral("PublicKey"), config.publicKey);
    return config;
}
