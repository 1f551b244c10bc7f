/*
 * Runs the download list. Each row of a ResultListModel owns a shared DownloadJob, and the manager
 * creates CHttpDownloader transfers for it: first one per candidate address to see which answers,
 * then one per unfinished segment. Transfers report back through OnFirstAnswer, OnProgress and
 * OnTransferDone. Job fields they share are changed under m_lock, and rows are looked up again by
 * job because rows shift. Temporary files live under reserved names in a private per-user
 * directory and are moved to their final paths when complete. Unfinished jobs are written through
 * DownloadListSaver on changes and periodically while jobs run, and LoadJobs rebuilds them as
 * stopped rows.
 */
#include "CDownloadManager.h"

#include "CHttpDownloader.h"
#include "DownloadListSaver.h"
#include "DownloadNames.h"
#include "DownloadRecord.h"
#include "FinishedFileMover.h"
#include "ResultListModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often Download.dat is rewritten while downloads run.
constexpr int kSaveIntervalMs = 3000;
// The suffix of temporary files.
constexpr auto kTempSuffix = ".mdx";

// Indices into the list's image set, one for each job state.
enum RowImage {
    QueuedImage = 0,
    DownloadingImage = 1,
    CompletedImage = 2,
    FailedImage = 3,
    StoppedImage = 5
};

// Stopped, and any value not listed, falls through to the stopped image.
int ImageOf(DownloadJob::State state) {
    switch (state) {
    case DownloadJob::Queued:
        return QueuedImage;
    case DownloadJob::Downloading:
        return DownloadingImage;
    case DownloadJob::Completed:
        return CompletedImage;
    case DownloadJob::Failed:
        return FailedImage;
    case DownloadJob::Stopped:
        break;
    }
    return StoppedImage;
}

// The texts of a row that Download.dat keeps: columns 1-5 and 7.
void RowTexts(const ResultListModel& list, int row, QString* texts) {
    // The order matters: texts[0] is the title that ListContents names in its warning, and
    // DownloadRecord::FromJob receives the texts in this order.
    const int columns[] = {ResultListModel::TitleColumn, ResultListModel::ArtistColumn,
                           ResultListModel::AlbumColumn, ResultListModel::SizeColumn,
                           ResultListModel::TypeColumn,  ResultListModel::AddressColumn};
    for (int i = 0; i < 6; ++i)
        texts[i] = list.Text(row, columns[i]);
}

// Must run right after the failing call, before anything else can change errno.
QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Gives the temporary file its full length (or none, for an unknown one).
// The name was reserved by this program; a symbolic link or a file of
// someone else in its place is refused, never followed or written.
QString CreateTemporaryFile(const QString& path, qint64 size) {
    // No O_EXCL here: the empty file that ReserveName created is expected to exist already.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return ErrnoText();
    // fstat on the descriptor checks the file actually opened. The file is then truncated to zero
    // and extended; for example, size 5000000 gives 5000000 zero bytes, while size -1 or 0 leaves
    // it empty.
    struct stat status {};
    QString error;
    if (::fstat(fd, &status) != 0)
        error = ErrnoText();
    else if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        error = QStringLiteral("not a file of this user");
    else if (::ftruncate(fd, 0) != 0 || (size > 0 && ::ftruncate(fd, size) != 0))
        error = ErrnoText();
    ::close(fd);
    // Empty on success; the descriptor is closed on every path once the open has succeeded.
    return error;
}

// Takes a name in the working directory for this process alone: a name
// another process (or a planted link) holds makes the caller try the next.
enum class Reservation { Taken, InUse, Failed };
// With O_EXCL, creation fails if the name exists, so only one caller can get Taken for a given
// path.
Reservation ReserveName(const QString& path, QString& error) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return Reservation::Taken;
    }
    // ELOOP is what O_NOFOLLOW gives for a symbolic link; both cases send the caller to the next
    // number.
    if (errno == EEXIST || errno == ELOOP)
        return Reservation::InUse;
    error = ErrnoText();
    return Reservation::Failed;
}

