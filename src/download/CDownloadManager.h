#pragma once

#include "DownloadJob.h"
#include "DownloadSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CHttpDownloader;
struct DownloadRecord;
class DownloadListSaver;
class ResultListModel;

// The download engine's manager: turns result rows into jobs of the download
// list, names their files, lets candidate addresses race, runs up to the
// maximum number of jobs and queues the rest, moves segments and jobs on as
// transfers end, and keeps Download.dat up to date. Lives on the thread that
// runs the sockets (the UI thread); body workers report to it with queued
// calls and it never waits for them while they run.
class CDownloadManager : public QObject {
    Q_OBJECT
public:
    // What the save dialog shows and, on OK, gives back.
    struct SaveRequest {
        QString saveDir;  // ends with '/'
        QString fileName; // the default name for the settings' naming
        NamingFlags naming;
        int nNoPrompt = 0;
    };
    // The new download's default file name for a choice of naming flags.
    using NameBuilder = std::function<QString(const NamingFlags& flags)>;
    // Called once: with the request as filled in on OK, with nothing on cancel.
    using SaveAnswer = std::function<void(const std::optional<SaveRequest>& answer)>;
    // Opens the save dialog and returns at once; the answer comes later.
    using SaveDialog =
        std::function<void(const SaveRequest& request, NameBuilder buildName, SaveAnswer answer)>;

    // downloads: list 1012's rows, in download mode. listFile: Download.dat.
    CDownloadManager(ResultListModel& downloads, QString listFile, QObject* parent = nullptr);
    ~CDownloadManager() override;

    // Settings for jobs started from now on.
    void SetSettings(const DownloadSettings& settings);
    // The settings, with what the save dialog changed.
    const DownloadSettings& Settings() const { return m_settings; }
    // The save dialog for AddDownload with a dialog; without one, the default name is used.
    void SetSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }
    // Where temporary files go (ends with '/'); default: the system's temporary folder +
    // "Melodex-<uid>/". It is made private to the user (mode 0700); a directory
    // others can reach fails the jobs added.
    void SetWorkingDirectory(const QString& directory) { m_workingDir = directory; }
    ResultListModel& Downloads() { return m_downloads; }
    const ResultListModel& Downloads() const { return m_downloads; }
    // Bytes of a row's job on disk so far (workers add to it as they write).
    qint64 DownloadedBytes(int row) const;

    // A result row (and its equals: same artist, size and type) becomes one
    // job of the download list; those rows leave the result list. Without a
    // dialog, returns the new row. With one, returns -1 at once: the row is
    // added when the dialog is answered with OK, from the equals the result
    // list holds by then (at least the chosen address), and never on cancel.
    int AddDownload(ResultListModel& results, int resultRow, bool noDialog);
    // A job for addresses serving one file (the command line): named from
    // the first address, no dialog. Returns the new row.
    int AddUrls(const QStringList& candidates);
    // Makes the directory and its parents (errors are left to the file's creation).
    static void CreateDirectories(const QString& path);
    // Starts or queues the job of a row; false when its file is finished already.
    bool StartJob(int row);
    // Starts a transfer for every unfinished, untaken segment of the job.
    void StartSegments(const std::shared_ptr<DownloadJob>& job);
    // Stops a queued or downloading job; its workers end at their next block.
    void StopJob(int row);
    // Starts the first queued job of the list, if a slot is free.
    void StartNextQueued();
    // Removes a row that is not downloading: its temporary file goes (once no
    // transfer holds the job any more), its finished file only when asked.
    void DeleteRow(int row, bool deleteFinishedFile);
    // Jobs holding a slot (downloading).
    int ActiveJobs() const;
    // True while any transfer of any job is in flight.
    bool HasTransfers() const { return !m_transfers.empty(); }

    // Restores the unfinished jobs of Download.dat as stopped rows.
    void LoadJobs();
    // Writes Download.dat now and returns once it is on disk (shutdown).
    void SaveJobs();

    // Handlers of the transfers' reports (socket thread).
    // A worker ended without finishing its job: another transfer takes a free segment.
    void OnSegmentEnded(DownloadJob* job);
    // A job completed or failed at its final move: the next queued job starts.
    void OnJobEnded();

signals:
    // A job reached completed or failed (its row may be gone by then).
    void jobEnded(int jobId, int state);
    // The save dialog changed the settings; the window writes them.
    void settingsChanged();

private:
    friend class CHttpDownloader;

    // The texts a new download takes from its result row.
    struct NewDownload {
        QString title, artist, album, size, type, address;
        static NewDownload FromResult(const ResultListModel& results, int row);
        QString FileName(const NamingFlags& flags) const;
    };
    // Asks the save dialog where a new download goes; OK adds it.
    void AskWhereToSave(QPointer<ResultListModel> results, const NewDownload& song);
    // Adds the row of a new download saved as saveDir + fileName; its equals
    // leave the result list (which may be gone) and become its candidates.
    int AddNamed(ResultListModel* results, const NewDownload& song, const QString& saveDir,
                 const QString& fileName);
    void KeepSaveChoices(const SaveRequest& chosen);

    // For transfers: the download lock.
    std::mutex& Lock() { return m_lock; }
    // A new transfer for a job's segment, owned by the manager.
    void StartTransfer(const std::shared_ptr<DownloadJob>& job, int segment, bool continuing,
                       const QString& url);
    // The first good answer to a candidate of a new job.
    void OnFirstAnswer(CHttpDownloader* transfer);
    void CountFailure(DownloadJob& job, bool final, const QString& reason);
    void OnProgress(DownloadJob* job);
    // A sized job whose segments are all complete (restored just before its
    // end) is finished without a transfer.
    void FinishIfComplete(int row);
    // A transfer is over (its worker, if any, has returned).
    void OnTransferDone(CHttpDownloader* transfer);
    void OnJobFinished(DownloadJob* job, bool ok, const QString& path, const QString& error);
    // Sets the paths for a file name (made safe first) in a save directory.
    void AssignPathsNamed(int row, const QString& saveDir, const QString& name);
    // A temporary file name no file and no other job uses.
    // A free temporary name, created empty so no other process takes it;
    // empty (with the error) when none can be created.
    QString ReserveTemporaryPath(const QString& name, QString& error) const;
    void StartCandidates(int row);
    // A loaded job's sizes and segments, checked against its temporary file.
    static void RestoreSegments(DownloadJob& job, const DownloadRecord& record);

    int RowOf(const DownloadJob* job) const;
    void SetState(int row, DownloadJob::State state);
    void MarkFailed(DownloadJob& job, const QString& reason);
    void RequestSave();
    QByteArray ListContents(QStringList& filesToSync) const;
    void ReleaseDeletedJob(const std::shared_ptr<DownloadJob>& job);

    ResultListModel& m_downloads;
    DownloadSettings m_settings;
    SaveDialog m_saveDialog;
    QString m_workingDir;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<CHttpDownloader>> m_transfers;
    // Jobs whose rows are gone while transfers still held them.
    std::vector<std::shared_ptr<DownloadJob>> m_deletedJobs;
    std::unique_ptr<DownloadListSaver> m_saver;
    QTimer m_saveTimer;
};
