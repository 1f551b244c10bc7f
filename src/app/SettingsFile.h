#pragma once

#include "AppSettings.h"

#include <QString>

#include <optional>

class SecretStore;

// Reads and writes the settings and the keyword history in DataSet.ini, in
// the key orders earlier versions wrote, so files move freely between them.
// The proxy password is the exception: it lives in the secret store, and a
// password found in the file is moved there and blanked in the file.
class SettingsFile {
public:
    static constexpr int kMaxHistory = 20;

    SettingsFile(QString path, SecretStore& secrets);

    const QString& Path() const { return m_path; }

    // False when the file cannot be read; the record then keeps its values.
    bool Load(AppSettings& settings) const;
    bool Save(const AppSettings& settings) const;

    bool LoadHistory(QStringList& keywords) const;
    // Stores at most the first kMaxHistory keywords.
    bool SaveHistory(const QStringList& keywords) const;
    // Blanks all kMaxHistory entries.
    bool ClearHistory() const;

private:
    // Keeps the keyring in step with the record, touching it only on a change.
    bool StorePassword(const QString& password) const;

    QString m_path;
    SecretStore& m_secrets;
    // The password the secret store holds, once known: saving the settings
    // (every file-type click) must not go to the keyring each time.
    mutable std::optional<QString> m_storedPassword;
};
