/*
 * Parses an update list decoded from the program's code page. The header's last three characters
 * hold the list version. After the header, each file takes five lines: URL, stored name, target,
 * size and a replace flag. RelativePath screens paths, and SignedHeader re-encodes an entry's
 * header, URL and target as lines ending in newlines.
 */
#include "UpdateList.h"

#include "CodePage.h"

namespace {

const QString kHeader = QStringLiteral("UpdateFile");
const QString kNoReplace = QStringLiteral("NoReplace");
constexpr int kLinesPerFile = 5;
constexpr qsizetype kVersionDigits = 3;

enum EntryLine { Url = 1, StoredName, Target, Size, Replace };

} // namespace

QStringList UpdateList::Lines(const QByteArray& bytes) {
    const QString text = CodePage::toUnicode(bytes);
    QStringList lines;
    for (QString line : text.split('\n')) {
        line.remove('\r');
        // Reading stops at the first empty line, and anything after it is ignored.
        if (line.isEmpty())
            break;
        lines << line;
    }
    return lines;
}

int UpdateList::LeadingInt(const QString& text) {
    bool ok = false;
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == '-' || trimmed[end] == '+'))
        ++end;
    while (end < trimmed.size() && trimmed[end] >= u'0' && trimmed[end] <= u'9')
        ++end;
    // Only a sign and leading digits count: "12abc" gives 12, while "abc", a lone sign or an int
    // overflow give 0.
    const int value = trimmed.left(end).toInt(&ok);
    return ok ? value : 0;
}

std::optional<QString> UpdateList::RelativePath(const QString& path) {
    QString relative = path;
    relative.replace('\\', '/');
    if (relative.isEmpty() || relative.startsWith('/') || relative.endsWith('/'))
        return std::nullopt;
    // Any ".." part rejects the path; backslashes have already been turned into slashes by this
    // point.
    for (const QString& part : relative.split('/'))
        if (part == QLatin1String(".."))
            return std::nullopt;
    return relative;
}

std::optional<UpdateList> UpdateList::Parse(const QByteArray& bytes) {
    const QStringList lines = Lines(bytes);
    if (lines.isEmpty() || !lines.first().startsWith(kHeader))
        return std::nullopt;
    UpdateList list;
    list.header = lines.first();
    // For example, a header of "UpdateFile105" gives version 105.
    list.version = LeadingInt(lines.first().right(kVersionDigits));
    // Whole files after the header only: a file cut short has no target.
    const qsizetype files = (lines.size() - 1) / kLinesPerFile;
    // With 13 lines, (13 - 1) / 5 gives 2 files, and the last two lines are dropped.
    for (qsizetype k = 0; k < files; ++k) {
        const qsizetype base = k * kLinesPerFile;
        list.entries.append({lines[base + Url], lines[base + StoredName], lines[base + Target],
                             LeadingInt(lines[base + Size]), lines[base + Replace] == kNoReplace});
    }
    return list;
}

QByteArray UpdateList::SignedHeader(const Entry& entry) const {
    QByteArray bytes;
    for (const QString& line : {header, entry.url, entry.target})
        bytes += CodePage::fromUnicode(line) + '\n';
    return bytes;
}
