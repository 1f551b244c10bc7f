#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Copies or moves files into a folder on a thread of its own, as a file
// manager does: progress in bytes, a question for every name already taken
// in the folder (replace, skip or keep both, for one file or all the rest),
// and cancellation at any moment. No file is ever lost: a file appears under
// its target name only once it is complete on disk (written beside it under
// a hidden name, synced, then renamed into place), a move across file systems
// removes its source only after that, and a name not meant to be replaced is
// never overwritten, even by a file that appears while the question is open.
//
// Signals are emitted on the worker thread; receivers on the UI thread get
// them queued. The object may be destroyed at any time: it cancels and waits
// for the worker, which never waits for anyone but this object.
class FileTransfer : public QObject {
    Q_OBJECT
public:
    enum class Kind { Copy, Move };
    enum class Choice { Replace, Skip, KeepBoth };
    enum class Outcome { Done, Skipped, Failed, Cancelled };

    struct Result {
        QString source;
        QString target; // where the file is now; empty unless Done
        Outcome outcome = Outcome::Cancelled;
        QString error; // why it failed
    };

    FileTransfer(Kind kind, QStringList sources, QString folder, QObject* parent = nullptr);
    ~FileTransfer() override;

    Kind TransferKind() const { return m_kind; }
    QString Folder() const { return m_folder; }

    void Start();
    // Stops at the next block; a half-written copy is removed, its source kept.
    void Cancel();
    // The answer to the open conflict question; for all: the same answer for
    // every later conflict, without asking.
    void Answer(Choice choice, bool forAll);

    // The first name of the pattern "name(n).ext" (n = 1, 2, ...) that no
    // file in the path's folder has.
    static QString FreeName(const QString& path);

signals:
    // Bytes done of all files, and the file being worked on.
    void progress(qint64 done, qint64 total, const QString& source);
    // The target name is taken; the transfer waits for Answer or Cancel.
    void conflict(const QString& source, const QString& target);
    void finished(const QList<FileTransfer::Result>& results);

private:
    enum class Placement { Replace, NoReplace };
    enum class Placed { Done, NameTaken, Failed, Cancelled };

    void Run();
    Result TransferOne(const QString& source);
    std::optional<Choice> Ask(const QString& source, const QString& target);
    Placed Place(const QString& source, const QString& target, Placement placement, QString& error);
    Placed CopyInto(const QString& source, const QString& target, Placement placement,
                    QString& error);
    bool CopyBytes(int from, int to, QString& error);
    void AddProgress(qint64 bytes, bool force);
    bool IsCancelled() const;

    const Kind m_kind;
    const QStringList m_sources;
    const QString m_folder;

    // Touched by the worker only.
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_lastReport = -1;
    QElapsedTimer m_sinceReport;
    QString m_current;
    std::optional<Choice> m_answerForAll;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::optional<Choice> m_answer;
    std::thread m_worker;
};

Q_DECLARE_METATYPE(FileTransfer::Result)
