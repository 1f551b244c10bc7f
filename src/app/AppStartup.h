#pragma once

#include "CommandLine.h"
#include "ProgramLocations.h"

#include <QString>

class KeyStore;

// Everything a start does before a window may exist: find the program's
// files, put the working library database in place, and serve the
// registration and server-start switches, which end the program without a
// window. Needs no display.
class AppStartup {
public:
    enum class Next { ShowMainWindow, Exit };

    AppStartup(const CommandLine& commandLine, ProgramLocations locations);

    // Runs the steps; Exit means the program ends with status 0.
    Next run(KeyStore& keyStore);

    const ProgramLocations& locations() const { return m_locations; }
    QString libraryDatabasePath() const;

    // Copies the template to the working database unless one is already there.
    static bool installWorkingDatabase(const QString& templatePath, const QString& workingPath);

private:
    CommandLine m_commandLine;
    ProgramLocations m_locations;
};