// The working directory holds downloads before they are complete; others
// must neither read them nor put anything in their place.
QString PrepareWorkingDirectory(const QString& directory) {
    // cleanPath drops the trailing '/' of the working directory, so mkdir and lstat act on the
    // directory itself.
    const QByteArray path = QFile::encodeName(QDir::cleanPath(directory));
    // Creates the parents with default permissions; only the last component is made private.
    QDir().mkpath(QFileInfo(QDir::cleanPath(directory)).path());
    // EEXIST is accepted, so a directory left from an earlier run is reused once it passes the
    // checks below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot create %1: %2").arg(directory, ErrnoText());
    struct stat status {};
    // lstat rather than stat: a symbolic link in its place shows up as a link and is refused.
    if (::lstat(path.constData(), &status) != 0)
        return QStringLiteral("cannot examine %1: %2").arg(directory, ErrnoText());
    // Any group or other permission bit refuses it; for example, mode 0750 fails and 0700 passes.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("%1 is not a private directory of this user").arg(directory);
    return QString();
}

} // namespace

// The directory name ends with the effective user id, e.g. -1000/ for user 1000, so each user gets
// a separate directory.
CDownloadManager::CDownloadManager(ResultListModel& downloads, QString listFile, QObject* parent)
    : QObject(parent), m_downloads(downloads),
      m_workingDir(QDir::tempPath() + QStringLiteral("/Melodex-%1/").arg(::geteuid())),
      m_saver(std::make_unique<DownloadListSaver>(std::move(listFile))) {
    m_saveTimer.setInterval(kSaveIntervalMs);
    // Periodic saves happen only while something downloads; other changes call RequestSave
    // themselves.
    connect(&m_saveTimer, &QTimer::timeout, this, [this] {
        if (ActiveJobs() > 0)
            RequestSave();
    });
    m_saveTimer.start();
}

CDownloadManager::~CDownloadManager() {
    {
        // Running jobs are marked stopped under the lock before the transfers are aborted, so they
        // are seen as stopped rather than downloading.
        std::lock_guard lock(m_lock);
        for (const auto& transfer : m_transfers)
            if (transfer->Job().nState == DownloadJob::Downloading)
                transfer->Job().nState = DownloadJob::Stopped;
    }
    for (const auto& transfer : m_transfers)
        transfer->Abort();
    // Each worker returns at its next wait at the latest; none waits for this thread.
    m_transfers.clear();
}

void CDownloadManager::SetSettings(const DownloadSettings& settings) {
    // New limits take effect at once; a raised job limit starts queued jobs.
    m_settings = settings;
    StartNextQueued();
}

int CDownloadManager::RowOf(const DownloadJob* job) const {
    // Rows shift as others are deleted, so a job's row is found by its record each time; the
    // result is negative once the row is gone.
    return m_downloads.FindRowByRecord(job);
}

qint64 CDownloadManager::DownloadedBytes(int row) const {
    std::lock_guard lock(m_lock);
    // m_lock guards the job fields shared with transfers.
    return m_downloads.Job(row)->nDownloaded;
}

int CDownloadManager::ActiveJobs() const {
    // Only Downloading rows count; queued ones hold no slot.
    int active = 0;
    for (int row = 0; row < m_downloads.rowCount(); ++row)
        active += m_downloads.Job(row)->nState == DownloadJob::Downloading;
    return active;
}

void CDownloadManager::SetState(int row, DownloadJob::State state) {
    {
        std::lock_guard lock(m_lock);
        m_downloads.Job(row)->nState = state;
    }
    // Only the state field is shared, so the image is set outside the lock.
    m_downloads.SetImage(row, ImageOf(state));
}

CDownloadManager::NewDownload
CDownloadManager::NewDownload::FromResult(const ResultListModel& results, int row) {
    return {results.Text(row, ResultListModel::TitleColumn),
            results.Text(row, ResultListModel::ArtistColumn),
            results.Text(row, ResultListModel::AlbumColumn),
            results.Text(row, ResultListModel::SizeColumn),
            results.Text(row, ResultListModel::TypeColumn),
            results.Text(row, ResultListModel::AddressColumn)};
}

QString CDownloadManager::NewDownload::FileName(const NamingFlags& flags) const {
    return DownloadNames::BuildFileName(title, artist, album, address, flags);
}

