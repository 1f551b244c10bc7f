/*
 * Runs the program from its command line. Help and version requests are answered and end the run,
 * and unknown options only earn a warning. After the startup checks, a search, a library import or
 * find, or a download each runs without the main window, under its own application object, and
 * returns its exit code. Only when none of these is asked for does the desktop application start,
 * showing the main window until its shutdown sequence ends the process.
 */
#include "CMelodexApp.h"

#include "AppStartup.h"
#include "CMainDlg.h"
#include "CommandLine.h"
#include "CommandLineDownload.h"
#include "CommandLineLibrary.h"
#include "CommandLineSearch.h"
#include "KeyStore.h"
#include "LocalPath.h"
#include "ProcessExit.h"
#include "SettingsFile.h"
#include "StandardMenus.h"
#include "TerminationSignals.h"
#include "Version.h"
#include "WebView.h"

#include <QApplication>

#include <cstdio>

int CMelodexApp::RunSearch(int argc, char** argv, const CommandLine& commandLine,
                           const ProgramLocations& locations) {
    // A core application is enough here: the search needs no widgets.
    QCoreApplication app(argc, argv);
    SecretStore secrets;
    AppSettings settings;
    // The settings come from DataSet.ini in the data directory, read through the secret store. An
    // engine named on the command line then replaces the stored one for this run only.
    SettingsFile(locations.dataFile("DataSet.ini"), secrets).load(settings);
    if (!commandLine.engine.isEmpty())
        settings.UseEngine(commandLine.engine);
    CommandLineSearch search(settings, stdout, stderr);
    return search.run({commandLine.search, commandLine.searchType, commandLine.searchPages});
}

int CMelodexApp::Run(int argc, char** argv) {
    QStringList arguments;
    // Paths given as arguments keep bytes that are not UTF-8 (LocalPath).
    for (int i = 0; i < argc; ++i)
        arguments << LocalPath::fromBytes(argv[i]);
    const CommandLine commandLine = CommandLine::parse(arguments);
    if (commandLine.helpRequested) {
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        return 0;
    }
    if (commandLine.versionRequested) {
        std::puts("Melodex " MELODEX_VERSION);
        return 0;
    }
    for (const QString& option : commandLine.unknownOptions)
        std::fprintf(stderr, "melodex: unknown option '%s' ignored\n", qPrintable(option));

    // Locations are resolved from the running executable, the data directory given on the command
    // line if any, and the built-in share directory.
    AppStartup startup(commandLine,
                       ProgramLocations::resolve(ProgramLocations::currentExecutable(),
                                                 commandLine.dataDir, MELODEX_SHARE_DIR));
    KeyStore keyStore;
    // Startup can settle the run by itself, for example with a check that needs nothing more; that
    // still counts as success.
    if (startup.run(keyStore) == AppStartup::Next::Exit)
        return 0;
    if (commandLine.searchRequested)
        return RunSearch(argc, argv, commandLine, startup.locations());
    if (commandLine.importRequested || commandLine.findRequested) {
        QCoreApplication app(argc, argv);
        CommandLineLibrary library(startup.libraryDatabasePath(), stdout, stderr);
        // When both import and find are asked for, the import runs and the find is dropped.
        return commandLine.importRequested ? library.Import(commandLine.importPaths)
                                           : library.Find(commandLine.find);
    }
    if (commandLine.downloadRequested)
        return CommandLineDownload::Main(argc, argv, commandLine, startup.locations());

    // The web engine is prepared before the QApplication exists; this call stays ahead of it.
    WebView::PrepareEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Melodex"));
    QApplication::setApplicationVersion(QStringLiteral(MELODEX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("melodex"));
    // A window hidden in the tray is not a closed one: only the shutdown
    // sequence ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    StandardMenus::Install(app);

    // Caught from before the window is built: a termination while it is built
    // waits in the event loop, and still ends the program through its shutdown.
    TerminationSignals termination;
    CMainDlg mainWindow(startup.locations(),
                        {SecretStore::Backend::KeyringFirst, commandLine.engine, {}});
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &mainWindow,
                     &CMainDlg::ShutdownSequence);
    mainWindow.show();
    QApplication::exec();
    // If the event loop returns with no shutdown yet run, this call runs it; the sequence runs
    // only once however many callers reach it.
    mainWindow.ShutdownSequence();
    EndProcess(0);
}
