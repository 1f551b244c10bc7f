#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// The program's INI file: the whole file held as lines, read and written in
// the GB18030 code page with CR LF line ends, and written back in full when
// the object goes away after a change.
//
// Matching is deliberately loose, and files in the field rely on it: a
// section header is any line holding "[" and the section name (leading white
// space and a missing "]" are fine); a key line is the first line of its
// section whose key part contains the key name; lines holding "//" are
// comments, skipped wherever keys are looked for. All of this looks at the
// key part only, the text before a line's first "=": a value never decides
// what its line is, so any value survives a load and a save unchanged.
// A line whose text is still what was read from the file is written back as
// the bytes it was read from, and a value whose text is one that was read is
// written as the bytes it was read from, so bytes that are not GB18030 (a
// lone 0x80 or 0xFF, a lead byte without its trail) survive too, also in a
// key line written anew or a list entry moved to another key.
class CIniFile {
public:
    // The updater's files know no comments: every line of a section may be a key.
    enum class Comments { Skipped, AreKeys };

    explicit CIniFile(Comments comments = Comments::Skipped) : m_comments(comments) {}
    ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // Creates the file when missing (never truncates) and reads it; false when
    // it cannot be read, and then nothing is written back either.
    bool Open(const QString& path);
    bool IsLoaded() const { return m_bLoaded; }
    const QStringList& Lines() const { return m_lines; }

    bool ReadString(const QString& section, const QString& key, QString& value) const;
    bool ReadInt(const QString& section, const QString& key, int& value) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInt(const QString& section, const QString& key, int value);
    // Values of the section's key lines that contain the prefix, in file order, empty ones left
    // out.
    void ReadList(const QString& section, const QString& prefix, QStringList& list) const;
    // Writes list[n] as key prefix + n.
    void WriteList(const QString& section, const QString& prefix, const QStringList& list);

    // Writes the lines back now; false when the file could not be replaced.
    // The destructor then writes again only after a further change.
    bool Flush();

private:
    qsizetype FindSection(const QString& section, bool fromSecondCharacter) const;
    // The lines of the section under a header that keys are looked for in,
    // and where the section ends (the next header, or the end of the file).
    struct SectionLines {
        std::vector<qsizetype> keyLines;
        qsizetype end = 0;
    };
    SectionLines LinesOf(qsizetype header) const;
    qsizetype FindKey(qsizetype header, const QString& key) const;
    QByteArray Encode(qsizetype line) const;

    QStringList m_lines;
    // The bytes each line was read from; empty for lines added since.
    QList<QByteArray> m_rawLines;
    // The bytes of the values read that GB18030 cannot give back from their text.
    QHash<QString, QByteArray> m_rawValues;
    QString m_path;
    bool m_bLoaded = false;
    bool m_bChanged = false;
    Comments m_comments;
};
