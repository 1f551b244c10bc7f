#include "SecretStore.h"

#include <QEventLoop>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

namespace {

constexpr auto kService = "Melodex";
constexpr auto kFileKey = "Secrets";

// Runs a keychain job to its end; the jobs report through the event loop.
template <class Job> Job& runToEnd(Job& job) {
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job;
}

} // namespace

QString SecretStore::defaultFallbackPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/melodex/secrets.reg";
}

SecretStore::SecretStore(Backend backend, const QString& fallbackPath)
    : m_backend(backend), m_file(fallbackPath, KeyStore::Access::OwnerOnly) {}

SecretStore::KeyringAnswer SecretStore::keyringWrite(const QString& name,
                                                     const QString& secret) const {
    if (m_backend == Backend::FileOnly)
        return KeyringAnswer::Unavailable;
    QKeychain::WritePasswordJob job(kService);
    job.setKey(name);
    job.setTextData(secret);
    return runToEnd(job).error() == QKeychain::NoError ? KeyringAnswer::Done
                                                       : KeyringAnswer::Unavailable;
}

SecretStore::KeyringAnswer SecretStore::keyringRead(const QString& name, QString& secret) const {
    if (m_backend == Backend::FileOnly)
        return KeyringAnswer::Unavailable;
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(name);
    switch (runToEnd(job).error()) {
    case QKeychain::NoError:
        secret = job.textData();
        return KeyringAnswer::Done;
    case QKeychain::EntryNotFound:
        return KeyringAnswer::NotFound;
    default:
        return KeyringAnswer::Unavailable;
    }
}

SecretStore::KeyringAnswer SecretStore::keyringRemove(const QString& name) const {
    if (m_backend == Backend::FileOnly)
        return KeyringAnswer::Unavailable;
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(name);
    const QKeychain::Error error = runToEnd(job).error();
    return error == QKeychain::NoError         ? KeyringAnswer::Done
           : error == QKeychain::EntryNotFound ? KeyringAnswer::NotFound
                                               : KeyringAnswer::Unavailable;
}

bool SecretStore::write(const QString& name, const QString& secret) {
    if (keyringWrite(name, secret) == KeyringAnswer::Done)
        return m_file.removeValue(kFileKey, name);
    return m_file.setValue(kFileKey, name, secret);
}

std::optional<QString> SecretStore::read(const QString& name) const {
    QString secret;
    if (keyringRead(name, secret) == KeyringAnswer::Done)
        return secret;
    return m_file.value(kFileKey, name);
}

bool SecretStore::remove(const QString& name) {
    // Whatever the keyring answers, it holds no copy afterwards that could be read back.
    keyringRemove(name);
    return m_file.removeValue(kFileKey, name);
}
