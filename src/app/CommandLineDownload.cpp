/*
 * Runs the windowless download mode. Main loads the stored settings. Run checks the request
 * through Configure, restarts the unfinished jobs saved in the list file, adds the requested
 * addresses, and then runs the application's event loop until every job has ended or a termination
 * signal arrives. A 250 ms timer redraws progress through ShowProgress and JobLine, which keep
 * per-job byte samples in m_lastBytes and printed flags in m_reported. Whether standard output is
 * a terminal picks the output form: a block rewritten in place, or one line per job as it ends.
 * The exit status is 1 for bad options, 2 when any job did not complete, and 0 otherwise.
 */
#include "CommandLineDownload.h"

#include "CDownloadManager.h"
#include "CommandLine.h"
#include "ProgramLocations.h"
#include "ResultListModel.h"
#include "SecretStore.h"
#include "SettingsFile.h"
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace {

constexpr int kTickMs = 250;
constexpr int kMinJobs = 1, kMaxJobs = 10;

QString SizeText(qint64 bytes) {
    // Negative means the size is unknown. Example: 1536 bytes gives "1.5 KiB" and 5242880 gives
    // "5.0 MiB"; anything under 1 MiB shows in KiB.
    if (bytes < 0)
        return QStringLiteral("?");
    if (bytes < 1024 * 1024)
        return QString::number(bytes / 1024.0, 'f', 1) + " KiB";
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + " MiB";
}

// An address the transfer can use as it is: a bad port or host is refused
// here, not replaced by a default.
bool IsHttpAddress(const QString& address) {
    // Only the plain http scheme passes, and StrictMode makes a malformed address invalid instead
    // of tolerating it.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == "http" && !url.host().isEmpty();
}

} // namespace

CommandLineDownload::CommandLineDownload(const AppSettings& settings, QString listFile, FILE* out,
                                         FILE* err, bool terminal)
    : m_settings(settings), m_listFile(std::move(listFile)), m_out(out), m_err(err),
      m_bTerminal(terminal) {}

bool CommandLineDownload::ParseProxy(const QString& text, DownloadSettings& settings) {
    static const QStringList schemes = {"socks4", "socks4a", "socks5", "http"};
    const QUrl url(text, QUrl::StrictMode);
    // indexOf gives -1 for an unknown scheme, so type 0 means refused and 1 to 4 follow the list
    // order ("socks5" is 3); toLower lets "SOCKS5" pass.
    const int type = schemes.indexOf(url.scheme().toLower()) + 1;
    if (type == 0 || url.host().isEmpty() || url.port() <= 0 ||
        (!url.path().isEmpty() && url.path() != "/"))
        return false;
    // settings is changed only after every check has passed.
    settings.nProxyType = ProxyTypes::FromStored(type);
    settings.strProxyHost = url.host();
    settings.nProxyPort = url.port();
    settings.strProxyUser = url.userName();
    settings.strProxyPassword = url.password();
    return true;
}

bool CommandLineDownload::Configure(const Request& request, DownloadSettings& settings) {
    // The stored settings are the base; the request overrides only what it names.
    settings = m_settings.ForDownloads();
    settings.strSaveDir = AppSettings::NormalizeSaveDir(
        request.saveDir.isEmpty() ? m_settings.strSaveDir : request.saveDir);
    if (!request.jobsLimit.isEmpty()) {
        bool ok = false;
        settings.nMaxJobs = request.jobsLimit.toInt(&ok);
        // Example: "0", "11" or "ten" all print this message, while "3" allows three downloads at
        // once.
        if (!ok || settings.nMaxJobs < kMinJobs || settings.nMaxJobs > kMaxJobs) {
            std::fprintf(m_err, "melodex: --jobs must be a number from 1 to 10\n");
            return false;
        }
    }
    if (!request.proxy.isEmpty() && !ParseProxy(request.proxy, settings)) {
        std::fprintf(m_err, "melodex: --proxy must be socks4|socks4a|socks5|http://"
                            "[user:pass@]host:port\n");
        return false;
    }
    // Every address, mirrors included, is checked before anything starts, and the first bad one
    // ends the run with status 1.
    for (const QStringList& job : request.jobs)
        for (const QString& address : job)
            if (!IsHttpAddress(address)) {
                std::fprintf(m_err, "melodex: '%s' is not a valid http:// address\n",
                             qPrintable(address));
                return false;
            }
    return true;
}

