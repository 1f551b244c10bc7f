#pragma once

#include "KeyStore.h"

#include <QString>

#include <optional>

// Keeps secrets (the proxy password) out of the program's plain-text files:
// in the desktop's keyring where one runs, else in a file only the user can
// read and write.
class SecretStore {
public:
    enum class Backend { KeyringFirst, FileOnly };

    static QString defaultFallbackPath();

    explicit SecretStore(Backend backend = Backend::KeyringFirst,
                         const QString& fallbackPath = defaultFallbackPath());

    bool write(const QString& name, const QString& secret);
    // Nothing when no secret of that name is kept.
    std::optional<QString> read(const QString& name) const;
    bool remove(const QString& name);

private:
    enum class KeyringAnswer { Done, NotFound, Unavailable };
    KeyringAnswer keyringWrite(const QString& name, const QString& secret) const;
    KeyringAnswer keyringRead(const QString& name, QString& secret) const;
    KeyringAnswer keyringRemove(const QString& name) const;

    Backend m_backend;
    mutable KeyStore m_file;
};
