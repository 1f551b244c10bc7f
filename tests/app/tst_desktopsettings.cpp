/*
 * Tests ApplyDesktopSettings and DesktopEntries against a private home the test runner provides.
 * The settings turn the autorun entry on and off, and writing the desktop shortcuts is checked for
 * being idempotent. Exec values must be quoted under the Desktop Entry rules, and a path
 * containing a line break must be refused. initTestCase stops the whole run unless the home folder
 * and config location are the test's own, so no developer's desktop is touched.
 */
#include "AppSettings.h"
#include "DesktopEntries.h"
#include "DesktopShortcuts.h"
#include "ProgramLocations.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Confirming the settings applies autorun and shortcuts to the desktop,
// inside the private home the test runner gives every test.
class TestDesktopSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void autorunFollowsTheSetting();
    void shortcutsWrittenOnceAndKeptWhenOff();
    void entryQuotesThePath_data();
    void entryQuotesThePath();
    void lineBreaksAddNoKeys();

private:
    static QString Read(const QString& path);
    QTemporaryDir m_programDir;
    ProgramLocations m_locations;
};

void TestDesktopSettings::initTestCase() {
    // Never the developer's own desktop.
    const QString home = QDir::homePath();
    QVERIFY2(home.contains("test-home"), qPrintable(home));
    QVERIFY(DesktopEntries::AutorunPath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    // The running file is renamed "melodex-renamed" to show that autorun ignores that name.
    m_locations = ProgramLocations::resolve(m_programDir.filePath("melodex-renamed"),
                                            m_programDir.path(), m_programDir.path());
}

QString TestDesktopSettings::Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestDesktopSettings::autorunFollowsTheSetting() {
    AppSettings settings;
    settings.nCreateCut = 0;
    settings.nAutoRun = 0;
    // Off with no entry there changes nothing.
    ApplyDesktopSettings(settings, m_locations);
    QVERIFY(!QFile::exists(DesktopEntries::AutorunPath()));

    settings.nAutoRun = 1;
    ApplyDesktopSettings(settings, m_locations);
    // The fixed program name, whatever the running file is called.
    QVERIFY(Read(DesktopEntries::AutorunPath())
                .contains("\nExec=\"" + m_locations.programDirectory() + "melodex\"\n"));

    settings.nAutoRun = 0;
    ApplyDesktopSettings(settings, m_locations);
    QVERIFY(!QFile::exists(DesktopEntries::AutorunPath()));
}

void TestDesktopSettings::shortcutsWrittenOnceAndKeptWhenOff() {
    const QStringList paths = DesktopEntries::ShortcutPaths("Melodex");
    QCOMPARE(paths.size(), 2);
    AppSettings settings;
    settings.nCreateCut = 1;
    ApplyDesktopSettings(settings, m_locations);
    // Applied twice; each folder must still hold exactly one file, hidden files included.
    ApplyDesktopSettings(settings, m_locations);
    for (const QString& path : paths) {
        const QDir folder = QFileInfo(path).dir();
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{"Melodex.desktop"});
        const QString entry = Read(path);
        QVERIFY(entry.contains("\nName=Melodex\n"));
        QVERIFY(entry.contains("\nExec=\"" + ProgramLocations::currentExecutable() + "\"\n"));
        // Takes the text after "Icon=" up to the line's end and checks that this file exists.
        const QString icon = entry.section("\nIcon=", 1).section('\n', 0, 0);
        QVERIFY(QFile::exists(icon));
        QVERIFY(QFileInfo(path).isExecutable());
    }

    settings.nCreateCut = 0;
    // Turning shortcuts off keeps the ones already written.
    ApplyDesktopSettings(settings, m_locations);
    for (const QString& path : paths)
        QVERIFY(QFile::exists(path));
}

// Inside quotes, '$', '`', '"' and '\' get a backslash, and the string escaping then doubles every
// backslash. So '$' becomes two backslashes and '$', '\' becomes four backslashes, and '%' becomes
// "%%".
void TestDesktopSettings::entryQuotesThePath_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/m/melodex"
                           << R"(Exec="/opt/m/melodex")";
    QTest::newRow("blank") << "/opt/my music/melodex"
                           << R"(Exec="/opt/my music/melodex")";
    QTest::newRow("reserved") << "/opt/$a`b\"c/melodex"
                              << R"(Exec="/opt/\\$a\\`b\\"c/melodex")";
    QTest::newRow("percent") << "/opt/100%/melodex"
                             << R"(Exec="/opt/100%%/melodex")";
    QTest::newRow("backslash") << "/opt/a\\b/melodex"
                               << R"(Exec="/opt/a\\\\b/melodex")";
}

void TestDesktopSettings::entryQuotesThePath() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    const QString text = DesktopEntries::EntryText({"Melodex", "Melodex", program, {}}, false);
    QVERIFY2(text.contains('\n' + exec + '\n'), qPrintable(text));
}

// A line break in the path would start a new key, so EntryText returns nothing, and SetAutorun
// refuses and writes no file.
void TestDesktopSettings::lineBreaksAddNoKeys() {
    QVERIFY(DesktopEntries::EntryText({"Melodex", "", "/opt/m\nExec=evil", {}}, false).isEmpty());
    QVERIFY(!DesktopEntries::SetAutorun(true, "/opt/m\nX-Evil=1/"));
    QVERIFY(!QFile::exists(DesktopEntries::AutorunPath()));
}

QTEST_MAIN(TestDesktopSettings)
#include "tst_desktopsettings.moc"