int CDownloadManager::AddDownload(ResultListModel& results, int resultRow, bool noDialog) {
    // Returns -1 for an out-of-range row, and also when the dialog is shown, because that row is
    // added only after the user answers.
    if (resultRow < 0 || resultRow >= results.rowCount())
        return -1;
    const NewDownload song = NewDownload::FromResult(results, resultRow);
    // The dialog is skipped when the settings say no prompt, when the caller asks for none, or
    // when no dialog callback is installed.
    if (m_settings.nNoPrompt || noDialog || !m_saveDialog)
        return AddNamed(&results, song, m_settings.strSaveDir, song.FileName(m_settings.naming));
    AskWhereToSave(&results, song);
    return -1;
}

void CDownloadManager::AskWhereToSave(QPointer<ResultListModel> results, const NewDownload& song) {
    // The dialog starts from the current settings' folder, naming flags and the name built from
    // them.
    const SaveRequest request{m_settings.strSaveDir, song.FileName(m_settings.naming),
                              m_settings.naming, m_settings.nNoPrompt};
    // The answer may come after the manager or the result list is gone.
    m_saveDialog(
        request, [song](const NamingFlags& flags) { return song.FileName(flags); },
        [self = QPointer(this), results, song](const std::optional<SaveRequest>& answer) {
            // A cancelled dialog gives no answer and adds nothing.
            if (!self || !answer)
                return;
            SaveRequest chosen = *answer;
            // A folder without a trailing '/' gets one, because the file name is appended
            // directly; '/music' and 'a.mp3' would otherwise give '/musica.mp3'.
            if (!chosen.saveDir.endsWith('/'))
                chosen.saveDir += '/';
            // The choices become the settings before the download is added, and settingsChanged
            // tells the owner.
            self->KeepSaveChoices(chosen);
            // results.data() is null if the result list has gone; AddNamed then uses only the
            // song's own address.
            self->AddNamed(results.data(), song, chosen.saveDir, chosen.fileName);
        });
}

void CDownloadManager::KeepSaveChoices(const SaveRequest& chosen) {
    m_settings.strSaveDir = chosen.saveDir;
    m_settings.naming = chosen.naming;
    m_settings.nNoPrompt = chosen.nNoPrompt;
    emit settingsChanged();
}

int CDownloadManager::AddNamed(ResultListModel* results, const NewDownload& song,
                               const QString& saveDir, const QString& fileName) {
    // Always appended at the end, so existing rows keep their numbers.
    const int row = m_downloads.InsertRow(m_downloads.rowCount(), 0);
    m_downloads.SetText(row, ResultListModel::TitleColumn, song.title);
    m_downloads.SetText(row, ResultListModel::ArtistColumn, song.artist);
    m_downloads.SetText(row, ResultListModel::AlbumColumn, song.album);
    m_downloads.SetText(row, ResultListModel::SizeColumn, song.size);
    m_downloads.SetText(row, ResultListModel::TypeColumn, song.type);
    m_downloads.SetText(row, ResultListModel::AddressColumn, song.address);
    m_downloads.SetImage(row, QueuedImage);
    AssignPathsNamed(row, saveDir, fileName);
    // Every row offering the same song (artist, size, type) is a candidate.
    QStringList candidates;
    // Walks from the last row down, so DeleteRow does not shift rows still to be checked. Each
    // matching result row moves out of the results, and a null list skips the loop.
    for (int other = results ? results->rowCount() - 1 : -1; other >= 0; --other) {
        if (results->Text(other, ResultListModel::ArtistColumn) == song.artist &&
            results->Text(other, ResultListModel::SizeColumn) == song.size &&
            results->Text(other, ResultListModel::TypeColumn) == song.type) {
            candidates << results->Text(other, ResultListModel::AddressColumn);
            results->DeleteRow(other);
        }
    }
    // A new search may have cleared the results while the dialog was open.
    if (!candidates.contains(song.address))
        candidates << song.address;
    // Each candidate gets its own transfer, and the first successful answer sizes the job.
    m_downloads.Job(row)->candidateUrls = candidates;
    StartCandidates(row);
    return row;
}

int CDownloadManager::AddUrls(const QStringList& candidates) {
    const int row = m_downloads.InsertRow(m_downloads.rowCount(), 0);
    const QString url = candidates.value(0);
    m_downloads.SetText(row, ResultListModel::AddressColumn, url);
    // The title is the decoded last path segment, e.g. .../a%20b.mp3 gives "a b.mp3"; an empty
    // list gives an empty address and name.
    const QString name =
        QUrl::fromPercentEncoding(QUrl(url).path(QUrl::FullyEncoded).section('/', -1).toUtf8());
    m_downloads.SetText(row, ResultListModel::TitleColumn, name);
    m_downloads.SetImage(row, QueuedImage);
    m_downloads.Job(row)->candidateUrls = candidates;
    // Saved in the settings' folder; AssignPathsNamed makes the name safe.
    AssignPathsNamed(row, m_settings.strSaveDir, name);
    StartCandidates(row);
    return row;
}

