// Runs the real melodex program.

#include "AppIdRegistration.h"
#include "DemoEngineServer.h"
#include "FixtureHttpServer.h"
#include "KeyStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <sqlite3.h>

#include <csignal>

#include <unistd.h>

// Each test case starts the built program as a separate process with its own temporary folders,
// and judges it only by exit status, output and the files it leaves behind.
class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void init();
    void registrationEndsWithoutWindow();
    void serverStartEndsAtOnce_data();
    void serverStartEndsAtOnce();
    void windowRunsUntilTerminated();
    void templateHasTheLibraryTables();
    void searchFromTheCommandLine_data();
    void searchFromTheCommandLine();
    void unreachableEngineFailsTheSearch();
    void helpNamesTheProgram();
    void startsAsRootWithoutTheSandboxSwitch();
    void runsWithoutAWebEngine_data();
    void runsWithoutAWebEngine();
    void importAndFindFromTheCommandLine();
    void downloadFromTheCommandLine_data();
    void downloadFromTheCommandLine();
    void downloadResumesWhatAKilledRunLeft();

private:
    QProcessEnvironment environment(bool display) const;
    int runToEnd(const QStringList& arguments, bool display = false);
    QString keyStorePath() const { return m_dir->filePath("config/melodex/keystore.reg"); }
    void runUntilTerminated(const QProcessEnvironment& env, QByteArray& errors);

    // Replaced by init before every test function and every data row, so each starts with an empty
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProgram::init() {
    m_dir = std::make_unique<QTemporaryDir>();
}

// The config and data folders point into the temporary folder, so the files the program keeps
// there land in the test's own folder.
QProcessEnvironment TestProgram::environment(bool display) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    env.insert("XDG_DATA_HOME", m_dir->filePath("data"));
    // Without a display a window could not open: these starts must not try.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // With display true, the offscreen platform lets a window open without a screen; with false,
    // the xcb platform has no DISPLAY left to connect to.
    env.insert("QT_QPA_PLATFORM", display ? "offscreen" : "xcb");
    return env;
}

