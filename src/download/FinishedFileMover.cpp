/*
 * Moves a finished download into place under a name that no existing file holds. Move first tries
 * RenameToFreeName straight from the temporary file. When that rename crosses file systems
 * (EXDEV), Move copies the file into a hidden file in the target's folder with CopyToHiddenFile,
 * then gives that file a free name the same way. Every attempt goes through RenameNoReplace, and
 * errno carries the reason for each failure from one step to the next and into the message.
 */
#include "FinishedFileMover.h"

#include "DownloadNames.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More numbered names than this means something else is wrong.
constexpr int kMaxNumberedNames = 9999;

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// rename that refuses to replace; where the file system cannot do that in
// one step, a hard link and an unlink do the same.
int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
    // With RENAME_NOREPLACE an existing target makes the call fail with EEXIST instead of being
    // replaced.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean the flag itself is unsupported here; any other error, EEXIST
    // included, is the real answer.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // link also fails with EEXIST when the name is taken, so the fallback keeps the no-replace
    // rule.
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    ::unlink(from.constData());
    return 0;
}

} // namespace

bool FinishedFileMover::RenameToFreeName(const QString& source, const QString& finalPath,
                                         QString& used) {
    // n 0 tries finalPath itself, then the numbered names 1 to 9999 in order.
    for (int n = 0; n <= kMaxNumberedNames; ++n) {
        const QString candidate = n == 0 ? finalPath : DownloadNames::NumberedName(finalPath, n);
        if (RenameNoReplace(Native(source), Native(candidate)) == 0) {
            used = candidate;
            return true;
        }
        // Only a taken name moves on to the next number; any other error ends the search with that
        // errno.
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool FinishedFileMover::CopyToHiddenFile(const QString& source, const QString& hidden) {
    const int in = ::open(Native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out =
        ::open(Native(hidden).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    struct stat info = {};
    ok = ok && ::fstat(in, &info) == 0;
    off_t offset = 0;
    // A short sendfile continues from the advanced offset; a return of 0 before st_size ends the
    // copy as a failure.
    while (ok && offset < info.st_size) {
        const ssize_t n = ::sendfile(out, in, &offset, info.st_size - offset);
        ok = n > 0 || (n < 0 && errno == EINTR);
    }
    // The data reaches the disk before the caller renames, so the final name never appears over
    // data still in cache.
    ok = ok && ::fsync(out) == 0;
    // Saved because close and unlink may overwrite errno, which the caller reports.
    const int saved = errno;
    if (out >= 0)
        ::close(out);
    ::close(in);
    if (!ok)
        ::unlink(Native(hidden).constData());
    errno = saved;
    return ok;
}

FinishedFileMover::Result FinishedFileMover::Move(const QString& temporaryPath,
                                                  const QString& finalPath) {
    Result result;
    if (RenameToFreeName(temporaryPath, finalPath, result.path)) {
        result.ok = true;
        return result;
    }
    if (errno == EXDEV) {
        const QFileInfo target(finalPath);
        // For /music/song.mp3 this gives /music/.song.mp3.part, beside the target so the later
        // rename stays on one file system.
        const QString hidden = target.absolutePath() + "/." + target.fileName() + ".part";
        if (CopyToHiddenFile(temporaryPath, hidden)) {
            if (RenameToFreeName(hidden, finalPath, result.path)) {
                ::unlink(Native(temporaryPath).constData());
                result.ok = true;
                return result;
            }
            // Keeps the rename's errno for the message after the hidden copy is removed.
            const int saved = errno;
            ::unlink(Native(hidden).constData());
            errno = saved;
        }
    }
    // On failure path is set to the wanted final name, not a numbered one.
    result.error = QString::fromLocal8Bit(std::strerror(errno));
    result.path = finalPath;
    return result;
}
