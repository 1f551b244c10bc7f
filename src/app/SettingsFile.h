#pragma once

#include "AppSettings.h"

#include <QString>

#include <functional>
#include <optional>

class CIniFile;
class QObject;
class SecretStore;

// Reads and writes the settings and the keyword history in DataSet.ini, in
// the key orders earlier versions wrote, so files move freely between them.
// save() is the one place the file is written, always from the whole record in
// memory. The proxy password never goes into the file: it lives in the secret
// store (the keyring, or an owner-only file), and a password found in the
// file is moved there and blanked in the file.
//
// By default the secret store is waited for (the command line). A window
// calls answerLater first: the store is then only asked, and its answers
// come back through the window's event loop.
class SettingsFile {
public:
    static constexpr int kMaxHistory = 20;

    struct Later {
        QObject* context = nullptr; // answers run on its thread, never once it is gone
        // After load(): the password the record should hold, once the store has
        // answered and unless a save has changed the password meanwhile.
        std::function<void(const QString& password)> passwordRead;
        // The store has taken the record's password: a save now blanks any copy in the file.
        std::function<void()> passwordStored;
    };

    SettingsFile(QString path, SecretStore& secrets);
    void answerLater(Later later) { m_later = std::move(later); }

    // False when the file cannot be read; the record then keeps its values.
    bool load(AppSettings& settings) const;
    // False when the file could not be written or, waiting for the store, it
    // refused the password.
    bool save(const AppSettings& settings) const;

private:
    // Stores at most the first kMaxHistory keywords.
    static void writeHistory(CIniFile& ini, const QStringList& keywords);
    // Keeps the keyring in step with the record, touching it only on a change;
    // true when the store is known to hold the password.
    bool storePassword(const QString& password) const;
    bool storePasswordLater(const QString& password) const;
    void readPasswordLater() const;
    void onPasswordRead(const QString& stored) const;

    QString m_path;
    SecretStore& m_secrets;
    // The password the secret store holds, once known: saving the settings
    // (every file-type click) must not go to the keyring each time.
    mutable std::optional<QString> m_storedPassword;

    Later m_later;
    // Answering later: what load() gave the record before the store answered,
    // whether its read is still out, whether a save changed the password
    // meanwhile, and the password a write or removal is out for.
    mutable QString m_loadedPassword;
    mutable bool m_readPending = false;
    mutable bool m_passwordChanged = false;
    mutable std::optional<QString> m_asked;
};
