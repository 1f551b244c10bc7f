#include "DownloadNames.h"

namespace {

// A file name's byte limit on Linux file systems, less room for what is
// added to a download's name later: the temporary file's "<number>-" and
// ".mdx", or the "(n)" that keeps a finished file from replacing another.
constexpr qsizetype kMaxNameBytes = 255 - 16;

QString LastPart(const QString& url) {
    const qsizetype slash = std::max(url.lastIndexOf('/'), url.lastIndexOf('\\'));
    return slash < 0 ? QString() : url.mid(slash + 1);
}

QString Extension(const QString& text) {
    const qsizetype dot = text.lastIndexOf('.');
    return dot < 0 ? QString() : text.mid(dot);
}

bool IsRefused(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("\\/*<>?:|\"").contains(c);
}

// Cuts the stem so that stem + extension fits the limit in UTF-8, keeping
// characters whole.
QString FitToLimit(const QString& name) {
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    QString extension = Extension(name);
    if (extension.toUtf8().size() > kMaxNameBytes / 2)
        extension.clear();
    QString stem = name.left(name.size() - Extension(name).size());
    while (!stem.isEmpty() && (stem + extension).toUtf8().size() > kMaxNameBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + extension;
}

} // namespace

namespace DownloadNames {

QString BuildFileName(const QString& title, const QString& artist, const QString& album,
                      const QString& url, const NamingFlags& flags) {
    const QString lastPart = LastPart(url);
    if (flags.nByUrlName)
        return lastPart;
    QString name;
    if (flags.nByTitle)
        name += title;
    if (flags.nByArtist)
        name += artist;
    if (flags.nByAlbum)
        name += album;
    if (name.isEmpty())
        name = title;
    return name + Extension(lastPart);
}

QString SafeFileName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe)
        if (IsRefused(c))
            c = ' ';
    safe = FitToLimit(safe);
    // Leading blanks are legal but treacherous; a name of only dots or of
    // nothing names no file of its own.
    if (safe.trimmed().isEmpty() || safe.trimmed() == "." || safe.trimmed() == "..")
        safe = QStringLiteral("download") + safe.trimmed().remove('.');
    return safe;
}

QString NumberedName(const QString& path, int n) {
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype dot = path.lastIndexOf('.');
    const qsizetype cut = dot > slash ? dot : path.size();
    return path.left(cut) + '(' + QString::number(n) + ')' + path.mid(cut);
}

} // namespace DownloadNames
