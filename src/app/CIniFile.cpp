/*
 * Keeps an INI file as parallel lists of decoded text lines and the raw bytes each line was read
 * from, plus a table of raw value bytes that do not survive a GB18030 round trip. Open fills these
 * lists. The Read calls find a header with FindSection, then a key among the lines LinesOf yields,
 * and the Write calls edit text lines in place or add new ones with empty raw bytes. Flush, called
 * directly or from the destructor after a change, has Encode pick per line between the original
 * bytes, a freshly encoded key part joined to raw value bytes, or a fresh encoding. Writes and
 * Flush do nothing until Open has succeeded.
 */
#include "CIniFile.h"

#include "CodePage.h"

#include <QFile>
#include <QSaveFile>

namespace {

// What a line is depends on the text before its first "=" only: a value may
// hold "[", "//", "=" and key names.
QStringView KeyPart(const QString& line) {
    // Without an "=" the whole line is the key part, so a header such as "[Main]" is examined in
    // full.
    const qsizetype equals = line.indexOf('=');
    return equals < 0 ? QStringView(line) : QStringView(line).left(equals);
}

bool IsComment(const QString& line) {
    return KeyPart(line).contains(QLatin1String("//"));
}

bool IsSectionBoundary(const QString& line) {
    return KeyPart(line).contains('[');
}

bool HasKey(const QString& line, const QString& key) {
    return KeyPart(line).contains(key);
}

// The value of a key line: everything after its first "=", or the whole line.
QString ValueOf(const QString& line) {
    const qsizetype equals = line.indexOf('=');
    return equals < 0 ? line : line.mid(equals + 1);
}

// atoi: leading white space, an optional sign, then digits; anything else reads as 0.
int ToInt(const QString& text) {
    // Example: "  -12abc" trims to "-12abc", the scan stops at "a", and "-12" gives -12; "abc"
    // leaves an empty prefix and reads as 0. Only ASCII digits extend the prefix.
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == '-' || trimmed[end] == '+'))
        ++end;
    while (end < trimmed.size() && trimmed[end].isDigit() && trimmed[end].unicode() < 0x80)
        ++end;
    return trimmed.left(end).toInt();
}

} // namespace

CIniFile::~CIniFile() {
    // A failed Flush leaves m_bChanged set, so the destructor tries once more.
    if (m_bChanged)
        Flush();
}

bool CIniFile::Open(const QString& path) {
    m_path = path;
    m_lines.clear();
    m_rawLines.clear();
    m_rawValues.clear();
    m_bChanged = false;
    // NewOnly opens only when no file exists, so a file that appears meanwhile is not truncated.
    if (!QFile::exists(path))
        QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_bLoaded = false;
        return false;
    }
    QByteArray bytes = file.readAll();
    if (!bytes.isEmpty()) {
        // Dropping one final newline keeps split from adding an empty last line: "a=1\r\n" gives
        // the single line "a=1".
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        for (QByteArray& line : bytes.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            // Raw value bytes are kept only when re-encoding the decoded line differs from what
            // was read. They are keyed by the decoded value text, so equal texts share one entry
            // and the last line read wins.
            const QString text = CodePage::toUnicode(line);
            // "=" is no GB18030 trail byte: the first one of the bytes is the
            // first one of the text.
            if (const qsizetype equals = line.indexOf('=');
                equals >= 0 && CodePage::fromUnicode(text) != line)
                m_rawValues.insert(text.mid(text.indexOf('=') + 1), line.mid(equals + 1));
            m_lines << text;
            m_rawLines << line;
        }
    }
    m_bLoaded = true;
    return true;
}

bool CIniFile::Flush() {
    if (!m_bLoaded)
        return false;
    QSaveFile file(m_path);
    // In a folder the user may not write to, the file itself may still be writable.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        bytes += Encode(i) + "\r\n";
    file.write(bytes);
    const bool written = file.commit();
    // On success the destructor has nothing left to write; on failure the flag stays set.
    m_bChanged = !written;
    return written;
}

