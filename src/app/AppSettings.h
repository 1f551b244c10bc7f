#pragma once

#include "DownloadSettings.h"
#include "FileType.h"
#include "MiniBrowser.h"
#include "NamingFlags.h"
#include "ProxyType.h"

#include <QString>
#include <QStringList>

// The program's settings, kept in memory for the whole run and written to
// DataSet.ini on every change. The values here are those of a new install.
struct AppSettings {
    int nCreateCut = 1; // make shortcuts when the settings are confirmed
    FileType nFileType = FileType::Mp3;
    int nFile1 = 0;       // carried through unchanged
    int nFile2 = 0;       // carried through unchanged
    int nNoPrompt = 0;    // 1: new downloads skip the save dialog
    int nAutoRun = 0;     // start with the desktop session
    int nSearchPages = 2; // result pages per search and per "more", 1..10
    int nMaxJobs = 6;     // downloads running at once, 1..10
    ProxyType nProxyType = ProxyType::None;
    int nProxyPort = 0;
    QString strProxyHost;
    QString strProxyUser;
    QString strProxyPassword;
    NamingFlags naming;
    QStringList history;                   // searched keywords, newest first
    QString strSaveDir = DefaultSaveDir(); // always ends with '/'

    // Outside services, from section Engine; the program never writes them,
    // so a user (or ./run.sh, for the demo engine) sets them in the file.
    QString strSearchUrl = QStringLiteral("http://mp3.melodex.example.org/m?tn=baidump3title");
    QString strChartSite = QStringLiteral("http://mp3.melodex.example.org");
    QString strNoticeUrl = QStringLiteral("http://www.melodex.example.org/notice.txt");

    // The proxy the search browser goes through.
    MiniBrowser::Proxy SearchProxy() const;
    // What the download manager works with, from these settings.
    DownloadSettings ForDownloads() const;

    // The music folder's Melodex folder: where downloads go unless the user chose another.
    static QString DefaultSaveDir();
    // Points the three engine addresses at one engine's site (the demo engine's, say).
    void UseEngine(const QString& baseUrl);

    // A save directory as the program keeps it: ending in '/', the default when empty.
    static QString NormalizeSaveDir(const QString& dir);
};