bool CommandLineDownload::AllEnded(const CDownloadManager& manager) const {
    // Active transfers count as running even when no row is Queued or Downloading.
    if (manager.HasTransfers())
        return false;
    const ResultListModel& list = manager.Downloads();
    for (int row = 0; row < list.rowCount(); ++row) {
        const int state = list.Job(row)->nState;
        // Completed, Failed and any other state count as ended.
        if (state == DownloadJob::Queued || state == DownloadJob::Downloading)
            return false;
    }
    return true;
}

QString CommandLineDownload::JobLine(const CDownloadManager& manager, int row) {
    const DownloadJob& job = *manager.Downloads().Job(row);
    const qint64 downloaded = manager.DownloadedBytes(row);
    const qint64 now = m_clock.elapsed();
    const auto [bytesBefore, at] = m_lastBytes.value(job.nId, {downloaded, now});
    const double seconds = (now - at) / 1000.0;
    // A job without a sample gets one taken now, so its speed starts at 0. Example for a log:
    // sampled at 0 ms with 0 bytes and read at 4000 ms with 2,000,000 bytes, it shows "488.3
    // KiB/s". Off a terminal, Run's starting samples are never replaced, so later lines still
    // divide by the time since the start.
    const double speed = seconds > 0 ? (downloaded - bytesBefore) / seconds : 0;
    // On a terminal the speed is the last second's; a log's one line per job
    // gives the average of the whole run, measured from the start.
    if ((m_bTerminal && now - at >= 1000) || !m_lastBytes.contains(job.nId))
        m_lastBytes[job.nId] = {downloaded, now};
    const QString name = job.strFinalPath.section('/', -1);
    QString state;
    switch (job.nState) {
    case DownloadJob::Completed:
        state = QStringLiteral("done");
        break;
    case DownloadJob::Failed:
        state = QStringLiteral("failed");
        break;
    case DownloadJob::Queued:
        state = QStringLiteral("queued");
        break;
    default:
        // Running jobs show their last percentage.
        state = QString::number(job.nLastPercent) + '%';
    }
    return QStringLiteral("%1  %2 of %3  %4  %5/s")
        .arg(name, SizeText(downloaded), SizeText(job.bSized ? job.nTotalSize : -1), state,
             SizeText(static_cast<qint64>(speed)));
}

void CommandLineDownload::ShowProgress(const CDownloadManager& manager, bool final) {
    const ResultListModel& list = manager.Downloads();
    if (!m_bTerminal) {
        for (int row = 0; row < list.rowCount(); ++row) {
            const DownloadJob& job = *list.Job(row);
            // On the final pass every job not yet printed counts as ended, so an interrupted run
            // still prints one line for each job.
            const bool ended = job.nState == DownloadJob::Completed ||
                               job.nState == DownloadJob::Failed || (final && !m_reported[job.nId]);
            if (ended && !m_reported[job.nId]) {
                m_reported[job.nId] = true;
                std::fprintf(m_out, "%s\n", JobLine(manager, row).toUtf8().constData());
            }
        }
        std::fflush(m_out);
        return;
    }
    // ANSI sequences move the cursor up over the block printed last time and clear each line
    // before it is rewritten, so the block updates in place.
    if (m_nLinesShown > 0)
        std::fprintf(m_out, "\x1b[%dA", m_nLinesShown);
    for (int row = 0; row < list.rowCount(); ++row)
        std::fprintf(m_out, "\x1b[2K%s\n", JobLine(manager, row).toUtf8().constData());
    // The count is kept so the next tick moves up over exactly these lines.
    m_nLinesShown = list.rowCount();
    std::fflush(m_out);
}

