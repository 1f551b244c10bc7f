#include "SecretStore.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <future>
#include <type_traits>

namespace {

constexpr auto kService = "Melodex";
constexpr auto kFileKey = "Secrets";

struct JobResult {
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Keyring jobs report through an event loop. They run on a thread of their
// own, which lives until the application object goes, so nothing of the
// caller's (its timers, its queued calls) runs while the caller waits, and
// the keyring library's own objects always find that thread's loop running.
// The thread never waits for anyone.
QObject* KeyringContext() {
    static QThread* thread = nullptr;
    static QObject* context = nullptr;
    if (!context) {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("keyring"));
        context = new QObject;
        context->moveToThread(thread);
        thread->start();
        qAddPostRoutine([] {
            thread->quit();
            thread->wait();
            delete context;
            delete thread;
            context = nullptr;
            thread = nullptr;
        });
    }
    return context;
}

template <class Job> JobResult runOnKeyringThread(const QString& name, const QString* secret) {
    std::promise<JobResult> promise;
    std::future<JobResult> result = promise.get_future();
    QMetaObject::invokeMethod(
        KeyringContext(),
        [&promise, name, secret = secret ? *secret : QString()] {
            auto* job = new Job(QString::fromLatin1(kService));
            job->setKey(name);
            if constexpr (std::is_same_v<Job, QKeychain::WritePasswordJob>)
                job->setTextData(secret);
            QObject::connect(job, &QKeychain::Job::finished, [&promise, job] {
                JobResult finished{job->error(), {}};
                if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
                    finished.text = job->textData();
                promise.set_value(finished);
            });
            job->start();
        },
        Qt::QueuedConnection);
    return result.get();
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
    return runOnKeyringThread<QKeychain::WritePasswordJob>(name, &secret).error ==
                   QKeychain::NoError
               ? KeyringAnswer::Done
               : KeyringAnswer::Unavailable;
}

SecretStore::KeyringAnswer SecretStore::keyringRead(const QString& name, QString& secret) const {
    if (m_backend == Backend::FileOnly)
        return KeyringAnswer::Unavailable;
    const JobResult result = runOnKeyringThread<QKeychain::ReadPasswordJob>(name, nullptr);
    switch (result.error) {
    case QKeychain::NoError:
        secret = result.text;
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
    const QKeychain::Error error =
        runOnKeyringThread<QKeychain::DeletePasswordJob>(name, nullptr).error;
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
