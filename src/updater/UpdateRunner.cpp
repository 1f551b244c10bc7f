/*
 * Runs the update on a worker thread. Run reads Update.ini and resolves the program to restart. It
 * then fetches and verifies the signed list and checks every entry's stored name and target before
 * fetching any file. Each file is fetched, verified and stored under New/, and only after all have
 * succeeded are they copied over the installation. Every path goes through InsideProgramDirectory,
 * and Store and Install write through QSaveFile, so a failed write leaves the earlier file in
 * place. m_cancel is handed to every fetch so that Cancel or destruction stops it, m_running keeps
 * Start from launching a second worker, and Report queues progress and the outcome to the owning
 * thread.
 */
#include "UpdateRunner.h"

#include "Ed25519.h"
#include "HttpFetch.h"
#include "UpdateConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Joined to names before InsideProgramDirectory checks them, so it keeps its trailing '/'.
const QString kNewFolder = QStringLiteral("New/");
const QString kListFile = QStringLiteral("update.txt");
const QString kConfigFile = QStringLiteral("Update.ini");
const QString kSignatureSuffix = QStringLiteral(".sig");
// An Ed25519 signature is 64 bytes; anything much longer is not one.
constexpr qint64 kMaxSignatureBytes = 1024;
// A list is a few lines per file; a file without a size line may still not
// fill the disk.
constexpr qint64 kMaxListBytes = qint64(1) << 20;
// The cap for an entry whose size line is 0, meaning unknown.
constexpr qint64 kMaxFileBytes = qint64(512) << 20;
constexpr int kFullPercent = 100;

// The '/' keeps "/opt/app2" from counting as inside "/opt/app". Both paths must be canonical with
// no trailing slash, as canonicalFilePath returns them.
bool IsInside(const QString& path, const QString& directory) {
    return path == directory || path.startsWith(directory + '/');
}

