#include "AppStartup.h"

#include "AppIdRegistration.h"
#include "KeyStore.h"

#include <QFile>

#include <csignal>

namespace {
constexpr auto kTemplateDatabase = "FileInfo1.fif";
constexpr auto kWorkingDatabase = "FileInfo.fif";
} // namespace

AppStartup::AppStartup(const CommandLine& commandLine, ProgramLocations locations)
    : m_commandLine(commandLine), m_locations(std::move(locations)) {}

QString AppStartup::libraryDatabasePath() const {
    return m_locations.dataFile(kWorkingDatabase);
}

bool AppStartup::installWorkingDatabase(const QString& templatePath, const QString& workingPath) {
    if (QFile::exists(workingPath))
        return true;
    return QFile::copy(templatePath, workingPath) &&
           QFile::setPermissions(workingPath, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther);
}

AppStartup::Next AppStartup::run(KeyStore& keyStore) {
    // A peer that closes a connection must fail the write, not kill the program.
    std::signal(SIGPIPE, SIG_IGN);

    // A missing template only leaves the library without a database.
    if (m_locations.ensureDataDirectory())
        installWorkingDatabase(m_locations.programFile(kTemplateDatabase), libraryDatabasePath());

    // Registration results are not reported: the program ends as after success.
    switch (m_commandLine.registration) {
    case CommandLine::Registration::Unregister:
        AppIdRegistration::Unregister(keyStore);
        return Next::Exit;
    case CommandLine::Registration::Register:
        AppIdRegistration::Register(keyStore);
        return Next::Exit;
    case CommandLine::Registration::None:
        break;
    }
    // A server start serves nothing, so it ends at once instead of idling unseen.
    if (m_commandLine.serverStart)
        return Next::Exit;
    return Next::ShowMainWindow;
}
