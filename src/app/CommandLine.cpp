/*
 * Turns the process arguments into a CommandLine in passes over the same list. A raw pass finds
 * Windows-style registration and server-start switches. A QCommandLineParser set up by
 * describeOptions then reads the named options. For --download, a hand scan of the raw arguments
 * groups addresses and their mirrors into jobs. Option objects live in function-local statics that
 * are built once and shared by parse and helpText, which set up the same parser. Parse errors are
 * tolerated except in download mode, where they stop the run.
 */
#include "CommandLine.h"

#include <QCommandLineParser>

namespace {

// Declared ahead because takesValue uses it before its definition below.
bool isOneOf(QStringView name, std::initializer_list<QStringView> names);

const QCommandLineOption& dataDirOption() {
    // Built on first use and then reused, so every caller sees the same option objects.
    static const QCommandLineOption option(
        QStringLiteral("data-dir"),
        QStringLiteral("Keep settings, library and download list in DIR."), QStringLiteral("DIR"));
    return option;
}

const QCommandLineOption& engineOption() {
    static const QCommandLineOption option(
        QStringLiteral("engine"),
        QStringLiteral("Use the music engine at URL for this run, such as the demo engine."),
        QStringLiteral("URL"));
    return option;
}

const QList<QCommandLineOption>& searchOptions() {
    static const QList<QCommandLineOption> options = {
        {QStringLiteral("search"),
         QStringLiteral(
             "Search the engine for KEYWORD without a window; print one tab-separated "
             "line per result (title, artist, album, size, type, speed level, address)."),
         QStringLiteral("KEYWORD")},
        {QStringLiteral("type"),
         QStringLiteral("With --search: mp3, rm, wma, lyrics or all (default mp3)."),
         QStringLiteral("TYPE")},
        {QStringLiteral("pages"),
         QStringLiteral("With --search: result pages to read, 1 to 10 "
                        "(default: the pages-per-search setting)."),
         QStringLiteral("N")},
    };
    return options;
}

const QList<QCommandLineOption>& libraryOptions() {
    static const QList<QCommandLineOption> options = {
        {QStringLiteral("import"),
         QStringLiteral("Import music files, and the MP3 files of folders with their subfolders, "
                        "into the library; one line per file imported or skipped. Further paths "
                        "may follow."),
         QStringLiteral("PATH")},
        {QStringLiteral("find"),
         QStringLiteral("Search the library for KEYWORD; print one tab-separated line per file "
                        "(title, artist, album, year, genre, duration, bit rate, size, path)."),
         QStringLiteral("KEYWORD")},
    };
    return options;
}

const QList<QCommandLineOption>& downloadOptions() {
    static const QList<QCommandLineOption> options = {
        {QStringLiteral("download"),
         QStringLiteral("Download the addresses given after it without a window, and finish "
                        "the unfinished downloads of the data directory.")},
        {QStringLiteral("mirrors"),
         QStringLiteral("With --download: the addresses after it serve the same file as the "
                        "address before it; they race for the job.")},
        {QStringLiteral("save-dir"),
         QStringLiteral("With --download: save into DIR (default: the save folder setting)."),
         QStringLiteral("DIR")},
        {QStringLiteral("jobs"),
         QStringLiteral("With --download: downloads running at once, 1 to 10 (default: the "
                        "setting)."),
         QStringLiteral("N")},
        {QStringLiteral("proxy"),
         QStringLiteral("With --download: socks4|socks4a|socks5|http://[user:pass@]host:port."),
         QStringLiteral("PROXY")},
    };
    return options;
}

// Options whose value is the next argument, as the download scan skips them.
bool takesValue(const QString& option) {
    // An option that takes a value and is left off this list would have its value read as a
    // download address by the scan.
    return isOneOf(option, {u"--data-dir", u"--engine", u"--search", u"--type", u"--pages",
                            u"--find", u"--import", u"--save-dir", u"--jobs", u"--proxy"});
}

void describeOptions(QCommandLineParser& parser) {
    // "-RegServer" is one word, as on the system these switches come from.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Melodex: search, download, audition and catalogue music."));
    parser.addOption(dataDirOption());
    parser.addOption(engineOption());
    parser.addOptions(searchOptions());
    parser.addOptions(libraryOptions());
    parser.addOptions(downloadOptions());
    // Positional arguments are also added to the --import paths.
    parser.addPositionalArgument(QStringLiteral("URL"),
                                 QStringLiteral("With --download: an address to download."),
                                 QStringLiteral("[URL ...]"));
    parser.addHelpOption();
    parser.addVersionOption();
}

bool isOneOf(QStringView name, std::initializer_list<QStringView> names) {
    // Case-insensitive, so "-embedding" and "-EMBEDDING" count like "-Embedding".
    for (const QStringView candidate : names)
        if (name.compare(candidate, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isServerStartSwitch(const QString& argument) {
    // A bare "-" or "/" is not a switch. The whole rest must match, so "--Embedding" leaves
    // "-Embedding" and is refused.
    if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/'))
        return false;
    return isOneOf(QStringView(argument).mid(1), {u"Embedding", u"Automation"});
}

} // namespace

CommandLine::Registration CommandLine::findRegistrationSwitch(const QString& commandLine) {
    // Each '-' or '/' may start a switch, and the rest must equal the name exactly, so only a
    // switch that ends the text matches. Example: "x -RegServer" matches at index 2, while
    // "-RegServer x" leaves "RegServer x" and gives None.
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] != '-' && commandLine[i] != '/')
            continue;
        const QStringView rest = QStringView(commandLine).mid(i + 1);
        if (rest.compare(u"UnregServer", Qt::CaseInsensitive) == 0)
            return Registration::Unregister;
        if (rest.compare(u"RegServer", Qt::CaseInsensitive) == 0)
            return Registration::Register;
    }
    return Registration::None;
}

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine result;
    // The program path is left out of the scan: on this system it is full of
    // '/' separators, and a folder named like a switch must not register anything.
    const QStringList afterProgram = arguments.mid(1);
    // Because the arguments are joined with spaces, the switch must end the last argument;
    // "/RegServer" followed by another argument does not count.
    result.registration = findRegistrationSwitch(afterProgram.join(' '));
    // Unlike registration, any argument may be the server-start switch.
    for (const QString& argument : afterProgram)
        result.serverStart = result.serverStart || isServerStartSwitch(argument);

    QCommandLineParser parser;
    describeOptions(parser);
    // Unknown switches (the Windows-style ones above among them) are not
    // errors: the program starts as it would without them.
    const bool parsed = parser.parse(arguments);
    // Values are read even when parsing failed; an option that was not given yields an empty
    // string.
    result.dataDir = parser.value(dataDirOption());
    result.engine = parser.value(engineOption());
    result.searchRequested = parser.isSet(QStringLiteral("search"));
    result.search = parser.value(QStringLiteral("search"));
    result.searchType = parser.value(QStringLiteral("type"));
    result.searchPages = parser.value(QStringLiteral("pages"));
    result.importRequested = parser.isSet(QStringLiteral("import"));
    // Positional arguments join the --import values, so "--import a b c" imports all three.
    if (result.importRequested)
        result.importPaths = parser.values(QStringLiteral("import")) + parser.positionalArguments();
    result.findRequested = parser.isSet(QStringLiteral("find"));
    result.find = parser.value(QStringLiteral("find"));
    result.downloadRequested = parser.isSet(QStringLiteral("download"));
    result.saveDir = parser.value(QStringLiteral("save-dir"));
    result.downloadJobsLimit = parser.value(QStringLiteral("jobs"));
    result.proxy = parser.value(QStringLiteral("proxy"));
    // The job scan runs first, so a problem it finds takes precedence over the parser's error text
    // below.
    if (result.downloadRequested)
        result.parseDownloadJobs(afterProgram);
    // Without a window nobody sees a mistyped option ignored: the run stops.
    if (result.downloadRequested && !parsed && result.downloadProblem.isEmpty())
        result.downloadProblem = parser.errorText();
    result.helpRequested = parser.isSet(QStringLiteral("help"));
    result.versionRequested = parser.isSet(QStringLiteral("version"));
    // Windows-style switches already handled above are not reported as unknown.
    for (const QString& name : parser.unknownOptionNames())
        if (!isOneOf(name, {u"Embedding", u"Automation", u"RegServer", u"UnregServer"}))
            result.unknownOptions << name;
    return result;
}