void CDownloadManager::StartCandidates(int row) {
    const std::shared_ptr<DownloadJob> job = m_downloads.SharedJob(row);
    // An empty temporary path means the working directory or the name reservation failed, and
    // strFailure already holds the reason.
    if (job->strTempPath.isEmpty())
        MarkFailed(*job, job->strFailure);
    else
        for (const QString& candidate : job->candidateUrls)
            StartTransfer(job, 0, false, candidate);
    RequestSave();
}

void CDownloadManager::AssignPathsNamed(int row, const QString& saveDir, const QString& fileName) {
    DownloadJob& job = *m_downloads.Job(row);
    // Titles and addresses come from outside: the name never leaves the folder.
    const QString name = DownloadNames::SafeFileName(fileName);
    // saveDir must end in '/' for this concatenation.
    job.strFinalPath = saveDir + name;
    CreateDirectories(saveDir);
    // Checked for every new job, so a directory replaced since the last job is also refused.
    job.strFailure = PrepareWorkingDirectory(m_workingDir);
    if (job.strFailure.isEmpty())
        job.strTempPath = ReserveTemporaryPath(name, job.strFailure);
}

QString CDownloadManager::ReserveTemporaryPath(const QString& name, QString& error) const {
    // Row ids start again with every run, so a job restored from Download.dat
    // may hold any number: a name in use, on disk or by a row, is never taken.
    const auto heldByRow = [this](const QString& path) {
        for (int row = 0; row < m_downloads.rowCount(); ++row)
            if (m_downloads.Job(row)->strTempPath == path)
                return true;
        return false;
    };
    // Tries 0-name.mdx, 1-name.mdx and so on; if rows hold 0- and 1-, it reserves 2-name.mdx when
    // that name is free on disk.
    for (int n = 0;; ++n) {
        const QString path = m_workingDir + QString::number(n) + '-' + name + kTempSuffix;
        if (heldByRow(path))
            continue;
        switch (ReserveName(path, error)) {
        case Reservation::Taken:
            return path;
        case Reservation::InUse:
            continue;
        // Any other error ends the search at once instead of trying more numbers.
        case Reservation::Failed:
            error = QStringLiteral("cannot create %1: %2").arg(path, error);
            return QString();
        }
    }
}

void CDownloadManager::CreateDirectories(const QString& path) {
    if (!path.isEmpty())
        QDir().mkpath(path);
}

void CDownloadManager::StartTransfer(const std::shared_ptr<DownloadJob>& job, int segment,
                                     bool continuing, const QString& url) {
    // m_transfers owns each transfer until OnTransferDone erases it.
    auto transfer = std::make_unique<CHttpDownloader>(*this, job, segment, continuing);
    transfer->SetProxy(m_settings.nProxyType, m_settings.nProxyPort, m_settings.strProxyHost,
                       m_settings.strProxyUser, m_settings.strProxyPassword);
    CHttpDownloader* opened = transfer.get();
    m_transfers.push_back(std::move(transfer));
    // nTransfers counts live transfers; DeleteRow and ReleaseDeletedJob remove the temporary file
    // only when it reaches zero.
    ++job->nTransfers;
    // Opened only after the transfer is stored and counted, so callbacks from it find both.
    opened->OpenUrl(url);
}

