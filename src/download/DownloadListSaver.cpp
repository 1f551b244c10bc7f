/*
 * Writes the download list in the background. Save replaces whatever is queued, and one worker
 * thread in Run takes it out under the mutex and writes it with the lock released. Flush waits
 * until nothing is queued or being written. One condition variable serves all three waits, so
 * every change notifies all waiters. On destruction a queued write still runs before the worker
 * exits.
 */
#include "DownloadListSaver.h"

#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Syncs a file's data (or a directory's entries); a file that is gone has
// nothing to sync.
void SyncPath(const QString& path, int flags, bool dataOnly) {
    // A path that cannot be opened, such as a temporary file already gone, is skipped quietly.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return;
    if ((dataOnly ? ::fdatasync(fd) : ::fsync(fd)) != 0)
        qWarning("Download list: cannot sync %s: %s", qPrintable(path), strerror(errno));
    ::close(fd);
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, bytes.size() - written);
        // A signal interruption is retried, a short write continues from where it stopped, and a
        // zero or negative result fails so the loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace

// m_thread is the last member, so the path, lock and flags exist before Run reads them.
DownloadListSaver::DownloadListSaver(QString path)
    : m_path(std::move(path)), m_thread([this] { Run(); }) {}

DownloadListSaver::~DownloadListSaver() {
    {
        std::lock_guard lock(m_lock);
        // The flag is set under the lock so the worker cannot miss the wakeup between testing its
        // predicate and waiting.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DownloadListSaver::Save(QByteArray contents, QStringList filesToSync) {
    {
        std::lock_guard lock(m_lock);
        m_contents = std::move(contents);
        m_filesToSync = std::move(filesToSync);
        // Any contents still waiting are overwritten; only the newest is written.
        m_pending = true;
    }
    m_changed.notify_all();
}

void DownloadListSaver::Flush() {
    std::unique_lock lock(m_lock);
    // Both flags are needed: m_pending clears when the worker takes the contents, but m_writing
    // stays set until they are on disk.
    m_changed.wait(lock, [this] { return !m_pending && !m_writing; });
}

void DownloadListSaver::Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        // Woken with nothing queued means stopping.
        if (!m_pending)
            return;
        const QByteArray contents = std::move(m_contents);
        const QStringList files = std::move(m_filesToSync);
        m_pending = false;
        m_writing = true;
        // The disk write runs unlocked so Save and Flush callers are not held up by the syncs.
        lock.unlock();
        if (!WriteDurably(m_path, contents, files))
            qWarning("Download list: cannot write %s", qPrintable(m_path));
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}

bool DownloadListSaver::WriteDurably(const QString& path, const QByteArray& contents,
                                     const QStringList& filesToSync) {
    // Temporary files are synced first so every position the list records is backed by data on
    // disk.
    for (const QString& file : filesToSync)
        SyncPath(file, O_RDONLY, true);
    const QString temporary = path + QStringLiteral(".new");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd =
        ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, contents) && ::fsync(fd) == 0;
    ::close(fd);
    // rename replaces the old list in one step. On any failure the ".new" file is removed and the
    // old list stays.
    if (!written || ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporaryName.constData());
        return false;
    }
    // Syncing the directory makes the rename itself survive a power cut.
    SyncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY, false);
    return true;
}
