/*
 * Copies or moves a list of files into one folder on a worker thread that Start launches. Run sums
 * the sizes for the progress total, then gives each source to TransferOne. A name clash is
 * resolved by emitting conflict and waiting in Ask for Answer or Cancel. A move tries a rename
 * first and copies across file systems; a copy is written to a hidden file, synced, then renamed
 * into place, and a move deletes its source only after that. The mutex guards the cancel flag and
 * the answers; the progress counters belong to the worker.
 */
#include "FileTransfer.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One mebibyte: the read buffer for each copy, and the most bytes read between two checks for
// cancel.
constexpr qint64 kBlockSize = 1 << 20;
// Progress is reported at most this often, and at the end of every file.
constexpr qint64 kReportIntervalMs = 50;

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

QString SystemError(const char* what, int error) {
    return QString::fromUtf8(what) + QStringLiteral("：") + QString::fromLocal8Bit(strerror(error));
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now, reporting what close says (a late write error shows here).
    int release() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Renames without ever replacing the target: EEXIST when its name is taken.
// File systems without the flag get a hard link and an unlink, and those
// without hard links a check before the rename, the best they allow.
int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
    // EINVAL or ENOSYS mean the file system or kernel lacks the flag. Any other error, EEXIST
    // included, is final.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // link fails with EEXIST when the name is taken, so this pair never replaces a file that
    // exists at the time of the link.
    if (::link(from.constData(), to.constData()) == 0)
        return ::unlink(from.constData()) == 0 ? 0 : errno;
    if (errno == EEXIST)
        return EEXIST;
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

int RenameInto(const QByteArray& from, const QByteArray& to, bool replace) {
    if (replace)
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    return RenameNoReplace(from, to);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// The folder always ends in '/' so names can be appended to it. The registered metatypes let the
// signals carry results across threads.
FileTransfer::FileTransfer(Kind kind, QStringList sources, QString folder, QObject* parent)
    : QObject(parent), m_kind(kind), m_sources(std::move(sources)),
      m_folder(folder.endsWith('/') ? folder : folder + '/') {
    qRegisterMetaType<FileTransfer::Result>();
    qRegisterMetaType<QList<FileTransfer::Result>>();
}

// Cancel wakes a worker waiting in Ask and stops CopyBytes at its next block, so join waits only
// for that to finish.
FileTransfer::~FileTransfer() {
    Cancel();
    if (m_worker.joinable())
        m_worker.join();
}

// Runs at most once: the thread stays joinable until destruction, even after it has finished.
void FileTransfer::Start() {
    if (!m_worker.joinable())
        m_worker = std::thread(&FileTransfer::Run, this);
}

void FileTransfer::Cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_wake.notify_all();
}

// A forAll answer sticks, and Ask returns it for every later conflict without emitting.
void FileTransfer::Answer(Choice choice, bool forAll) {
    std::lock_guard lock(m_mutex);
    m_answer = choice;
    if (forAll)
        m_answerForAll = choice;
    m_wake.notify_all();
}

bool FileTransfer::IsCancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

// Example: /d/song.mp3 gives /d/song(1).mp3, or /d/song(2).mp3 if that name is taken. A name with
// only a leading dot, such as .cfg, has no extension and gives .cfg(1). lstat counts a dangling
// symlink as taken.
QString FileTransfer::FreeName(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf('.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = info.path() + '/' + stem + QString("(%1)").arg(n) + extension;
        struct stat st;
        if (::lstat(Native(candidate).constData(), &st) != 0)
            return candidate;
    }
}

// Sources that are missing or not regular files add nothing to the total. After a cancel, every
// remaining source still gets a Cancelled result. The forced report after each file sends the
// total reached so far.
void FileTransfer::Run() {
    for (const QString& source : m_sources) {
        struct stat st;
        if (::stat(Native(source).constData(), &st) == 0 && S_ISREG(st.st_mode))
            m_total += st.st_size;
    }
    QList<Result> results;
    for (const QString& source : m_sources) {
        m_current = source;
        results << (IsCancelled() ? Result{source, {}, Outcome::Cancelled, {}}
                                  : TransferOne(source));
        AddProgress(0, true);
    }
    emit finished(results);
}

// Loops until a placement ends. A kept-both name is retried under a free name, and a name taken
// between the check and the placement brings the question back.
FileTransfer::Result FileTransfer::TransferOne(const QString& source) {
    Result result{source, {}, Outcome::Failed, {}};
    struct stat from;
    if (::stat(Native(source).constData(), &from) != 0) {
        result.error = SystemError("无法读取源文件", errno);
        return result;
    }
    if (!S_ISREG(from.st_mode)) {
        result.error = QStringLiteral("不是文件");
        return result;
    }
    QString target = m_folder + QFileInfo(source).fileName();
    Placement placement = Placement::NoReplace;
    for (;;) {
        struct stat existing;
        // Once Replace is chosen the existence check is skipped, so the next pass goes straight to
        // Place.
        if (::lstat(Native(target).constData(), &existing) == 0 &&
            placement == Placement::NoReplace) {
            if (SameFile(from, existing) && m_kind == Kind::Move) {
                // Moving a file into its own folder leaves it where it is.
                AddProgress(from.st_size, false);
                return {source, target, Outcome::Done, {}};
            }
            // A source that is the target itself is never asked about. Copying a.txt into its own
            // folder yields a(1).txt.
            const std::optional<Choice> choice =
                SameFile(from, existing) ? Choice::KeepBoth : Ask(source, target);
            if (!choice)
                return {source, {}, Outcome::Cancelled, {}};
            if (*choice == Choice::Skip) {
                AddProgress(from.st_size, false);
                return {source, {}, Outcome::Skipped, {}};
            }
            if (*choice == Choice::KeepBoth) {
                target = FreeName(target);
                continue;
            }
            // A folder is never replaced, even when the user chose Replace.
            if (S_ISDIR(existing.st_mode)) {
                result.error = QStringLiteral("同名的文件夹不能被替换");
                return result;
            }
            placement = Placement::Replace;
        }
        const Placed placed = Place(source, target, placement, result.error);
        switch (placed) {
        case Placed::Done:
            return {source, target, Outcome::Done, {}};
        case Placed::Cancelled:
            return {source, {}, Outcome::Cancelled, {}};
        case Placed::Failed:
            return result;
        case Placed::NameTaken:
            // A file took the name after we looked: ask again.
            placement = Placement::NoReplace;
            break;
        }
    }
}

// m_answer is cleared first so an older answer is not taken for this conflict. The lock is
// released for the emit, so a directly connected slot can call Answer. Cancel ends the wait with
// nullopt.
std::optional<FileTransfer::Choice> FileTransfer::Ask(const QString& source,
                                                      const QString& target) {
    std::unique_lock lock(m_mutex);
    if (m_answerForAll)
        return m_answerForAll;
    m_answer.reset();
    lock.unlock();
    emit conflict(source, target);
    lock.lock();
    m_wake.wait(lock, [this] { return m_cancelled || m_answer.has_value(); });
    if (m_cancelled)
        return std::nullopt;
    return m_answer;
}

// A move first tries a plain rename. Only EXDEV, a different file system, falls through to copy
// and delete. A renamed file adds its whole size to the progress at once.
FileTransfer::Placed FileTransfer::Place(const QString& source, const QString& target,
                                         Placement placement, QString& error) {
    if (m_kind == Kind::Move) {
        const int renamed =
            RenameInto(Native(source), Native(target), placement == Placement::Replace);
        if (renamed == 0) {
            AddProgress(QFileInfo(target).size(), false);
            return Placed::Done;
        }
        if (renamed == EEXIST)
            return Placed::NameTaken;
        if (renamed != EXDEV) {
            error = SystemError("无法移动", renamed);
            return Placed::Failed;
        }
    }
    const Placed copied = CopyInto(source, target, placement, error);
    if (copied != Placed::Done || m_kind == Kind::Copy)
        return copied;
    // The copy is complete and on disk: only now may the source go.
    if (::unlink(Native(source).constData()) != 0) {
        error = SystemError("已复制，但无法删除源文件", errno);
        return Placed::Failed;
    }
    return Placed::Done;
}

// After the temporary file exists, every failure goes through abandon. It removes the file and
// rolls progress back to where this file began, so the next attempt counts from the right base.
FileTransfer::Placed FileTransfer::CopyInto(const QString& source, const QString& target,
                                            Placement placement, QString& error) {
    Descriptor from(::open(Native(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (from.get() < 0 || ::fstat(from.get(), &st) != 0) {
        error = SystemError("无法读取源文件", errno);
        return Placed::Failed;
    }
    // Written under a hidden name beside the target, so a half copy never
    // carries the target's name.
    QByteArray partName =
        Native(QFileInfo(target).path() + "/." + QFileInfo(target).fileName() + ".XXXXXX");
    // mkostemp fills in the X characters and creates the file exclusively, so two transfers never
    // share a temporary name.
    Descriptor to(::mkostemp(partName.data(), O_CLOEXEC));
    if (to.get() < 0) {
        error = SystemError("无法写入目标文件夹", errno);
        return Placed::Failed;
    }
    const qint64 doneBefore = m_done;
    const auto abandon = [&](Placed how) {
        ::unlink(partName.constData());
        m_done = doneBefore;
        return how;
    };
    if (!CopyBytes(from.get(), to.get(), error))
        return abandon(IsCancelled() ? Placed::Cancelled : Placed::Failed);
    // Access and modification times and the permission bits are carried over before the sync.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(to.get(), times);
    ::fchmod(to.get(), st.st_mode & 07777);
    // Both fsync and the explicit close can report late write errors, so the data is on disk
    // before the rename makes it visible.
    if (::fsync(to.get()) != 0 || to.release() != 0) {
        error = SystemError("无法写入目标文件", errno);
        return abandon(Placed::Failed);
    }
    // EEXIST becomes NameTaken, which sends TransferOne back to ask again.
    const int renamed = RenameInto(partName, Native(target), placement == Placement::Replace);
    if (renamed == EEXIST)
        return abandon(Placed::NameTaken);
    if (renamed != 0) {
        error = SystemError("无法写入目标文件", renamed);
        return abandon(Placed::Failed);
    }
    // The new name is on disk before a move deletes the source.
    Descriptor folder(
        ::open(Native(QFileInfo(target).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return Placed::Done;
}

// Cancel is checked once per block. A short write continues until the whole block is out, and
// EINTR retries the same read or write.
bool FileTransfer::CopyBytes(int from, int to, QString& error) {
    std::vector<char> block(kBlockSize);
    for (;;) {
        if (IsCancelled())
            return false;
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = SystemError("无法读取源文件", errno);
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, block.data() + written, got - written);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                error = SystemError("无法写入目标文件", errno);
                return false;
            }
            written += put;
        }
        AddProgress(got, false);
    }
}

// Unforced reports come at most once per 50 ms. A forced report at the end of a file is dropped
// when nothing changed since the last report. Example: after a report at 0 ms, a block at 30 ms is
// only counted, and it shows in a later report.
void FileTransfer::AddProgress(qint64 bytes, bool force) {
    m_done += bytes;
    if (!force && m_sinceReport.isValid() && m_sinceReport.elapsed() < kReportIntervalMs)
        return;
    if (force && m_done == m_lastReport)
        return;
    m_sinceReport.start();
    m_lastReport = m_done;
    emit progress(m_done, m_total, m_current);
}
