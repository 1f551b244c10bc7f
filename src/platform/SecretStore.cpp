#include "SecretStore.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <type_traits>

namespace {

constexpr auto kService = "Melodex";
constexpr auto kFileKey = "Secrets";

struct JobResult {
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Operations asked but not yet answered. The program's end waits for them,
// within a bound, so a password changed just before quitting is not lost;
// an unlock prompt left open does not hold the end up for longer.
class PendingOperations {
public:
    static PendingOperations& instance() {
        static PendingOperations pending;
        return pending;
    }
    void started() {
        std::lock_guard lock(m_mutex);
        ++m_count;
    }
    void finished() {
        std::lock_guard lock(m_mutex);
        if (--m_count == 0)
            m_idle.notify_all();
    }
    void waitUntilIdle(std::chrono::milliseconds bound) {
        std::unique_lock lock(m_mutex);
        m_idle.wait_for(lock, bound, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_count = 0;
};

constexpr std::chrono::seconds kEndWaitBound{3};

// Keyring jobs report through an event loop. They run on a thread of their
// own, which lives until the application object goes, so the keyring library's
// objects always find that thread's loop running and the asker's loop is
// never entered. The thread never waits for anyone.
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
            PendingOperations::instance().waitUntilIdle(kEndWaitBound);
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

// On the keyring thread: starts a job; finished runs there with its result.
// Without the keyring the result is "unavailable" at once.
template <class Job>
void StartJob(bool useKeyring, const QString& name, const QString& secret,
              std::function<void(const JobResult&)> finished) {
    if (!useKeyring) {
        finished(JobResult{});
        return;
    }
    auto* job = new Job(QString::fromLatin1(kService));
    job->setKey(name);
    if constexpr (std::is_same_v<Job, QKeychain::WritePasswordJob>)
        job->setTextData(secret);
    QObject::connect(job, &QKeychain::Job::finished, [job, finished = std::move(finished)] {
        JobResult result{job->error(), {}};
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            result.text = job->textData();
        finished(result);
    });
    job->start();
}

void RunOnKeyringThread(SecretStore::Operation operation,
                        std::function<void(const SecretStore::Result&)> done) {
    PendingOperations::instance().started();
    QMetaObject::invokeMethod(
        KeyringContext(),
        [operation = std::move(operation), done = std::move(done)] {
            operation([done](const SecretStore::Result& result) {
                done(result);
                PendingOperations::instance().finished();
            });
        },
        Qt::QueuedConnection);
}

SecretStore::Result RunAndWait(SecretStore::Operation operation) {
    auto promise = std::make_shared<std::promise<SecretStore::Result>>();
    std::future<SecretStore::Result> result = promise->get_future();
    RunOnKeyringThread(std::move(operation),
                       [promise](const SecretStore::Result& done) { promise->set_value(done); });
    return result.get();
}

} // namespace

// Carries an answer from the keyring's thread to the asker's: a queued
// signal, which Qt drops when the receiving context is gone.
class SecretReply : public QObject {
    Q_OBJECT
signals:
    void answered(bool ok, bool found, const QString& secret);
};

namespace {

void RunLater(SecretStore::Operation operation, QObject* context,
              std::function<void(const SecretStore::Result&)> answer) {
    auto* reply = new SecretReply;
    QObject::connect(reply, &SecretReply::answered, context,
                     [answer = std::move(answer)](bool ok, bool found, const QString& secret) {
                         answer({ok, found ? std::optional(secret) : std::nullopt});
                     });
    reply->moveToThread(KeyringContext()->thread());
    RunOnKeyringThread(std::move(operation), [reply](const SecretStore::Result& done) {
        emit reply->answered(done.ok, done.secret.has_value(), done.secret.value_or(QString()));
        reply->deleteLater();
    });
}

} // namespace

QString SecretStore::defaultFallbackPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/melodex/secrets.reg";
}

SecretStore::SecretStore(Backend backend, const QString& fallbackPath)
    : m_backend(backend), m_file(fallbackPath, KeyStore::Access::OwnerOnly) {}

// The operations copy what they need: they outlive neither the file's path
// nor anything of the store's.
SecretStore::Operation SecretStore::writeOperation(const QString& name,
                                                   const QString& secret) const {
    return [keyring = m_backend == Backend::KeyringFirst, file = m_file, name,
            secret](std::function<void(const Result&)> done) {
        StartJob<QKeychain::WritePasswordJob>(
            keyring, name, secret, [file, name, secret, done](const JobResult& job) mutable {
                const bool ok = job.error == QKeychain::NoError
                                    ? file.removeValue(kFileKey, name)
                                    : file.setValue(kFileKey, name, secret);
                done({ok, std::nullopt});
            });
    };
}

SecretStore::Operation SecretStore::readOperation(const QString& name) const {
    return [keyring = m_backend == Backend::KeyringFirst, file = m_file,
            name](std::function<void(const Result&)> done) {
        StartJob<QKeychain::ReadPasswordJob>(
            keyring, name, QString(), [file, name, done](const JobResult& job) {
                done({true, job.error == QKeychain::NoError ? std::optional(job.text)
                                                            : file.value(kFileKey, name)});
            });
    };
}

SecretStore::Operation SecretStore::removeOperation(const QString& name) const {
    // Whatever the keyring answers, it holds no copy afterwards that could be read back.
    return [keyring = m_backend == Backend::KeyringFirst, file = m_file,
            name](std::function<void(const Result&)> done) {
        StartJob<QKeychain::DeletePasswordJob>(
            keyring, name, QString(), [file, name, done](const JobResult&) mutable {
                done({file.removeValue(kFileKey, name), std::nullopt});
            });
    };
}

bool SecretStore::write(const QString& name, const QString& secret) {
    return RunAndWait(writeOperation(name, secret)).ok;
}

std::optional<QString> SecretStore::read(const QString& name) const {
    return RunAndWait(readOperation(name)).secret;
}

bool SecretStore::remove(const QString& name) {
    return RunAndWait(removeOperation(name)).ok;
}

void SecretStore::writeLater(const QString& name, const QString& secret, QObject* context,
                             DoneAnswer answer) {
    RunLater(writeOperation(name, secret), context,
             [answer = std::move(answer)](const Result& done) { answer(done.ok); });
}

void SecretStore::readLater(const QString& name, QObject* context, ReadAnswer answer) const {
    RunLater(readOperation(name), context,
             [answer = std::move(answer)](const Result& done) { answer(done.secret); });
}

void SecretStore::removeLater(const QString& name, QObject* context, DoneAnswer answer) {
    RunLater(removeOperation(name), context,
             [answer = std::move(answer)](const Result& done) { answer(done.ok); });
}

#include "SecretStore.moc"