void CDownloadManager::OnFirstAnswer(CHttpDownloader* transfer) {
    DownloadJob& job = transfer->Job();
    const int row = RowOf(&job);
    // Another candidate won, the row went, or the job failed meanwhile.
    if (job.bSized || row < 0 || job.nState == DownloadJob::Failed) {
        transfer->End();
        return;
    }
    const HttpResponseHead& head = transfer->Head();
    // Anything outside 2xx, e.g. a 404, counts one failure; the job fails once failures reach the
    // candidate count.
    if (head.StatusClass() != 2) {
        CountFailure(job, false,
                     QStringLiteral("%1 answered %2").arg(transfer->Url()).arg(head.StatusCode()));
        transfer->End();
        return;
    }
    // A chunked reply is treated as having no length, so the job streams as one open-ended
    // segment.
    const std::optional<qint64> length = head.IsChunked() ? std::nullopt : head.ContentLength();
    {
        std::lock_guard lock(m_lock);
        job.strActualUrl = transfer->Url();
        job.bSized = true;
        job.bStreamed = !length;
        job.nTotalSize = length.value_or(-1);
        job.nDownloaded = 0;
        ++job.nLayout;
        if (length) {
            // With a known length, the job is split into kSegmentCount ranges for parallel
            // transfers.
            job.nSegmentCount = DownloadJob::kSegmentCount;
            job.SplitSegments();
        } else {
            job.nSegmentCount = 1;
            job.segments[0] =
                DownloadJob::Segment{job.strActualUrl, 0, DownloadJob::kOpenEnd, 0, 0};
        }
    }
    m_downloads.SetText(row, ResultListModel::AddressColumn, job.strActualUrl);
    // The file is allocated only now that the length is known; -1 for a stream leaves it empty.
    const QString error = CreateTemporaryFile(job.strTempPath, job.nTotalSize);
    if (!error.isEmpty()) {
        MarkFailed(job, QStringLiteral("cannot create %1: %2").arg(job.strTempPath, error));
        transfer->End();
        return;
    }
    // A job not yet Downloading takes a slot only if one is free. Otherwise it is queued with its
    // size known and segment 0 untaken, and StartJob later starts all its segments.
    if (job.nState != DownloadJob::Downloading && ActiveJobs() >= m_settings.nMaxJobs) {
        SetState(row, DownloadJob::Queued);
        transfer->End();
        RequestSave();
        return;
    }
    SetState(row, DownloadJob::Downloading);
    {
        std::lock_guard lock(m_lock);
        // Segment 0 is marked taken before this transfer reads the body, so StartSegments below
        // starts no second transfer for it.
        job.segments[0].taken = 1;
    }
    transfer->StartBody();
    // Starts transfers for the remaining untaken segments.
    StartSegments(transfer->SharedJob());
    RequestSave();
}

bool CDownloadManager::StartJob(int row) {
    // A row with a finished path is complete and is never restarted.
    if (!m_downloads.Text(row, ResultListModel::PathColumn).isEmpty())
        return false;
    const std::shared_ptr<DownloadJob> job = m_downloads.SharedJob(row);
    if (job->nState == DownloadJob::Downloading)
        return true;
    if (ActiveJobs() >= m_settings.nMaxJobs) {
        SetState(row, DownloadJob::Queued);
        RequestSave();
        return true;
    }
    SetState(row, DownloadJob::Downloading);
    // A sized job resumes its unfinished segments and may finish at once if every segment is
    // already written. An unsized job with transfers still racing is left alone.
    if (job->bSized) {
        StartSegments(job);
        FinishIfComplete(row);
    } else if (job->nTransfers == 0) {
        // Never sized (or restored without its sizes): its candidates race again.
        const QStringList candidates =
            job->candidateUrls.isEmpty()
                ? QStringList{m_downloads.Text(row, ResultListModel::AddressColumn)}
                : job->candidateUrls;
        for (const QString& candidate : candidates)
            StartTransfer(job, 0, false, candidate);
    }
    RequestSave();
    return true;
}

void CDownloadManager::FinishIfComplete(int row) {
    DownloadJob& job = *m_downloads.Job(row);
    {
        std::lock_guard lock(m_lock);
        // Finishes only when no segment is taken, all are complete, the byte count equals the size
        // and no finish is under way; bFinishing makes any second caller return.
        for (int i = 0; i < job.nSegmentCount; ++i)
            if (job.segments[i].taken || !job.segments[i].IsComplete())
                return;
        if (job.bFinishing || job.nDownloaded != job.nTotalSize)
            return;
        job.bFinishing = true;
    }
    // The file move runs outside the lock.
    const FinishedFileMover::Result moved =
        FinishedFileMover::Move(job.strTempPath, job.strFinalPath);
    OnJobFinished(&job, moved.ok, moved.path, moved.error);
}