// Missing folders are made first. QSaveFile writes a temporary file that commit renames into
// place, so a short write or a failed commit leaves any earlier file at path as it was.
bool Store(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

UpdateRunner::UpdateRunner(QString programDirectory, QObject* parent)
    : QObject(parent), m_programDirectory(std::move(programDirectory)) {}

// Setting the flag before the join makes a running fetch stop, so the join does not wait out a
// whole download.
UpdateRunner::~UpdateRunner() {
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

// A finished worker's thread is still joinable and must be joined before a new std::thread is
// assigned, because assigning over a joinable thread calls std::terminate.
void UpdateRunner::Start() {
    if (m_running)
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    m_thread = std::thread([this] {
        Outcome outcome = Run();
        // A fetch stopped by Cancel comes back from Run as Failed; with the flag set it is
        // reported as Cancelled. Other outcomes are kept even after a late cancel.
        if (outcome == Outcome::Failed && m_cancel)
            outcome = Outcome::Cancelled;
        // Cleared before finished is queued, so IsRunning is already false when the slot runs.
        m_running = false;
        Report(&UpdateRunner::finished, outcome,
               outcome == Outcome::Updated ? m_programToStart : QString());
    });
}

UpdateRunner::Outcome UpdateRunner::Run() {
    const UpdateConfig config = UpdateConfig::Read(m_programDirectory + kConfigFile);
    if (!config.IsComplete())
        return Outcome::Incomplete;
    // The program to restart must itself resolve inside the program directory. Install compares
    // targets against it to add execute bits.
    m_programToStart = InsideProgramDirectory(config.updateFile);
    if (m_programToStart.isEmpty())
        return Outcome::Failed;
    const QByteArray publicKey = config.publicKey.toLatin1();

    const std::optional<UpdateList> list = FetchList(config.urlFile, publicKey);
    if (!list)
        return Outcome::Failed;
    // A list whose version is 105 goes on when 104 is installed. Version 104 stops with NotNewer.
    if (list->version <= config.InstalledVersion())
        return Outcome::NotNewer;
    // Every entry is checked before any download, so a bad name late in the list fails before a
    // single byte is fetched or stored.
    for (const UpdateList::Entry& entry : list->entries)
        if (StoredPath(entry).isEmpty() || InsideProgramDirectory(entry.target).isEmpty())
            return Outcome::Failed;

    const qsizetype count = list->entries.size();
    for (qsizetype k = 0; k < count; ++k) {
        // Shows "2/5" in the caption while the second of five files is fetched.
        Report(&UpdateRunner::captionChanged, QStringLiteral("%1/%2").arg(k + 1).arg(count));
        if (!FetchEntry(*list, list->entries[k], publicKey))
            return Outcome::Failed;
    }
    // Copying starts only once every file is fetched and verified, so any failure above leaves the
    // installation untouched. A failed copy here does not change the outcome.
    for (const UpdateList::Entry& entry : list->entries)
        Install(entry);
    return Outcome::Updated;
}

std::optional<UpdateList> UpdateRunner::FetchList(const QString& url, const QByteArray& publicKey) {
    const QString path = InsideProgramDirectory(kNewFolder + kListFile);
    QByteArray bytes;
    QByteArray signature;
    // Short-circuits in this order: path, list bytes, signature, verification. The signature
    // covers the raw list bytes, so nothing is parsed or stored unless it matches. The size
    // argument 0 means no percent is shown.
    if (path.isEmpty() || !FetchBytes(url, kMaxListBytes, 0, bytes) ||
        !FetchSignature(url, signature) || !Ed25519::Verify(publicKey, bytes, signature))
        return std::nullopt;
    std::optional<UpdateList> list = UpdateList::Parse(bytes);
    // A signed list without an update header is not stored either.
    if (!list || !Store(path, bytes))
        return std::nullopt;
    return list;
}

bool UpdateRunner::FetchEntry(const UpdateList& list, const UpdateList::Entry& entry,
                              const QByteArray& publicKey) {
    // The size line serves as both limit and progress total. Size 2000 allows at most 2000 bytes;
    // size 0 allows kMaxFileBytes and shows no percent.
    const qint64 limit = entry.size > 0 ? entry.size : kMaxFileBytes;
    QByteArray bytes;
    QByteArray signature;
    return FetchBytes(entry.url, limit, entry.size, bytes) &&
           FetchSignature(entry.url, signature) &&
           Ed25519::Verify(publicKey, list.SignedHeader(entry) + bytes, signature) &&
           Store(StoredPath(entry), bytes);
}

bool UpdateRunner::FetchBytes(const QString& url, qint64 limit, qint64 size, QByteArray& bytes) {
    // The bar starts from 0 for every file fetched.
    Report(&UpdateRunner::progressChanged, 0);
    HttpFetch::Options options;
    // One byte past the limit tells a file that is too long from one that fits.
    options.limit = limit + 1;
    options.cancel = &m_cancel;
    const bool read = HttpFetch::Get(
        url,
        [&](const char* data, qsizetype count) {
            bytes.append(data, count);
            const qint64 received = bytes.size();
            // With size 2000 this shows "1500/2000". With size 0 it shows "1500/0".
            Report(&UpdateRunner::receivedChanged, QStringLiteral("%1/%2").arg(received).arg(size));
            if (size != 0)
                Report(&UpdateRunner::progressChanged,
                       int(std::min(received, size) * kFullPercent / size));
            return true;
        },
        options);
    // With limit+1 passed to Get, a body one byte too long can arrive, and this check turns it
    // down.
    return read && bytes.size() <= limit;
}

bool UpdateRunner::FetchSignature(const QString& url, QByteArray& signature) {
    HttpFetch::Options options;
    options.limit = kMaxSignatureBytes;
    options.cancel = &m_cancel;
    return HttpFetch::Get(
        url + kSignatureSuffix,
        [&signature](const char* data, qsizetype bytes) {
            signature.append(data, bytes);
            return true;
        },
        options);
}

QString UpdateRunner::InsideProgramDirectory(const QString& relative) const {
    const auto path = UpdateList::RelativePath(relative);
    if (!path)
        return {};
    // m_programDirectory ends with '/', so RelativePath's result can be appended directly.
    const QString full = m_programDirectory + *path;
    // A link in the last place would be written through, to wherever it points.
    if (QFileInfo(full).isSymLink())
        return {};
    // The deepest folder of the target that exists must lie in the program
    // directory once links are followed.
    QString folder = QFileInfo(full).absolutePath();
    // Climbs to the nearest existing folder. For "plugins/new/a.so" where plugins/new does not
    // exist yet, "plugins" is the folder checked.
    while (!QFileInfo::exists(folder))
        folder = QFileInfo(folder).absolutePath();
    // canonicalFilePath follows links, so a folder that links elsewhere resolves outside root and
    // the path is refused.
    const QString root = QFileInfo(m_programDirectory).canonicalFilePath();
    return IsInside(QFileInfo(folder).canonicalFilePath(), root) ? full : QString();
}

QString UpdateRunner::StoredPath(const UpdateList::Entry& entry) const {
    // The stored name is checked on its own first, so a ".." name cannot climb out of New/ into
    // the rest of the program directory.
    const auto name = UpdateList::RelativePath(entry.storedName);
    return name ? InsideProgramDirectory(kNewFolder + *name) : QString();
}

void UpdateRunner::Install(const UpdateList::Entry& entry) const {
    // Copy failures are not reported: the rest of the files still go in.
    const QString target = InsideProgramDirectory(entry.target);
    // With NoReplace an existing file is kept, while a missing one is still installed.
    if (target.isEmpty() || (entry.noReplace && QFileInfo::exists(target)) ||
        !QDir().mkpath(QFileInfo(target).absolutePath()))
        return;
    const QString source = StoredPath(entry);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return;
    // Written beside the target and renamed over it: a running program's file
    // is replaced, never written into, and a failed copy leaves the old file.
    const bool programFile = target == m_programToStart;
    // An existing file keeps its mode. A new file gets read-write for its owner and read-only for
    // everyone else.
    QFileDevice::Permissions permissions =
        QFileInfo::exists(target) ? QFile::permissions(target)
                                  : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (programFile)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return;
    while (!in.atEnd()) {
        // Copies in 64 KiB blocks. An empty block before atEnd is a read error, and cancelWriting
        // drops the temporary file so the target stays as it was.
        const QByteArray block = in.read(1 << 16);
        if (block.isEmpty() || out.write(block) != block.size()) {
            out.cancelWriting();
            return;
        }
    }
    // Set on the temporary file, so the mode arrives together with the rename in commit.
    out.setPermissions(permissions);
    out.commit();
}