int TestProgram::runToEnd(const QStringList& arguments, bool display) {
    QProcess program;
    program.setProcessEnvironment(environment(display));
    // Every run gets --data-dir pointing at the temporary folder, placed ahead of the test's own
    // arguments.
    program.start(MELODEX_BINARY, QStringList{"--data-dir", m_dir->path()} + arguments);
    // After 20 s the process is killed; a killed or crashed run reports -1, which no test expects
    // as an exit code, so a hang fails the comparison.
    if (!program.waitForFinished(20000))
        program.kill();
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

void TestProgram::registrationEndsWithoutWindow() {
    // Registration writes the application id pair into the key store and creates the library
    // database, then exits with 0. The switch is spelled with a dash and mixed case here and with
    // a slash below, so the program is expected to accept both forms.
    QCOMPARE(runToEnd({"-regSERVER"}), 0);
    KeyStore store(keyStorePath());
    QCOMPARE(store.value(AppIdRegistration::kAppIdKey, ""), QString("Melodex"));
    QCOMPARE(store.value(AppIdRegistration::kModuleKey, "AppID"),
             QString(AppIdRegistration::kAppId));
    // The library file lands in the --data-dir folder.
    QVERIFY(QFileInfo::exists(m_dir->filePath("FileInfo.fif")));

    QCOMPARE(runToEnd({"/UnregServer"}), 0);
    QVERIFY(!store.keyExists(AppIdRegistration::kAppIdKey));
    QVERIFY(!store.keyExists(AppIdRegistration::kModuleKey));
}

void TestProgram::serverStartEndsAtOnce_data() {
    QTest::addColumn<QString>("argument");
    QTest::newRow("embedding") << "-Embedding";
    QTest::newRow("automation") << "/Automation";
}

// Either switch must make the program end with status 0 instead of staying up; runToEnd's 20 s
// limit turns a hang into a failure.
void TestProgram::serverStartEndsAtOnce() {
    QFETCH(QString, argument);
    QCOMPARE(runToEnd({argument}), 0);
}

void TestProgram::windowRunsUntilTerminated() {
    // Two starts are two independent windows.
    QProcess first, second;
    for (QProcess* program : {&first, &second}) {
        program->setProcessEnvironment(environment(true));
        // The extra argument "x" after /RegServer keeps this from being a registration run: the
        // window opens and, as checked below, no key store file appears.
        program->start(MELODEX_BINARY, {"--data-dir", m_dir->path(), "/RegServer", "x"});
        QVERIFY(program->waitForStarted());
    }
    // Waiting 1.5 s on the first start and then checking that the second still runs shows that
    // neither ended or was stopped by the other.
    QVERIFY(!first.waitForFinished(1500));
    QCOMPARE(second.state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(keyStorePath()));
    for (QProcess* program : {&first, &second}) {
        ::kill(program->processId(), SIGTERM);
        QVERIFY(program->waitForFinished(10000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }
}

void TestProgram::templateHasTheLibraryTables() {
    // The template database sits beside the binary and is opened read-only, so the test cannot
    // alter it.
    const QString path = QFileInfo(MELODEX_BINARY).absolutePath() + "/FileInfo1.fif";
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    const auto columns = [db](const char* table) {
        QStringList names;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, QByteArray("PRAGMA table_info(") + table + ")", -1, &statement,
                           nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            names << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
        sqlite3_finalize(statement);
        return names;
    };
    QCOMPARE(columns("FileInfo"),
             QStringList({"nId", "nClassId", "nIndex", "chExt", "chTitle", "chArtist", "chAlbum",
                          "TimeLength", "chYear", "chGenre", "nBitRate", "nDataSize", "chPath"}));
    QCOMPARE(columns("ItemDir"), QStringList({"nId", "nSize", "chData"}));
    sqlite3_close(db);
}

void TestProgram::searchFromTheCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("firstLine");
    // Each expected line is tab-separated; %1 is filled by the test with the local engine's base
    // address, because the listed paths come from that server.
    QTest::newRow("rows") << QStringList{"--search", "春天", "--type", "mp3"} << 0 << 2
                          << "春天的约定\t陈雨桐\t四季\t0.00 M\tmp3\t5\t%1/songs/m1/1.mp3";
    QTest::newRow("pages") << QStringList{"--search", "练习曲", "--pages", "2"} << 0 << 40
                           << "练习曲01\t示范乐队\t练习集\t0.00 M\tmp3\t2\t%1/songs/m1/8.mp3";
    QTest::newRow("lyrics") << QStringList{"--search", "海边", "--type", "lyrics"} << 0 << 4
                            << "歌曲：海边的风";
    // A search with no hits still succeeds, and prints no lines at all.
    QTest::newRow("nothing found") << QStringList{"--search", "不存在的歌"} << 0 << 0 << "";
    // Bad arguments, such as an unknown type or 11 pages, exit with 1, print no rows and must
    // write an explanation to standard error.
    QTest::newRow("bad type") << QStringList{"--search", "x", "--type", "ogg"} << 1 << 0 << "";
    QTest::newRow("bad pages") << QStringList{"--search", "x", "--pages", "11"} << 1 << 0 << "";
}

void TestProgram::searchFromTheCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(int, lines);
    QFETCH(QString, firstLine);
    // A local engine server answers the searches, and --engine sends the program to its address.
    DemoEngineServer engine;
    QVERIFY(engine.Start());
    QProcess program;
    program.setProcessEnvironment(environment(false));
    program.start(MELODEX_BINARY,
                  QStringList{"--data-dir", m_dir->path(), "--engine", engine.Base()} + arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), status);
    const QStringList output =
        QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(output.size(), lines);
    // Only rows that expect output get their %1 filled, so an empty firstLine is never used.
    if (lines > 0)
        QCOMPARE(output.first(), firstLine.arg(engine.Base()));
    if (status != 0)
        QVERIFY(!program.readAllStandardError().isEmpty());
}

