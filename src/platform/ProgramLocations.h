#pragma once

#include <QString>

// Where the program's files are. The program directory holds what was
// installed with the program (the template database, the help page); the data
// directory holds what the program writes (settings, library, download list).
// They are the same folder for a build tree or a portable copy, whose program
// directory is writable; an install under /usr keeps its data in the user's
// XDG data directory instead; --data-dir overrides both.
class ProgramLocations {
public:
    // executablePath: the running program file. dataDirOverride: empty, or the
    // folder given with --data-dir. shareDir: where installed read-only files live.
    static ProgramLocations resolve(const QString& executablePath, const QString& dataDirOverride,
                                    const QString& shareDir);

    // The running program file, from the kernel rather than argv[0], which may
    // be a bare name found through PATH.
    static QString currentExecutable();

    // Both directories end with '/'.
    const QString& programDirectory() const { return m_programDir; }
    const QString& dataDirectory() const { return m_dataDir; }

    // A file shipped with the program: from the program directory when it is
    // there, else from the installed share directory.
    QString programFile(const QString& name) const;
    QString dataFile(const QString& name) const { return m_dataDir + name; }

    // Makes sure the data directory exists; false when it cannot be made.
    bool ensureDataDirectory() const;

private:
    QString m_programDir;
    QString m_dataDir;
    QString m_shareDir;
};
