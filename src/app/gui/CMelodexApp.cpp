#include "CMelodexApp.h"

#include "AppStartup.h"
#include "CMainDlg.h"
#include "CommandLine.h"
#include "CommandLineDownload.h"
#include "CommandLineSearch.h"
#include "KeyStore.h"
#include "ProcessExit.h"
#include "SettingsFile.h"
#include "TerminationSignals.h"

#include <QApplication>

#include <cstdio>

int CMelodexApp::RunSearch(int argc, char** argv, const CommandLine& commandLine,
                           const ProgramLocations& locations) {
    QCoreApplication app(argc, argv);
    SecretStore secrets;
    AppSettings settings;
    SettingsFile(locations.dataFile("DataSet.ini"), secrets).Load(settings);
    if (!commandLine.engine.isEmpty())
        settings.UseEngine(commandLine.engine);
    CommandLineSearch search(settings, stdout, stderr);
    return search.Run({commandLine.search, commandLine.searchType, commandLine.searchPages});
}

int CMelodexApp::Run(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = CommandLine::parse(arguments);
    if (commandLine.helpRequested) {
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        return 0;
    }
    if (commandLine.versionRequested) {
        std::puts("Melodex 4.3");
        return 0;
    }
    for (const QString& option : commandLine.unknownOptions)
        std::fprintf(stderr, "melodex: unknown option '%s' ignored\n", qPrintable(option));

    AppStartup startup(commandLine,
                       ProgramLocations::resolve(ProgramLocations::currentExecutable(),
                                                 commandLine.dataDir, MELODEX_SHARE_DIR));
    KeyStore keyStore;
    if (startup.run(keyStore) == AppStartup::Next::Exit)
        return 0;
    if (commandLine.searchRequested)
        return RunSearch(argc, argv, commandLine, startup.locations());
    if (commandLine.downloadRequested)
        return CommandLineDownload::Main(argc, argv, commandLine, startup.locations());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Melodex"));
    QApplication::setApplicationVersion(QStringLiteral("4.3"));
    QApplication::setDesktopFileName(QStringLiteral("melodex"));
    // A window hidden in the tray is not a closed one: only the shutdown
    // sequence ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    CMainDlg mainWindow(startup.locations(),
                        {SecretStore::Backend::KeyringFirst, commandLine.engine});
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &mainWindow,
                     &CMainDlg::ShutdownSequence);
    mainWindow.show();
    QApplication::exec();
    mainWindow.ShutdownSequence();
    EndProcess(0);
}
