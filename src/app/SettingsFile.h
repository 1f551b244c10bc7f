#pragma once

#include "AppSettings.h"

#include <QString>

#include <optional>

class CIniFile;
class SecretStore;

// Reads and writes the settings and the keyword history in DataSet.ini, in
// the key orders earlier versions wrote, so files move freely between them.
// save() is the one place the file is written, always from the whole record in
// memory. The proxy password never goes into the file: it lives in the secret
// store (the keyring, or an owner-only file), and a password found in the
// file is moved there and blanked in the file.
class SettingsFile {
public:
    static constexpr int kMaxHistory = 20;

    SettingsFile(QString path, SecretStore& secrets);

    // False when the file cannot be read; the record then keeps its values.
    bool load(AppSettings& settings) const;
    // False when the file could not be written or the secret store refused the password.
    bool save(const AppSettings& settings) const;

private:
    // Stores at most the first kMaxHistory keywords.
    static void writeHistory(CIniFile& ini, const QStringList& keywords);
    // Keeps the keyring in step with the record, touching it only on a change.
    bool storePassword(const QString& password) const;

    QString m_path;
    SecretStore& m_secrets;
    // The password the secret store holds, once known: saving the settings
    // (every file-type click) must not go to the keyring each time.
    mutable std::optional<QString> m_storedPassword;
};