int CommandLineDownload::Report(const ResultListModel& list) {
    int status = 0;
    for (int row = 0; row < list.rowCount(); ++row) {
        const DownloadJob& job = *list.Job(row);
        if (job.nState == DownloadJob::Completed)
            continue;
        // Any row that did not complete makes the status 2 and is named with its address and
        // failure text, or "not finished" when none was recorded.
        status = 2;
        std::fprintf(
            m_err, "melodex: %s: %s\n", qPrintable(list.Text(row, ResultListModel::AddressColumn)),
            qPrintable(job.strFailure.isEmpty() ? QStringLiteral("not finished") : job.strFailure));
    }
    return status;
}

int CommandLineDownload::Main(int argc, char** argv, const CommandLine& commandLine,
                              const ProgramLocations& locations) {
    // A problem found while reading the command line ends the run before any application object or
    // settings exist.
    if (!commandLine.downloadProblem.isEmpty()) {
        std::fprintf(stderr, "melodex: %s\n", qPrintable(commandLine.downloadProblem));
        return 1;
    }
    // The event loop that drives transfers and timers needs a QCoreApplication.
    QCoreApplication app(argc, argv);
    SecretStore secrets;
    AppSettings settings;
    SettingsFile(locations.dataFile("DataSet.ini"), secrets).load(settings);
    // Whether stdout is a terminal picks the in-place display over one line per job.
    CommandLineDownload download(settings, locations.dataFile("Download.dat"), stdout, stderr,
                                 ::isatty(STDOUT_FILENO) != 0);
    return download.Run({commandLine.downloadJobs, commandLine.saveDir,
                         commandLine.downloadJobsLimit, commandLine.proxy});
}

int CommandLineDownload::Run(const Request& request) {
    DownloadSettings settings;
    if (!Configure(request, settings))
        return 1;
    ResultListModel list(true);
    CDownloadManager manager(list, m_listFile);
    manager.SetSettings(settings);
    // Jobs that an earlier run saved are restored and started before new ones are added.
    manager.LoadJobs();
    // Only the first address of each requested job is compared with the resumed addresses.
    QStringList resumed;
    for (int row = 0; row < list.rowCount(); ++row)
        resumed << list.Text(row, ResultListModel::AddressColumn);
    for (int row = 0; row < list.rowCount(); ++row)
        manager.StartJob(row);
    // An address a killed run left unfinished is resumed, not fetched twice.
    for (const QStringList& job : request.jobs)
        if (!resumed.contains(job.first()))
            manager.AddUrls(job);
    m_clock.start();
    // Samples stamped 0, the moment the clock started, make the first speeds averages over the
    // whole run so far.
    for (int row = 0; row < list.rowCount(); ++row)
        m_lastBytes[list.Job(row)->nId] = {manager.DownloadedBytes(row), 0};

    // The application's own loop is this mode's main loop.
    bool interrupted = false;
    TerminationSignals termination;
    // A termination signal ends the loop; the jobs are stopped after it returns.
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &termination, [&] {
        interrupted = true;
        QCoreApplication::quit();
    });
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
        ShowProgress(manager, false);
        if (AllEnded(manager))
            QCoreApplication::quit();
    });
    ticks.start(kTickMs);
    // When nothing is queued or running, the loop is not entered at all.
    if (!AllEnded(manager))
        QCoreApplication::exec();
    // One last pass prints the final state, including jobs never printed in log mode.
    ShowProgress(manager, true);
    if (interrupted) {
        // Interrupted jobs are stopped, then the list is saved for the next run's LoadJobs.
        for (int row = 0; row < list.rowCount(); ++row)
            manager.StopJob(row);
    }
    manager.SaveJobs();
    return Report(list);
}
