/*
 * Copies and moves library files into folders and sends files to the user's trash, working on the
 * byte paths LocalPath gives. MoveTo and CopyTo build the target in TransferInto and pass it to
 * Transfer. Transfer renames when it can and otherwise copies through CopyBytes. MoveToTrash
 * reserves a name in the trash folders, writes the info file and then moves the file with
 * Transfer.
 */
#include "LibraryFiles.h"

#include "LocalPath.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LibraryFiles {

namespace {
bool Exists(const QByteArray& path) {
    struct stat info {};
    // lstat, so a symbolic link counts as existing even when its target is gone.
    return ::lstat(path.constData(), &info) == 0;
}

bool CopyAll(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        // 0 is the end of the file and means success; a read error means failure.
        if (got <= 0)
            return got == 0;
        if (::write(out, buffer, size_t(got)) != got)
            return false;
    }
}

// Copies the bytes to a new file beside target and renames it into place,
// so a failure never leaves half a file under the target's name. The
// temporary name is made unique by the system (O_EXCL), so no file of the
// user's is ever overwritten or removed by mistake.
bool CopyBytes(const QByteArray& source, const QByteArray& target) {
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    QByteArray partial = target + ".part-XXXXXX";
    // mkostemp replaces the six X with unique text and creates the file with mode 0600, hence the
    // fchmod.
    const int out = ::mkostemp(partial.data(), O_CLOEXEC);
    bool ok = out >= 0 && ::fchmod(out, 0644) == 0 && CopyAll(in, out);
    ::close(in);
    if (out < 0)
        return false;
    // The close result counts as well, since a write error may show only there.
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(partial.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(partial.constData());
    return ok;
}

Result Transfer(const QByteArray& source, const QByteArray& target, bool overwrite, bool move) {
    // The same path counts as done without touching the file.
    if (target == source)
        return Result::Done;
    if (!overwrite && Exists(target))
        return Result::Exists;
    if (move && ::rename(source.constData(), target.constData()) == 0)
        return Result::Done;
    // Only a move across file systems falls back to copy and unlink; any other rename error fails.
    if (move && errno != EXDEV)
        return Result::Failed;
    if (!CopyBytes(source, target))
        return Result::Failed;
    // A copied move whose source cannot be removed reports failure although the copy is in place.
    return !move || ::unlink(source.constData()) == 0 ? Result::Done : Result::Failed;
}

Result TransferInto(const QString& path, const QString& folder, bool overwrite, bool move) {
    QByteArray target = LocalPath::toBytes(folder);
    if (!target.endsWith('/'))
        target += '/';
    const QString name = LocalPath::fileName(path);
    // When fileName yields nothing, the whole path is appended instead.
    target += LocalPath::toBytes(name.isEmpty() ? path : name);
    return Transfer(LocalPath::toBytes(path), target, overwrite, move);
}
} // namespace

Result MoveTo(const QString& path, const QString& folder, bool overwrite) {
    return TransferInto(path, folder, overwrite, true);
}

Result CopyTo(const QString& path, const QString& folder, bool overwrite) {
    return TransferInto(path, folder, overwrite, false);
}

bool MoveToTrash(const QString& path) {
    // The trash lives under the generic data location, with files and info folders beside each
    // other.
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    if (!QDir().mkpath(trash + "/files") || !QDir().mkpath(trash + "/info"))
        return false;
    const QString name = LocalPath::fileName(path);
    QString unique = name;
    // With song.mp3 taken, the names tried are song.mp3.2, then song.mp3.3, until neither the file
    // nor its .trashinfo name exists.
    for (int n = 2; Exists(LocalPath::toBytes(trash + "/files/" + unique)) ||
                    Exists(LocalPath::toBytes(trash + "/info/" + unique + ".trashinfo"));
         ++n)
        unique = name + '.' + QString::number(n);
    // left(19) keeps yyyy-MM-ddThh:mm:ss and drops any time zone suffix; the path is
    // percent-encoded with '/' kept.
    const QByteArray info =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(LocalPath::toBytes(path), "/") +
        "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toLatin1() +
        "\n";
    const QByteArray infoPath = LocalPath::toBytes(trash + "/info/" + unique + ".trashinfo");
    // O_EXCL makes the call fail instead of overwriting when the name was taken after the check.
    const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
    ::close(fd);
    // The move never overwrites; on any failure the info file is removed so no entry describes a
    // file that is not there.
    if (written &&
        Transfer(LocalPath::toBytes(path), LocalPath::toBytes(trash + "/files/" + unique), false,
                 true) == Result::Done)
        return true;
    ::unlink(infoPath.constData());
    return false;
}

} // namespace LibraryFiles
