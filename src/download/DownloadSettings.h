#pragma once

#include "NamingFlags.h"

#include <QString>

// The settings the download manager works with; the window fills them from
// its settings, the command line from DataSet.ini and its options.
struct DownloadSettings {
    int nMaxJobs = 6;   // jobs downloading at once
    int nProxyType = 0; // 0 none, 1 SOCKS4, 2 SOCKS4A, 3 SOCKS5, 4 and 5 HTTP/1.1 CONNECT
    int nProxyPort = 0;
    QString strProxyHost;
    QString strProxyUser;
    QString strProxyPassword;
    NamingFlags naming;
    QString strSaveDir; // ends with '/'
    int nNoPrompt = 0;  // new downloads skip the save dialog
};
