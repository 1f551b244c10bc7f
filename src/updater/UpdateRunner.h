#pragma once

#include "UpdateList.h"

#include <QObject>

#include <atomic>
#include <thread>

// The update, on a thread of its own: reads Update.ini, fetches the update
// list into New/, and when it names a newer version fetches every file it
// names into New/ and copies them over the installation. Nothing is copied
// unless the list and every file carry a good Ed25519 signature (the address
// plus ".sig") by the key in Update.ini, a file's signature binding it to its
// entry (UpdateList::SignedHeader), and every name and target stays inside
// its folder. Nothing lands in New/ before its signature is checked.
//
// Signals are delivered on the thread that owns the runner. Destroying the
// runner cancels and waits for the worker, which never waits for anyone.
class UpdateRunner : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Incomplete, // Update.ini lacks a setting: nothing was done
        Failed,     // network, signature or list trouble: nothing was copied
        NotNewer,   // the list's version is not newer than the installed one
        Updated,    // the files were copied; the program is to be started
        Cancelled,
    };
    Q_ENUM(Outcome)

    // programDirectory ends with '/'.
    explicit UpdateRunner(QString programDirectory, QObject* parent = nullptr);
    ~UpdateRunner() override;

    void Start();
    void Cancel() { m_cancel = true; }
    bool IsRunning() const { return m_running; }

signals:
    void captionChanged(const QString& caption);
    void progressChanged(int percent);
    void receivedChanged(const QString& text);
    // program: after an update, the program to start, inside the program directory.
    void finished(UpdateRunner::Outcome outcome, const QString& program);

private:
    Outcome Run();
    // The list, fetched into New/ and checked; nothing when it fails.
    std::optional<UpdateList> FetchList(const QString& url, const QByteArray& publicKey);
    // Fetches, checks and only then stores a file of the list below New/.
    bool FetchEntry(const UpdateList& list, const UpdateList::Entry& entry,
                    const QByteArray& publicKey);
    // Fetches url into bytes, reporting bytes received of size; false when it
    // fails or has more than limit bytes.
    bool FetchBytes(const QString& url, qint64 limit, qint64 size, QByteArray& bytes);
    bool FetchSignature(const QString& url, QByteArray& signature);
    void Install(const UpdateList::Entry& entry) const;
    // The full path of a path inside the program directory; empty when it
    // would leave it (through "..", a folder that links elsewhere, or a link
    // in its own place).
    QString InsideProgramDirectory(const QString& relative) const;
    // Where a file of the list is kept below New/; empty when that would leave it.
    QString StoredPath(const UpdateList::Entry& entry) const;
    // Emits a signal on the thread that owns the runner.
    template <class... Parameters, class... Arguments>
    void Report(void (UpdateRunner::*signal)(Parameters...), Arguments&&... arguments) {
        QMetaObject::invokeMethod(
            this,
            [this, signal, ... values = std::forward<Arguments>(arguments)] {
                (this->*signal)(values...);
            },
            Qt::QueuedConnection);
    }

    const QString m_programDirectory;
    QString m_programToStart; // the worker's own
    std::atomic_bool m_cancel = false;
    std::atomic_bool m_running = false;
    std::thread m_thread;
};
