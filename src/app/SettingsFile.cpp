/*
 * Loads and saves AppSettings in an INI file, but keeps the proxy password in a secret store.
 * Without m_later.context, the store is read and written directly. With it, the store's
 * asynchronous calls are used: the password found goes out through m_later.passwordRead, and a
 * finished write is signalled through m_later.passwordStored. m_storedPassword caches what the
 * store is known to hold, m_loadedPassword holds what load gave, and m_asked is the write in
 * flight. m_readPending and m_passwordChanged let a newer write outrank an older read.
 */
#include "SettingsFile.h"

#include "CIniFile.h"
#include "SecretStore.h"

namespace {

constexpr auto kSetup = "Mp3Setup";
constexpr auto kNaming = "SaveFileAs";
constexpr auto kProxy = "Proxy";
constexpr auto kHistory = "NetFind";
constexpr auto kEngine = "Engine";
constexpr auto kHistoryPrefix = "Item";
constexpr auto kPasswordSecret = "ProxyPassword";

} // namespace

SettingsFile::SettingsFile(QString path, SecretStore& secrets)
    : m_path(std::move(path)), m_secrets(secrets) {}

bool SettingsFile::load(AppSettings& s) const {
    CIniFile ini;
    if (!ini.Open(m_path))
        return false;
    ini.ReadInt(kSetup, "ShowSave", s.nNoPrompt);
    ini.ReadInt(kSetup, "CreateCut", s.nCreateCut);
    ini.ReadInt(kSetup, "AutoRun", s.nAutoRun);
    ini.ReadInt(kSetup, "SearchPage", s.nSearchPages);
    ini.ReadInt(kSetup, "DownloadJob", s.nMaxJobs);
    // Enumerations are read through an int in stored form, seeded with the current value and
    // converted back afterwards.
    int fileType = FileTypes::ToStored(s.nFileType);
    ini.ReadInt(kSetup, "SearchFile", fileType);
    s.nFileType = FileTypes::FromStored(fileType);
    ini.ReadString(kSetup, "SaveDir", s.strSaveDir);
    ini.ReadInt(kSetup, "File1", s.nFile1);
    ini.ReadInt(kSetup, "File2", s.nFile2);
    ini.ReadInt(kNaming, "Album", s.naming.nByAlbum);
    ini.ReadInt(kNaming, "Artist", s.naming.nByArtist);
    ini.ReadInt(kNaming, "File", s.naming.nByUrlName);
    ini.ReadInt(kNaming, "Title", s.naming.nByTitle);
    ini.ReadInt(kProxy, "Port", s.nProxyPort);
    int proxyType = ProxyTypes::ToStored(s.nProxyType);
    ini.ReadInt(kProxy, "Type", proxyType);
    s.nProxyType = ProxyTypes::FromStored(proxyType);
    ini.ReadString(kProxy, "Host", s.strProxyHost);
    ini.ReadString(kProxy, "User", s.strProxyUser);
    ini.ReadString(kEngine, "SearchUrl", s.strSearchUrl);
    ini.ReadString(kEngine, "ChartSite", s.strChartSite);
    ini.ReadString(kEngine, "NoticeUrl", s.strNoticeUrl);
    s.strSaveDir = AppSettings::NormalizeSaveDir(s.strSaveDir);
    // Cleared first, so the history holds only what this file lists.
    s.history.clear();
    ini.ReadList(kHistory, kHistoryPrefix, s.history);

    QString filePassword;
    ini.ReadString(kProxy, "Password", filePassword);
    // In asynchronous use with nothing cached, the file's password serves for now; the store's
    // answer arrives later in onPasswordRead.
    if (m_later.context && !m_storedPassword) {
        s.strProxyPassword = filePassword;
        m_loadedPassword = filePassword;
        readPasswordLater();
        return true;
    }
    if (!m_storedPassword)
        m_storedPassword = m_secrets.read(kPasswordSecret).value_or(QString());
    // An empty store value falls back to the file's password.
    s.strProxyPassword = m_storedPassword->isEmpty() ? filePassword : *m_storedPassword;
    // A password an earlier version left in the file moves to the secret store.
    if (!filePassword.isEmpty())
        save(s);
    return true;
}