void CDownloadManager::StartSegments(const std::shared_ptr<DownloadJob>& job) {
    for (int i = 0; i < job->nSegmentCount; ++i) {
        QString url;
        {
            std::lock_guard lock(m_lock);
            DownloadJob::Segment& segment = job->segments[i];
            // Segments already held or complete are skipped; each one started is marked taken
            // under the lock first.
            if (segment.taken || segment.IsComplete())
                continue;
            segment.taken = 1;
            // A segment without its own address uses the one that answered first.
            url = segment.url.isEmpty() ? job->strActualUrl : segment.url;
        }
        StartTransfer(job, i, true, url);
    }
}

void CDownloadManager::StopJob(int row) {
    const int state = m_downloads.Job(row)->nState;
    // Completed, failed and stopped jobs are left as they are.
    if (state != DownloadJob::Queued && state != DownloadJob::Downloading)
        return;
    // Only the state changes here; no transfer is aborted.
    SetState(row, DownloadJob::Stopped);
    // The freed slot goes to the next queued job.
    StartNextQueued();
    RequestSave();
}

void CDownloadManager::StartNextQueued() {
    // The active count is checked again on each pass because StartJob changes it; queued rows
    // start in list order.
    for (int row = 0; row < m_downloads.rowCount() && ActiveJobs() < m_settings.nMaxJobs; ++row)
        if (m_downloads.Job(row)->nState == DownloadJob::Queued)
            StartJob(row);
}

void CDownloadManager::DeleteRow(int row, bool deleteFinishedFile) {
    const std::shared_ptr<DownloadJob> job = m_downloads.SharedJob(row);
    // A running job is not deleted, and the call returns silently.
    if (job->nState == DownloadJob::Downloading)
        return;
    const QString finishedPath = m_downloads.Text(row, ResultListModel::PathColumn);
    {
        // Transfers still in flight (a stopped job's workers, a new job's
        // candidates) see this and let go at their next step.
        std::lock_guard lock(m_lock);
        job->nState = DownloadJob::Stopped;
    }
    m_downloads.DeleteRow(row);
    // A finished row's file is removed only on request. An unfinished job's temporary file waits
    // for its last live transfer, or is removed now if there is none.
    if (!finishedPath.isEmpty()) {
        if (deleteFinishedFile)
            QFile::remove(finishedPath);
    } else if (job->nTransfers > 0) {
        m_deletedJobs.push_back(job);
    } else {
        QFile::remove(job->strTempPath);
    }
    RequestSave();
}

void CDownloadManager::ReleaseDeletedJob(const std::shared_ptr<DownloadJob>& job) {
    const auto found = std::find(m_deletedJobs.begin(), m_deletedJobs.end(), job);
    // Kept while transfers remain; the last OnTransferDone for the job removes the file.
    if (found == m_deletedJobs.end() || job->nTransfers > 0)
        return;
    QFile::remove(job->strTempPath);
    m_deletedJobs.erase(found);
}

void CDownloadManager::OnSegmentEnded(DownloadJob* job) {
    const int row = RowOf(job);
    // Only a job still downloading and still listed gets a new transfer, at most one per ended
    // transfer.
    if (row < 0 || job->nState != DownloadJob::Downloading)
        return;
    int free = -1;
    {
        std::lock_guard lock(m_lock);
        for (int i = 0; i < job->nSegmentCount && free < 0; ++i)
            if (!job->segments[i].taken && !job->segments[i].IsComplete())
                free = i;
        if (free >= 0)
            job->segments[free].taken = 1;
    }
    if (free >= 0)
        StartTransfer(m_downloads.SharedJob(row), free, true, job->strActualUrl);
}

void CDownloadManager::OnJobEnded() {
    StartNextQueued();
    RequestSave();
}

void CDownloadManager::CountFailure(DownloadJob& job, bool final, const QString& reason) {
    ++job.nFailures;
    // Non-final failures end the job only when their count reaches the candidate count, or 1 if
    // there are none; with 3 candidates, the third refusal fails the job.
    if (final || job.nFailures >= std::max<qsizetype>(1, job.candidateUrls.size()))
        MarkFailed(job, reason);
}

void CDownloadManager::MarkFailed(DownloadJob& job, const QString& reason) {
    const int row = RowOf(&job);
    // A missing row or a job that already ended is left alone, so a late failure never overwrites
    // Completed.
    if (row < 0 || job.nState == DownloadJob::Failed || job.nState == DownloadJob::Completed)
        return;
    job.strFailure = reason;
    SetState(row, DownloadJob::Failed);
    emit jobEnded(job.nId, DownloadJob::Failed);
    // The slot is free at once: the next queued job need not wait for the workers.
    OnJobEnded();
}

