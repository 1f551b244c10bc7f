// Runs the real melodex program.

#include "AppIdRegistration.h"
#include "KeyStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void init();
    void registrationEndsWithoutWindow();
    void serverStartEndsAtOnce_data();
    void serverStartEndsAtOnce();
    void windowRunsUntilTerminated();
    void templateHasTheLibraryTables();

private:
    QProcessEnvironment environment(bool display) const;
    int runToEnd(const QStringList& arguments, bool display = false);
    QString keyStorePath() const { return m_dir->filePath("config/melodex/keystore.reg"); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProgram::init() {
    m_dir = std::make_unique<QTemporaryDir>();
}

QProcessEnvironment TestProgram::environment(bool display) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    env.insert("XDG_DATA_HOME", m_dir->filePath("data"));
    // Without a display a window could not open: these starts must not try.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", display ? "offscreen" : "xcb");
    return env;
}

int TestProgram::runToEnd(const QStringList& arguments, bool display) {
    QProcess program;
    program.setProcessEnvironment(environment(display));
    program.start(MELODEX_BINARY, QStringList{"--data-dir", m_dir->path()} + arguments);
    if (!program.waitForFinished(20000))
        program.kill();
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

void TestProgram::registrationEndsWithoutWindow() {
    QCOMPARE(runToEnd({"-regSERVER"}), 0);
    KeyStore store(keyStorePath());
    QCOMPARE(store.value(AppIdRegistration::kAppIdKey, ""), QString("Melodex"));
    QCOMPARE(store.value(AppIdRegistration::kModuleKey, "AppID"),
             QString(AppIdRegistration::kAppId));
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

void TestProgram::serverStartEndsAtOnce() {
    QFETCH(QString, argument);
    QCOMPARE(runToEnd({argument}), 0);
}

void TestProgram::windowRunsUntilTerminated() {
    // Two starts are two independent windows.
    QProcess first, second;
    for (QProcess* program : {&first, &second}) {
        program->setProcessEnvironment(environment(true));
        program->start(MELODEX_BINARY, {"--data-dir", m_dir->path(), "/RegServer", "x"});
        QVERIFY(program->waitForStarted());
    }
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

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