void CommandLine::parseDownloadJobs(const QStringList& afterProgram) {
    bool mirrors = false;
    for (qsizetype i = 0; i < afterProgram.size(); ++i) {
        const QString& argument = afterProgram[i];
        if (argument == "--mirrors") {
            mirrors = true;
            // An option right after --mirrors, or the end of the list, leaves it without
            // addresses.
            if (i + 1 == afterProgram.size() || afterProgram[i + 1].startsWith('-'))
                downloadProblem = QStringLiteral("--mirrors needs an address after it");
        } else if (argument.startsWith('-')) {
            // Any other option ends a mirrors run. The "=" test lets "--jobs=3" carry its value
            // inside the same argument, so nothing is skipped.
            mirrors = false;
            if (!argument.contains('=') && takesValue(argument))
                ++i;
        } else if (mirrors && downloadJobs.isEmpty()) {
            // "--mirrors" before any address has no job to join.
            downloadProblem = QStringLiteral("--mirrors needs an address before it");
        } else if (mirrors) {
            downloadJobs.last() << argument;
        } else {
            // An argument not starting with '-' and outside a mirrors run opens a new job wherever
            // it stands.
            downloadJobs << QStringList{argument};
        }
    }
}

QString CommandLine::helpText() {
    QCommandLineParser parser;
    describeOptions(parser);
    // The parser names the program only from a running application, and help
    // is printed before there is one.
    QString text = parser.helpText();
    // The usage line is the text up to the first newline; only it is replaced, and the option list
    // that follows is kept.
    const qsizetype usageEnd = text.indexOf('\n');
    return text.replace(0, usageEnd, QStringLiteral("Usage: melodex [options]"));
}