void CDownloadManager::OnProgress(DownloadJob* job) {
    const int row = RowOf(job);
    bool changed = false;
    {
        std::lock_guard lock(m_lock);
        // UpdateProgress reports whether the progress changed, and the bar is redrawn only then.
        changed = job->UpdateProgress();
    }
    if (row >= 0 && changed)
        m_downloads.InvalidateBar(row);
}

void CDownloadManager::OnJobFinished(DownloadJob* job, bool ok, const QString& path,
                                     const QString& error) {
    const int row = RowOf(job);
    if (row < 0)
        return;
    // The reported path and error go into the failure text.
    if (!ok) {
        // The temporary file stays; column 8 stays empty, so no command
        // takes a file that is not the download's for it.
        MarkFailed(*job, QStringLiteral("cannot move the file to %1: %2").arg(path, error));
        return;
    }
    // The reported path is stored in the job and in the row's path column, and a filled path
    // column is what marks the row finished for the other commands.
    job->strFinalPath = path;
    m_downloads.SetText(row, ResultListModel::PathColumn, path);
    SetState(row, DownloadJob::Completed);
    // Refreshes the bar for the completed row.
    OnProgress(job);
    emit jobEnded(job->nId, DownloadJob::Completed);
    OnJobEnded();
}

void CDownloadManager::OnTransferDone(CHttpDownloader* transfer) {
    // The worker is joined before its results are read.
    transfer->JoinWorker();
    const std::shared_ptr<DownloadJob> job = transfer->SharedJob();
    // Counted down first, so the job's last transfer sees zero in ReleaseDeletedJob below.
    --job->nTransfers;
    switch (transfer->Result()) {
    case CHttpDownloader::Outcome::Finished:
    case CHttpDownloader::Outcome::FinishFailed:
        OnJobFinished(job.get(), transfer->Result() == CHttpDownloader::Outcome::Finished,
                      transfer->FinalPath(), transfer->Error());
        break;
    case CHttpDownloader::Outcome::Ended:
        if (!transfer->HadBody()) {
            // A segment whose transfer could not connect or was refused is
            // taken up again while the job runs; counted failures end that.
            if (transfer->Continuing())
                OnSegmentEnded(job.get());
            break;
        }
        // A transfer error fails the job outright, and a cut-short body with no bytes counts one
        // failure; either way, a free segment may then be taken up again.
        if (!transfer->Error().isEmpty())
            MarkFailed(*job, transfer->Error());
        else if (transfer->CutShort() && transfer->BodyBytes() == 0)
            CountFailure(*job, false, QStringLiteral("%1 sent no data").arg(transfer->Url()));
        OnSegmentEnded(job.get());
        break;
    case CHttpDownloader::Outcome::Open:
        break;
    }
    // Erasing the owning pointer destroys the transfer, so it must not be used after this.
    const auto found =
        std::find_if(m_transfers.begin(), m_transfers.end(),
                     [transfer](const auto& owned) { return owned.get() == transfer; });
    if (found != m_transfers.end())
        m_transfers.erase(found);
    ReleaseDeletedJob(job);
}

void CDownloadManager::RequestSave() {
    QStringList files;
    // The list is rebuilt from every row on each request; the saver receives the bytes and the
    // temporary files to sync.
    QByteArray contents = ListContents(files);
    m_saver->Save(std::move(contents), std::move(files));
}

QByteArray CDownloadManager::ListContents(QStringList& filesToSync) const {
    QByteArray contents;
    // The whole walk holds the lock, so no record mixes states from different moments.
    std::lock_guard lock(m_lock);
    for (int row = 0; row < m_downloads.rowCount(); ++row) {
        const DownloadJob& job = *m_downloads.Job(row);
        // Every unfinished job is kept, queued ones with no byte yet among them,
        // so a kill loses none; a job that failed before any byte has nothing to resume.
        const bool failedEmpty = job.nState == DownloadJob::Failed && job.nDownloaded == 0;
        // Finished rows and failures with no bytes are left out.
        if (!m_downloads.Text(row, ResultListModel::PathColumn).isEmpty() || failedEmpty)
            continue;
        QString texts[6];
        RowTexts(m_downloads, row, texts);
        const std::optional<DownloadRecord> record = DownloadRecord::FromJob(job, texts);
        if (!record) {
            qWarning("Download list: a path or address of \"%s\" is too long to keep",
                     qPrintable(texts[0]));
            continue;
        }
        contents += record->Encode();
        // Each kept record's temporary file is passed along to be synced.
        filesToSync << job.strTempPath;
    }
    return contents;
}

