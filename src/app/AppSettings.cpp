/*
 * Derives engine addresses, the save directory and the proxy and download views from the settings.
 * UseEngine drops one trailing slash, so "x/" and "x" both give "x/m?tn=baidump3title".
 * NormalizeSaveDir turns an empty directory into the default and adds '/' only when it is missing.
 */
#include "AppSettings.h"

#include <QStandardPaths>

QString AppSettings::DefaultSaveDir() {
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation) + "/Melodex/";
}

QString AppSettings::NormalizeSaveDir(const QString& dir) {
    if (dir.isEmpty())
        return DefaultSaveDir();
    return dir.endsWith('/') ? dir : dir + '/';
}

void AppSettings::UseEngine(const QString& baseUrl) {
    const QString base = baseUrl.endsWith('/') ? baseUrl.chopped(1) : baseUrl;
    strSearchUrl = base + "/m?tn=baidump3title";
    strChartSite = base;
    strNoticeUrl = base + "/melodex/mp3file.zip";
}

MiniBrowser::Proxy AppSettings::SearchProxy() const {
    return {nProxyType, strProxyHost, nProxyPort, strProxyUser, strProxyPassword};
}

// Copies only the download-related fields; history, search pages and the engine addresses are left
// out.
DownloadSettings AppSettings::ForDownloads() const {
    DownloadSettings settings;
    settings.nMaxJobs = nMaxJobs;
    settings.nProxyType = nProxyType;
    settings.nProxyPort = nProxyPort;
    settings.strProxyHost = strProxyHost;
    settings.strProxyUser = strProxyUser;
    settings.strProxyPassword = strProxyPassword;
    settings.naming = naming;
    settings.strSaveDir = strSaveDir;
    settings.nNoPrompt = nNoPrompt;
    return settings;
}
