#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>

// Writes Download.dat on a thread of its own, durably: the temporary files
// whose positions the new list records are synced first, then the list goes
// to a new file that is synced, renamed over the old one, and its directory
// synced. A power cut therefore never leaves a list that claims bytes the
// disk does not hold, nor a half-written or empty list. The newest request
// replaces one still waiting.
class DownloadListSaver {
public:
    explicit DownloadListSaver(QString path);
    ~DownloadListSaver();
    DownloadListSaver(const DownloadListSaver&) = delete;
    DownloadListSaver& operator=(const DownloadListSaver&) = delete;

    // Queues the whole new contents and the files to sync before it is written.
    void Save(QByteArray contents, QStringList filesToSync);
    // Returns once every queued contents is on disk.
    void Flush();

    const QString& Path() const { return m_path; }

    // The write itself, synchronous: true when the list is in place.
    static bool WriteDurably(const QString& path, const QByteArray& contents,
                             const QStringList& filesToSync);

private:
    void Run();

    const QString m_path;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_pending = false;
    bool m_writing = false;
    bool m_stopping = false;
    QByteArray m_contents;
    QStringList m_filesToSync;
    std::thread m_thread;
};