QByteArray CIniFile::Encode(qsizetype line) const {
    const QString& text = m_lines[line];
    const QByteArray& raw = m_rawLines[line];
    // Unchanged lines go out as their exact original bytes. A line replaced by WriteString keeps
    // its old raw bytes, fails this comparison and falls through.
    if (!raw.isEmpty() && CodePage::toUnicode(raw) == text)
        return raw;
    // A changed key line whose value text was read somewhere in the file gets that value's
    // original bytes after the newly encoded "key=", so an undecodable value moved to another key
    // keeps its bytes.
    const qsizetype equals = text.indexOf('=');
    if (equals >= 0)
        if (const auto value = m_rawValues.constFind(text.mid(equals + 1));
            value != m_rawValues.cend())
            return CodePage::fromUnicode(text.left(equals + 1)) + *value;
    return CodePage::fromUnicode(text);
}

qsizetype CIniFile::FindSection(const QString& section, bool fromSecondCharacter) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        QStringView stripped = KeyPart(m_lines[i]);
        // Leading white space is stripped so an indented header still counts.
        while (!stripped.isEmpty() && stripped.front().isSpace())
            stripped = stripped.mid(1);
        if (!stripped.contains('['))
            continue;
        // Readers pass true and skip the first non-space character: "[Main]" read for "Main"
        // searches "Main]". Writers pass false.
        const QStringView searched = fromSecondCharacter ? stripped.mid(1) : stripped;
        if (searched.contains(section))
            return i;
    }
    return -1;
}

CIniFile::SectionLines CIniFile::LinesOf(qsizetype header) const {
    SectionLines section;
    for (section.end = header + 1; section.end < m_lines.size(); ++section.end) {
        const QString& line = m_lines[section.end];
        // With Comments::Skipped, a commented-out header such as "//[Old]" neither ends the
        // section nor serves as a key, though end still moves past it.
        if (m_comments == Comments::Skipped && IsComment(line))
            continue;
        if (IsSectionBoundary(line))
            break;
        section.keyLines.push_back(section.end);
    }
    return section;
}

qsizetype CIniFile::FindKey(qsizetype header, const QString& key) const {
    // The first line whose key part contains the key wins, so the order of lines in the section
    // decides between overlapping names.
    for (const qsizetype line : LinesOf(header).keyLines)
        if (HasKey(m_lines[line], key))
            return line;
    return -1;
}

bool CIniFile::ReadString(const QString& section, const QString& key, QString& value) const {
    const qsizetype header = FindSection(section, true);
    if (header < 0)
        return false;
    const qsizetype line = FindKey(header, key);
    if (line < 0)
        return false;
    value = ValueOf(m_lines[line]);
    return true;
}

bool CIniFile::ReadInt(const QString& section, const QString& key, int& value) const {
    QString text;
    if (!ReadString(section, key, text))
        return false;
    value = ToInt(text);
    return true;
}

void CIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    if (!m_bLoaded)
        return;
    m_bChanged = true;
    const QString keyLine = key + '=' + value;
    const qsizetype header = FindSection(section, false);
    if (header < 0) {
        // A missing section is appended at the end of the file as a header plus the key line, both
        // with empty raw bytes so Encode encodes them afresh.
        m_lines << '[' + section + ']' << keyLine;
        m_rawLines << QByteArray() << QByteArray();
        return;
    }
    const qsizetype existing = FindKey(header, key);
    if (existing >= 0) {
        // The raw bytes of the replaced line stay; Encode sees that they no longer decode to this
        // text.
        m_lines[existing] = keyLine;
    } else {
        // Before the next header, or at the end of the file.
        const qsizetype end = LinesOf(header).end;
        // Inserting into both lists at the same index keeps text and raw bytes aligned line by
        // line.
        m_lines.insert(end, keyLine);
        m_rawLines.insert(end, QByteArray());
    }
}

void CIniFile::WriteInt(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void CIniFile::ReadList(const QString& section, const QString& prefix, QStringList& list) const {
    const qsizetype header = FindSection(section, true);
    if (header < 0)
        return;
    for (const qsizetype line : LinesOf(header).keyLines) {
        // Matching is by containment, so prefix "File" takes "File0", "File1" and any key part
        // holding "File"; values are appended to what the list already holds.
        if (!HasKey(m_lines[line], prefix))
            continue;
        const QString value = ValueOf(m_lines[line]);
        if (!value.isEmpty())
            list << value;
    }
}

void CIniFile::WriteList(const QString& section, const QString& prefix, const QStringList& list) {
    // Example: prefix "Path" with two entries writes "Path0" and "Path1", each through
    // WriteString's find-or-add.
    for (qsizetype n = 0; n < list.size(); ++n)
        WriteString(section, prefix + QString::number(n), list[n]);
}
