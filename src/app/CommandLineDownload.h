#pragma once

#include "AppSettings.h"
#include "DownloadSettings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>

class CDownloadManager;
class ProgramLocations;
class ResultListModel;
struct CommandLine;

// "melodex --download": the download engine without a window. Resumes the
// unfinished jobs of Download.dat, adds a job per address (mirrors race for
// it), and shows progress: one redrawn line per job on a terminal, else one
// line per job when it ends. Exit status: 0 when every job completed, 1 for
// bad options, 2 when a job failed.
class CommandLineDownload {
public:
    struct Request {
        QList<QStringList> jobs; // each: the address and its mirrors
        QString saveDir;
        QString jobsLimit;
        QString proxy;
    };

    CommandLineDownload(const AppSettings& settings, QString listFile, FILE* out, FILE* err,
                        bool terminal);

    // The whole run: an application without a window, the settings of the
    // data directory, the command line's jobs. Returns the exit status.
    static int Main(int argc, char** argv, const CommandLine& commandLine,
                    const ProgramLocations& locations);

    // Needs a QCoreApplication; runs its event loop until every job has ended.
    int Run(const Request& request);

    // A --proxy text into the proxy settings; false when it is not one.
    static bool ParseProxy(const QString& text, DownloadSettings& settings);

private:
    bool Configure(const Request& request, DownloadSettings& settings);
    bool AllEnded(const CDownloadManager& manager) const;
    void ShowProgress(const CDownloadManager& manager, bool final);
    QString JobLine(const CDownloadManager& manager, int row);
    int Report(const ResultListModel& list);

    const AppSettings& m_settings;
    QString m_listFile;
    FILE* m_out;
    FILE* m_err;
    bool m_bTerminal;
    int m_nLinesShown = 0;
    QElapsedTimer m_clock;
    QHash<int, QPair<qint64, qint64>> m_lastBytes; // job id: bytes, at ms
    QHash<int, bool> m_reported;
};