void TestProgram::unreachableEngineFailsTheSearch() {
    QProcess program;
    program.setProcessEnvironment(environment(false));
    // An engine at loopback port 1 must make the search fail with 2, a status kept apart from the
    // 1 used for bad arguments.
    program.start(MELODEX_BINARY,
                  {"--data-dir", m_dir->path(), "--engine", "http://127.0.0.1:1", "--search", "x"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(QString::fromUtf8(program.readAllStandardError())
                .contains("无法搜索，您还没有建立上网连接！"));
}

void TestProgram::helpNamesTheProgram() {
    QProcess program;
    program.setProcessEnvironment(environment(false));
    program.start(MELODEX_BINARY, {"--help"});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    // Help goes to standard output with status 0, and its first line must name the program as
    // melodex.
    QVERIFY(program.readAllStandardOutput().startsWith("Usage: melodex [options]\n"));
}

// Starts the window in env and checks that it runs until SIGTERM and then ends
// cleanly; what it wrote to standard error goes to errors.
void TestProgram::runUntilTerminated(const QProcessEnvironment& env, QByteArray& errors) {
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(MELODEX_BINARY, {"--data-dir", m_dir->path()});
    QVERIFY(program.waitForStarted());
    // A run that ends within 5 s fails, and its standard error becomes the failure message.
    const bool ended = program.waitForFinished(5000);
    errors = program.readAllStandardError();
    QVERIFY2(!ended, errors.constData());
    ::kill(program.processId(), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Output written during shutdown is appended, so callers see all of it.
    errors += program.readAllStandardError();
}

// As in containers and under sudo: the web engine refuses root unless its
// sandbox is off, and the program turns it off itself.
void TestProgram::startsAsRootWithoutTheSandboxSwitch() {
    if (::geteuid() != 0)
        QSKIP("needs root: the web engine's sandbox only refuses root");
    QProcessEnvironment env = environment(true);
    // Removing the variable this process may have inherited means only the program's own handling
    // can turn the sandbox off.
    env.remove("QTWEBENGINE_DISABLE_SANDBOX");
    QByteArray errors;
    runUntilTerminated(env, errors);
    // A failed check inside runUntilTerminated returns only from that helper, so this test must
    // stop itself here.
    if (QTest::currentTestFailed())
        return;
    // The notice must appear exactly once over the whole run.
    QCOMPARE(errors.count("melodex: running as root"), 1);
}

void TestProgram::runsWithoutAWebEngine_data() {
    QTest::addColumn<QString>("missingPart");
    QTest::newRow("helper") << "QTWEBENGINEPROCESS_PATH";
    QTest::newRow("resources") << "QTWEBENGINE_RESOURCES_PATH";
}

// The engine ends the whole program when its helper or its resources are
// missing; the program runs on without the web view and says so.
void TestProgram::runsWithoutAWebEngine() {
    QFETCH(QString, missingPart);
    QProcessEnvironment env = environment(true);
    // The variable is set to a path inside the temporary folder that does not exist.
    env.insert(missingPart, m_dir->filePath("nothing-here"));
    QByteArray errors;
    runUntilTerminated(env, errors);
    if (QTest::currentTestFailed())
        return;
    // The program must say once that it runs without the web view.
    QCOMPARE(errors.count("melodex: running without the web view"), 1);
}

void TestProgram::importAndFindFromTheCommandLine() {
    const auto run = [this](const QStringList& arguments, QStringList& output) {
        QProcess program;
        program.setProcessEnvironment(environment(false));
        // The working directory is the temporary folder, so the relative ./missing.mp3 below
        // resolves to m_dir/missing.mp3.
        program.setWorkingDirectory(m_dir->path());
        program.start(MELODEX_BINARY, QStringList{"--data-dir", m_dir->path()} + arguments);
        program.waitForFinished(30000);
        output = QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return program.exitCode();
    };
    const QString samples = MELODEX_SAMPLES_DIR;
    QStringList output;
    // A folder brings its MP3 files; a missing path is reported in full with
    // the system's reason and fails the run.
    QCOMPARE(run({"--import", samples, "./missing.mp3"}, output), 1);
    // The expected line holds "skipped", the absolute path and the text strerror gives for ENOENT,
    // separated by tabs.
    QVERIFY(output.contains("skipped\t" + m_dir->filePath("missing.mp3") + '\t' +
                            std::strerror(ENOENT)));
    QVERIFY(output.contains("imported\t" + samples + "/moonlight.mp3"));
    // Exactly five import lines must come from the sample folder.
    QCOMPARE(output.filter("imported\t").size(), 5);
    // Files named one by one are imported even when they are not MP3, and are printed in argument
    // order.
    QCOMPARE(run({"--import", samples + "/seaside.wma", samples + "/bamboo.rm"}, output), 0);
    QCOMPARE(output, (QStringList{"imported\t" + samples + "/seaside.wma",
                                  "imported\t" + samples + "/bamboo.rm"}));

    QCOMPARE(run({"--find", "月光"}, output), 0);
    QCOMPARE(output.size(), 1);
    const QStringList fields = output.first().split('\t');
    // Nine tab-separated fields, with title first, artist second and the file path last.
    QCOMPARE(fields.size(), 9);
    QCOMPARE(fields.first(), "月光小夜曲");
    QCOMPARE(fields[1], "林晓风");
    QCOMPARE(fields.last(), samples + "/moonlight.mp3");
    // A line break or a NUL inside a text does not break the row.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(m_dir->filePath("FileInfo.fif").toUtf8().constData(), &db), SQLITE_OK);
    // Every row's artist gets a CR, an LF, a tab and a NUL; the NUL enters through char(0) because
    // inside this C string literal it would end the statement.
    QCOMPARE(sqlite3_exec(db, "UPDATE FileInfo SET chArtist='林晓风\r\n\t乐' || char(0) || '队'",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    QCOMPARE(run({"--find", "月光"}, output), 0);
    QCOMPARE(output.size(), 1);
    const QStringList changed = output.first().split('\t');
    QCOMPARE(changed.size(), 9);
    // The CR, LF and tab each come out as one space, giving three spaces, while the NUL is kept,
    // so the row still splits into nine fields.
    QCOMPARE(changed[1], QStringLiteral("林晓风   乐") + QChar(0) + QStringLiteral("队"));
    QCOMPARE(changed.last(), samples + "/moonlight.mp3");
    // A term with no match exits 0 and prints nothing.
    QCOMPARE(run({"--find", "nothing-like-this"}, output), 0);
    QVERIFY(output.isEmpty());
}

namespace {

// 300000 bytes following i*7 mod 251, a pattern that repeats every 251 bytes: byte 1 is 7 and byte
// 36 is 252 mod 251 = 1.
QByteArray SongBytes() {
    QByteArray data;
    for (int i = 0; i < 300000; ++i)
        data += char(i * 7 % 251);
    return data;
}

// Returns an empty array when the file cannot be opened; that never equals a 32-byte digest, so a
// missing file fails the comparison.
QByteArray FileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

void TestProgram::downloadFromTheCommandLine_data() {
    QTest::addColumn<QStringList>("arguments"); // %1: the server's base address
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("files");
    // Status 0 means every job finished, 2 that some job failed, and 1 that the arguments were
    // refused before any file was written.
    QTest::newRow("a job with a mirror")
        << QStringList{"--download", "%1/song.mp3", "--mirrors", "%1/copy/song.mp3", "--jobs", "2"}
        << 0 << QStringList{"song.mp3"};
    QTest::newRow("two jobs, one missing")
        << QStringList{"--download", "%1/song.mp3", "%1/missing.mp3"} << 2
        << QStringList{"song.mp3"};
    QTest::newRow("bad jobs") << QStringList{"--download", "%1/song.mp3", "--jobs", "0"} << 1
                              << QStringList{};
    QTest::newRow("bad proxy") << QStringList{"--download", "%1/song.mp3", "--proxy", "ftp://h:1"}
                               << 1 << QStringList{};
    // --mirrors must follow a URL and be followed by one; either missing side is refused with 1.
    QTest::newRow("mirrors first")
        << QStringList{"--download", "--mirrors", "%1/song.mp3"} << 1 << QStringList{};
    QTest::newRow("mirrors last") << QStringList{"--download", "%1/song.mp3", "--mirrors"} << 1
                                  << QStringList{};
    QTest::newRow("unknown option")
        << QStringList{"--download", "%1/song.mp3", "--frobnicate"} << 1 << QStringList{};
    QTest::newRow("option without its value")
        << QStringList{"--download", "%1/song.mp3", "--jobs"} << 1 << QStringList{};
    // A port above 65535 is refused as a bad argument.
    QTest::newRow("port out of range")
        << QStringList{"--download", "http://127.0.0.1:99999/song.mp3"} << 1 << QStringList{};
}

void TestProgram::downloadFromTheCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, files);
    const QByteArray song = SongBytes();
    // Every path is answered with the whole song and range support; paths containing "missing" get
    // 404 instead.
    FixtureHttpServer server([&song](const FixtureHttpServer::Request& request) {
        FixtureHttpServer::Response response;
        response.rangeable = true;
        response.body = song;
        if (request.path.contains("missing"))
            response.status = 404;
        return response;
    });
    QVERIFY(server.Start());
    // Fills each %1 with the server's base URL.
    for (QString& argument : arguments)
        argument = argument.arg(QString::fromLatin1(server.BaseUrl()));
    const QString saveDir = m_dir->filePath("songs");
    QProcess program;
    program.setProcessEnvironment(environment(false));
    program.start(MELODEX_BINARY,
                  QStringList{"--data-dir", m_dir->path(), "--save-dir", saveDir} + arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), status);
    // The saved file list must match exactly, so a refused run leaves no file and a failed job
    // leaves none of its own in the save folder.
    QCOMPARE(QDir(saveDir).entryList(QDir::Files), files);
    for (const QString& file : files)
        QCOMPARE(FileSha256(saveDir + '/' + file),
                 QCryptographicHash::hash(song, QCryptographicHash::Sha256));
    // A failed job must be named on standard error.
    if (status == 2)
        QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains("missing.mp3"));
    // Without a terminal each job's line tells the average speed of its run.
    if (status == 0)
        QVERIFY(!program.readAllStandardOutput().contains(" 0.0 KiB/s"));
}

void TestProgram::downloadResumesWhatAKilledRunLeft() {
    const QByteArray song = SongBytes();
    // Read by the server's handler on each request and cleared by the test before the second run.
    std::atomic<bool> stall = true;
    FixtureHttpServer server([&](const FixtureHttpServer::Request&) {
        FixtureHttpServer::Response response;
        response.rangeable = true;
        response.body = song;
        // While stall is set, each response carries stallAfter, so the first run is still
        // downloading when it is killed.
        if (stall)
            response.stallAfter = 20000;
        return response;
    });
    QVERIFY(server.Start());
    const QString saveDir = m_dir->filePath("songs");
    // The shared arguments end with --download; the first run adds one URL and the resumed run
    // adds none.
    const QStringList common = {"--data-dir", m_dir->path(), "--save-dir", saveDir, "--download"};
    QProcess killed;
    killed.setProcessEnvironment(environment(false));
    killed.start(MELODEX_BINARY,
                 common + QStringList{QString::fromLatin1(server.BaseUrl()) + "/s.mp3"});
    // The list is written while the download runs: a kill loses no job.
    const QString list = m_dir->filePath("Download.dat");
    // Polls for up to 15 s until the list file is exactly 4148 bytes, and only then kills the run.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(list).size() == 4148, 15000);
    // kill sends SIGKILL, so no shutdown code runs; whatever the second run resumes must come from
    // the list already on disk.
    killed.kill();
    QVERIFY(killed.waitForFinished(5000));
    // Cleared before the second run so that its responses come whole.
    stall = false;
    QProcess resumed;
    resumed.setProcessEnvironment(environment(false));
    // With no URL given, the only job is the one read back from the list file.
    resumed.start(MELODEX_BINARY, common);
    QVERIFY(resumed.waitForFinished(30000));
    QCOMPARE(resumed.exitCode(), 0);
    QCOMPARE(FileSha256(saveDir + "/s.mp3"),
             QCryptographicHash::hash(song, QCryptographicHash::Sha256));
    // The finished job leaves the list file empty.
    QCOMPARE(QFileInfo(list).size(), 0);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
