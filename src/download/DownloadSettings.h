#pragma once

#include "NamingFlags.h"
#include "ProxyType.h"

#include <QString>

// The settings the download manager works with; the window fills them from
// its settings, the command line from DataSet.ini and its options.
struct DownloadSettings {
    int nMaxJobs = 6; // jobs downloading at once
    ProxyType nProxyType = ProxyType::None;
    int nProxyPort = 0;
    QString strProxyHost;
    QString strProxyUser;
    QString strProxyPassword;
    NamingFlags naming;
    QString strSaveDir; // ends with '/'
    int nNoPrompt = 0;  // new downloads skip the save dialog
};