bool SettingsFile::save(const AppSettings& s) const {
    CIniFile ini;
    if (!ini.Open(m_path))
        return false;
    // The password is stored first, so the file's Password key is blanked only when the store kept
    // it.
    const bool secretKept = storePassword(s.strProxyPassword);
    ini.WriteInt(kSetup, "ShowSave", s.nNoPrompt);
    ini.WriteInt(kSetup, "AutoRun", s.nAutoRun);
    ini.WriteInt(kSetup, "CreateCut", s.nCreateCut);
    ini.WriteInt(kSetup, "SearchPage", s.nSearchPages);
    ini.WriteInt(kSetup, "DownloadJob", s.nMaxJobs);
    ini.WriteInt(kSetup, "SearchFile", FileTypes::ToStored(s.nFileType));
    ini.WriteString(kSetup, "SaveDir", s.strSaveDir);
    ini.WriteInt(kSetup, "File1", s.nFile1);
    ini.WriteInt(kSetup, "File2", s.nFile2);
    ini.WriteInt(kProxy, "Port", s.nProxyPort);
    ini.WriteInt(kProxy, "Type", ProxyTypes::ToStored(s.nProxyType));
    ini.WriteString(kProxy, "Host", s.strProxyHost);
    // The password never goes into this file; one the secret store refused
    // leaves an older one in place rather than lose it.
    if (secretKept)
        ini.WriteString(kProxy, "Password", QString());
    ini.WriteString(kProxy, "User", s.strProxyUser);
    ini.WriteInt(kNaming, "Album", s.naming.nByAlbum);
    ini.WriteInt(kNaming, "Artist", s.naming.nByArtist);
    ini.WriteInt(kNaming, "File", s.naming.nByUrlName);
    ini.WriteInt(kNaming, "Title", s.naming.nByTitle);
    writeHistory(ini, s.history);
    // Answering later, the store's answer is not known yet.
    return ini.Flush() && (secretKept || m_later.context);
}

void SettingsFile::writeHistory(CIniFile& ini, const QStringList& keywords) {
    // Entries beyond the list are blanked, so a shorter list hides older ones.
    QStringList entries = keywords.mid(0, kMaxHistory);
    QStringList stored;
    ini.ReadList(kHistory, kHistoryPrefix, stored);
    // Example: 3 keywords over 8 stored entries write the 3 keywords and then 5 blanks. Both
    // counts are capped at kMaxHistory.
    while (entries.size() < std::min<qsizetype>(stored.size(), kMaxHistory))
        entries << QString();
    ini.WriteList(kHistory, kHistoryPrefix, entries);
}

bool SettingsFile::storePassword(const QString& password) const {
    // An unknown cache never equals a string, so the first save always goes to the store.
    if (m_storedPassword == password)
        return true;
    if (m_later.context)
        return storePasswordLater(password);
    const bool stored = password.isEmpty() ? m_secrets.remove(kPasswordSecret)
                                           : m_secrets.write(kPasswordSecret, password);
    // A failed write or remove forgets the cache, so the next save tries again.
    m_storedPassword = stored ? std::optional<QString>(password) : std::nullopt;
    return stored;
}

void SettingsFile::readPasswordLater() const {
    // Only one read is in flight at a time.
    if (m_readPending)
        return;
    m_readPending = true;
    // Reset, so only a write asked for during this read can outrank its answer.
    m_passwordChanged = false;
    m_secrets.readLater(kPasswordSecret, m_later.context,
                        [this](const std::optional<QString>& stored) {
                            onPasswordRead(stored.value_or(QString()));
                        });
}

void SettingsFile::onPasswordRead(const QString& stored) const {
    m_readPending = false;
    // A write that has ended first knows better than this older read.
    if (!m_storedPassword)
        m_storedPassword = stored;
    // A different password was asked for while the read was pending; that request decides, and the
    // read's answer is not passed on.
    if (m_passwordChanged)
        return;
    // As when waiting: the store's password wins over one left in the file,
    // which then moves to the store.
    const QString password = m_storedPassword->isEmpty() ? m_loadedPassword : *m_storedPassword;
    // The password is passed on when it differs from what load gave, or when the file held one,
    // even if unchanged. Example: store "b" with an empty file reports "b"; an empty store with an
    // empty file reports nothing.
    if ((password != m_loadedPassword || !m_loadedPassword.isEmpty()) && m_later.passwordRead)
        m_later.passwordRead(password);
}

bool SettingsFile::storePasswordLater(const QString& password) const {
    // The same write already in flight is not asked for twice.
    if (m_asked == password)
        return false;
    if (m_readPending) {
        // What load() gave the record is decided by the read's answer.
        if (password == m_loadedPassword)
            return false;
        m_passwordChanged = true;
    }
    m_asked = password;
    // m_asked is cleared only if no newer request replaced it. Only a successful write updates the
    // cache and calls passwordStored.
    const auto finished = [this, password](bool ok) {
        if (m_asked == password)
            m_asked.reset();
        if (!ok)
            return;
        m_storedPassword = password;
        if (m_later.passwordStored)
            m_later.passwordStored();
    };
    if (password.isEmpty())
        m_secrets.removeLater(kPasswordSecret, m_later.context, finished);
    else
        m_secrets.writeLater(kPasswordSecret, password, m_later.context, finished);
    // The outcome arrives later in finished; save() counts the asynchronous case as kept whatever
    // this returns.
    return false;
}
