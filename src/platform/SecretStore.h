#pragma once

#include "KeyStore.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

// Keeps secrets (the proxy password) out of the program's plain-text files:
// in the desktop's keyring where one runs, else in a file only the user can
// read and write. Every operation runs on the keyring's own thread, in the
// order asked: the ...Later forms return at once and answer on the asker's
// thread (a window never waits for a slow keyring or an unlock prompt); the
// plain forms wait for the answer, for the command line.
class SecretStore {
public:
    enum class Backend { KeyringFirst, FileOnly };
    using ReadAnswer = std::function<void(const std::optional<QString>& secret)>;
    using DoneAnswer = std::function<void(bool ok)>;

    static QString defaultFallbackPath();

    explicit SecretStore(Backend backend = Backend::KeyringFirst,
                         const QString& fallbackPath = defaultFallbackPath());

    bool write(const QString& name, const QString& secret);
    // Nothing when no secret of that name is kept.
    std::optional<QString> read(const QString& name) const;
    bool remove(const QString& name);

    // The answer runs on context's thread once the operation is done; never
    // when context is gone by then.
    void writeLater(const QString& name, const QString& secret, QObject* context,
                    DoneAnswer answer);
    void readLater(const QString& name, QObject* context, ReadAnswer answer) const;
    void removeLater(const QString& name, QObject* context, DoneAnswer answer);

    // What an operation ends with (used by the keyring thread's jobs).
    struct Result {
        bool ok = false;
        std::optional<QString> secret;
    };
    using Operation = std::function<void(std::function<void(const Result&)> done)>;

private:
    Operation writeOperation(const QString& name, const QString& secret) const;
    Operation readOperation(const QString& name) const;
    Operation removeOperation(const QString& name) const;

    Backend m_backend;
    KeyStore m_file;
};