void CDownloadManager::SaveJobs() {
    RequestSave();
    // RequestSave hands over the current list, and Flush is then asked to complete the saving.
    m_saver->Flush();
}

void CDownloadManager::LoadJobs() {
    QFile file(m_saver->Path());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // A trailing partial record is reported and ignored; with 2.5 records' worth of bytes, only 2
    // records are read.
    if (bytes.size() % DownloadRecord::kSize != 0)
        qWarning("Download list: %lld bytes after the last whole record are ignored",
                 static_cast<long long>(bytes.size() % DownloadRecord::kSize));
    for (qsizetype at = 0; at + DownloadRecord::kSize <= bytes.size();
         at += DownloadRecord::kSize) {
        const std::optional<DownloadRecord> record =
            DownloadRecord::Decode(QByteArrayView(bytes).sliced(at, DownloadRecord::kSize));
        // A bad record is skipped, so the records after it still load.
        if (!record) {
            qWarning("Download list: record %lld is not valid and is skipped",
                     static_cast<long long>(at / DownloadRecord::kSize));
            continue;
        }
        const int row = m_downloads.InsertRow(m_downloads.rowCount(), 0);
        m_downloads.SetText(row, ResultListModel::TitleColumn, record->title);
        m_downloads.SetText(row, ResultListModel::ArtistColumn, record->artist);
        m_downloads.SetText(row, ResultListModel::AlbumColumn, record->album);
        m_downloads.SetText(row, ResultListModel::SizeColumn, record->size);
        m_downloads.SetText(row, ResultListModel::TypeColumn, record->type);
        m_downloads.SetText(row, ResultListModel::AddressColumn, record->url);
        DownloadJob& job = *m_downloads.Job(row);
        job.strFinalPath = record->finalPath;
        job.strTempPath = record->tempPath;
        job.strActualUrl = record->url;
        RestoreSegments(job, *record);
        job.UpdateProgress();
        // Restored rows show the stopped image until StartJob resumes them.
        m_downloads.SetImage(row, StoppedImage);
    }
}

void CDownloadManager::RestoreSegments(DownloadJob& job, const DownloadRecord& record) {
    // Without its sizes the job starts anew from its candidates.
    job.bSized = record.totalSize > 0;
    // A total size of 0 or less restores no segments.
    if (!job.bSized)
        return;
    job.nTotalSize = record.totalSize;
    // The count is what the segments say is written, whatever the record holds.
    job.nDownloaded = job.nTotalSize;
    // Uses the job's own segment count, not one read from the record.
    for (int i = 0; i < job.nSegmentCount; ++i) {
        job.segments[i] =
            DownloadJob::Segment{record.url, record.positions[i], record.ends[i], 0, 0};
        // Each segment's remaining bytes are subtracted; size 100 with two segments having 20 and
        // 10 left gives 70 downloaded.
        job.nDownloaded -= record.ends[i] - record.positions[i];
    }
    // A file cut short (or gone) holds no trustworthy bytes: all of it is fetched again.
    if (QFileInfo(job.strTempPath).size() >= job.nTotalSize)
        return;
    qWarning("Download list: %s is shorter than the download, which starts again",
             qPrintable(job.strTempPath));
    job.nDownloaded = 0;
    // Each segment restarts at the previous one's end, segment 0 at 0, so everything is fetched
    // again with the same bounds.
    for (int i = 0; i < job.nSegmentCount; ++i)
        job.segments[i].start = i == 0 ? 0 : job.segments[i - 1].end;
    const QString error = CreateTemporaryFile(job.strTempPath, job.nTotalSize);
    if (!error.isEmpty()) {
        qWarning("Download list: cannot create %s: %s", qPrintable(job.strTempPath),
                 qPrintable(error));
        // If the file cannot be recreated, the job counts as unsized and starts again from its
        // candidates.
        job.bSized = false;
    }
}
