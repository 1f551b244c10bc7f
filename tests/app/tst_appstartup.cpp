/*
 * Tests AppStartup against a fresh temporary program folder and data folder. Each test runs a
 * startup built from a command line with a KeyStore file standing in for the registry. The tests
 * check when the template database is copied, what the registration and server-start switches do
 * to the store and to the next step, and how ProgramLocations picks the data folder. init runs
 * before every test, so no test sees files left over by another.
 */
#include "AppIdRegistration.h"
#include "AppStartup.h"
#include "KeyStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestAppStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void workingDatabaseComesFromTemplateOnce();
    void missingTemplateLeavesNoDatabase();
    void registrationSwitches();
    void serverStartEndsWithoutWindow();
    void plainStartShowsWindow();
    void dataDirectoryRule();

private:
    AppStartup startupWith(const QStringList& extraArguments) const;
    void writeFile(const QString& path, const QByteArray& bytes) const;
    QByteArray readFile(const QString& path) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_programDir;
    QString m_dataDir;
};

void TestAppStartup::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_programDir = m_dir->filePath("program");
    m_dataDir = m_dir->filePath("data");
    QDir().mkpath(m_programDir);
    // The template that AppStartup copies into the data folder as FileInfo.fif.
    writeFile(m_programDir + "/FileInfo1.fif", "template");
}

// A failed QVERIFY here returns from this helper only, not from the test that called it.
void TestAppStartup::writeFile(const QString& path, const QByteArray& bytes) const {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray TestAppStartup::readFile(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program path is inside the temporary program folder, and the data folder is overridden with
// m_dataDir.
AppStartup TestAppStartup::startupWith(const QStringList& extraArguments) const {
    const QString program = m_programDir + "/melodex";
    const CommandLine line = CommandLine::parse(QStringList{program} + extraArguments);
    return AppStartup(line,
                      ProgramLocations::resolve(program, m_dataDir, m_dir->filePath("share")));
}

// The first run copies the template into the data folder. A second run keeps the user's changes,
// and once the file is deleted the next run copies the template again.
void TestAppStartup::workingDatabaseComesFromTemplateOnce() {
    KeyStore store(m_dir->filePath("keys.reg"));
    AppStartup startup = startupWith({});
    QCOMPARE(startup.run(store), AppStartup::Next::ShowMainWindow);
    QCOMPARE(startup.libraryDatabasePath(), m_dataDir + "/FileInfo.fif");
    QCOMPARE(readFile(startup.libraryDatabasePath()), QByteArray("template"));

    writeFile(startup.libraryDatabasePath(), "my library");
    startup.run(store);
    QCOMPARE(readFile(startup.libraryDatabasePath()), QByteArray("my library"));

    QFile::remove(startup.libraryDatabasePath());
    startup.run(store);
    QCOMPARE(readFile(startup.libraryDatabasePath()), QByteArray("template"));
}

// With no template, the window still opens and no database file is made.
void TestAppStartup::missingTemplateLeavesNoDatabase() {
    QFile::remove(m_programDir + "/FileInfo1.fif");
    KeyStore store(m_dir->filePath("keys.reg"));
    AppStartup startup = startupWith({});
    QCOMPARE(startup.run(store), AppStartup::Next::ShowMainWindow);
    QVERIFY(!QFile::exists(startup.libraryDatabasePath()));
}

void TestAppStartup::registrationSwitches() {
    KeyStore store(m_dir->filePath("keys.reg"));
    // An unrelated AppID entry, to show that unregistering removes only this program's keys and
    // keeps their parent.
    store.setValue("HKEY_CLASSES_ROOT\\AppID\\{other}", "", "another program");

    QCOMPARE(startupWith({"/RegServer"}).run(store), AppStartup::Next::Exit);
    QCOMPARE(store.value(AppIdRegistration::kAppIdKey, ""), QString("Melodex"));
    QCOMPARE(store.value(AppIdRegistration::kModuleKey, "AppID"),
             QString(AppIdRegistration::kAppId));

    QCOMPARE(startupWith({"-UNREGSERVER"}).run(store), AppStartup::Next::Exit);
    QVERIFY(!store.keyExists(AppIdRegistration::kAppIdKey));
    QVERIFY(!store.keyExists(AppIdRegistration::kModuleKey));
    QVERIFY(store.keyExists("HKEY_CLASSES_ROOT\\AppID"));

    // An argument after the switch disables registration, so the window opens and nothing is
    // written.
    QCOMPARE(startupWith({"/RegServer", "now"}).run(store), AppStartup::Next::ShowMainWindow);
    QVERIFY(!store.keyExists(AppIdRegistration::kAppIdKey));
}

void TestAppStartup::serverStartEndsWithoutWindow() {
    KeyStore store(m_dir->filePath("keys.reg"));
    QCOMPARE(startupWith({"-Embedding"}).run(store), AppStartup::Next::Exit);
    QCOMPARE(startupWith({"/Automation"}).run(store), AppStartup::Next::Exit);
}

// An unknown option still opens the window, and the run leaves no store file behind.
void TestAppStartup::plainStartShowsWindow() {
    KeyStore store(m_dir->filePath("keys.reg"));
    QCOMPARE(startupWith({"--unknown-option"}).run(store), AppStartup::Next::ShowMainWindow);
    QVERIFY(!QFile::exists(store.filePath()));
}

void TestAppStartup::dataDirectoryRule() {
    const QString share = m_dir->filePath("share");
    const QString program = m_programDir + "/melodex";

    // With no data folder given and a program in the temporary folder, data lives beside the
    // program.
    const ProgramLocations portable = ProgramLocations::resolve(program, QString(), share);
    QCOMPARE(portable.programDirectory(), m_programDir + "/");
    QCOMPARE(portable.dataDirectory(), m_programDir + "/");

    const ProgramLocations overridden = ProgramLocations::resolve(program, m_dataDir, share);
    QCOMPARE(overridden.dataDirectory(), m_dataDir + "/");
    // FileInfo1.fif comes from the program folder while help.html comes from the share folder.
    QCOMPARE(overridden.programFile("FileInfo1.fif"), m_programDir + "/FileInfo1.fif");
    QCOMPARE(overridden.programFile("help.html"), share + "/help.html");

    const ProgramLocations installed =
        ProgramLocations::resolve("/usr/bin/melodex", QString(), share);
    QCOMPARE(installed.dataDirectory(),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/melodex/");
}

QTEST_GUILESS_MAIN(TestAppStartup)
#include "tst_appstartup.moc"
