/*
 * Tests the settings layer. CIniFile reads and writes single keys in a text file whose lines end
 * in CR LF and whose text goes through CodePage. SettingsFile loads and saves a whole AppSettings
 * record through that file and moves the proxy password into a SecretStore. Before each test, init
 * gives a fresh temporary folder and a file-only secret store. writeLines builds DataSet.ini in
 * the program's code page, and readLines reads it back while rejecting any line without CR LF, so
 * a comparison checks both the line order and the line ends. The password tests also require that
 * store calls never block the caller or run its event loop.
 */
#include "CIniFile.h"
#include "CodePage.h"
#include "SecretStore.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// QtTest calls init before every test function, so no test sees a file, a secret or a store left
// by another.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void emptyFileGetsTheKnownOrder();
    void writeString_data();
    void writeString();
    void readString_data();
    void readString();
    void readListSkipsEmptyValues();
    void saveDirAlwaysEndsWithSeparator_data();
    void saveDirAlwaysEndsWithSeparator();
    void engineAddressesAreReadNeverWritten();
    void missingFileKeepsDefaultsAndIsCreated();
    void unreadableFileChangesNothing();
    void historyRoundTripsInGb18030();
    void valuesSurviveByteForByte_data();
    void valuesSurviveByteForByte();
    void bytesThatAreNotGb18030Survive_data();
    void bytesThatAreNotGb18030Survive();
    void passwordMovesOutOfTheFile();
    void refusedPasswordStaysOutOfTheFile();
    void secretsRunNoneOfTheCallersEvents();
    void windowNeverWaitsForTheSecretStore_data();
    void windowNeverWaitsForTheSecretStore();

private:
    // Replaces DataSet.ini with the given lines, each encoded by CodePage and ended with CR LF; an
    // empty list leaves an existing but empty file.
    void writeLines(const QStringList& lines);
    QStringList readLines() const;
    QString path() const { return m_dir->filePath("DataSet.ini"); }

    // Replaced in init; the old QTemporaryDir is destroyed then, which removes its folder together
    // with DataSet.ini and secrets.reg.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Keeps secrets in a file beside DataSet.ini, so tests can read that store directly or delete
    // its file.
    std::unique_ptr<SecretStore> m_secrets;
};

void TestIniFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_secrets = std::make_unique<SecretStore>(SecretStore::Backend::FileOnly,
                                              m_dir->filePath("secrets.reg"));
}

void TestIniFile::writeLines(const QStringList& lines) {
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QString& line : lines)
        file.write(CodePage::fromUnicode(line) + "\r\n");
}

// The file's lines; every line must end in CR LF.
QStringList TestIniFile::readLines() const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splitting on LF leaves each CR on its part and an empty last part; for example "A\r\nB\r\n"
    // gives "A\r", "B\r" and "", and the loop stops before the empty one.
    const QList<QByteArray> parts = file.readAll().split('\n');
    QStringList lines;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        // A single marker line in place of the real lines makes the caller's QCOMPARE fail and
        // print the reason.
        if (!parts[i].endsWith('\r'))
            return {"<a line without CR LF>"};
        lines << CodePage::toUnicode(parts[i].chopped(1));
    }
    // A non-empty last part means the file's final line had no LF after it.
    if (!parts.last().isEmpty())
        return {"<no line end at the end>"};
    return lines;
}

// An empty file receives every section and key in a fixed order, with the record's defaults
// written out, for example DownloadJob=6 and CreateCut=1.
void TestIniFile::emptyFileGetsTheKnownOrder() {
    writeLines({});
    AppSettings settings;
    settings.strSaveDir = "/music/";
    settings.strProxyHost = "proxy";
    QVERIFY(SettingsFile(path(), *m_secrets).save(settings));
    QCOMPARE(readLines(),
             QStringList({"[Mp3Setup]",   "ShowSave=0",    "AutoRun=0",    "CreateCut=1",
                          "SearchPage=2", "DownloadJob=6", "SearchFile=0", "SaveDir=/music/",
                          "File1=0",      "File2=0",       "[Proxy]",      "Port=0",
                          "Type=0",       "Host=proxy",    "Password=",    "User=",
                          "[SaveFileAs]", "Album=0",       "Artist=0",     "File=0",
                          "Title=0"}));
}

// Each row writes K=v (or the given key) to a section: an existing key line is replaced in place,
// a new key goes after the section's last line and before the next header, and a missing section
// is appended at the end of the file.
void TestIniFile::writeString_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("empty file") << QStringList{} << "S"
                                << "K" << QStringList{"[S]", "K=v"};
    QTest::newRow("replaces the key line") << QStringList{"[S]", "K=old", "L=1"} << "S"
                                           << "K" << QStringList{"[S]", "K=v", "L=1"};
    QTest::newRow("inserted before the next header")
        << QStringList{"[S]", "A=1", "[T]", "K=t"} << "S"
        << "K" << QStringList{"[S]", "A=1", "K=v", "[T]", "K=t"};
    QTest::newRow("header as the last line") << QStringList{"x", "[S]"} << "S"
                                             << "K" << QStringList{"x", "[S]", "K=v"};
    QTest::newRow("appended at the end of the file") << QStringList{"[S]", "A=1"} << "S"
                                                     << "K" << QStringList{"[S]", "A=1", "K=v"};
    QTest::newRow("new section at the end") << QStringList{"[T]", "A=1"} << "S"
                                            << "K" << QStringList{"[T]", "A=1", "[S]", "K=v"};
    QTest::newRow("comments are skipped and kept")
        << QStringList{"[S]", "// K=commented", "K=old"} << "S"
        << "K" << QStringList{"[S]", "// K=commented", "K=v"};
    // Only the part before '=' is matched: the name inside Dir's value is ignored, while "
    // MySearchPage2" contains the name, so that whole line becomes SearchPage=v.
    QTest::newRow("key name inside the key part")
        << QStringList{"[S]", "Dir=/a/SearchPage/", " MySearchPage2=3"} << "S"
        << "SearchPage" << QStringList{"[S]", "Dir=/a/SearchPage/", "SearchPage=v"};
    // The indented header still opens the section, and the second [S] ends it, so K=v lands before
    // that header and K=2 is left alone.
    QTest::newRow("first matching header only")
        << QStringList{"  [S]", "A=1", "[S]", "K=2"} << "S"
        << "K" << QStringList{"  [S]", "A=1", "K=v", "[S]", "K=2"};
}

void TestIniFile::writeString() {
    QFETCH(QStringList, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QStringList, after);
    writeLines(before);
    {
        CIniFile ini;
        QVERIFY(ini.Open(path()));
        ini.WriteString(section, key, "v");
    }
    QCOMPARE(readLines(), after);
}

// Every row reads from section Mp3Setup; where found is false, ReadString must return false and
// leave its output alone.
void TestIniFile::readString_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringList{"[Mp3Setup]", "SearchPage=3"} << "SearchPage" << true
                           << "3";
    QTest::newRow("not trimmed") << QStringList{"[Mp3Setup]", "SaveDir= /a b "} << "SaveDir" << true
                                 << " /a b ";
    // A key line without '=' still matches, and its whole text is returned as the value.
    QTest::newRow("no equals sign")
        << QStringList{"[Mp3Setup]", "SearchPage"} << "SearchPage" << true << "SearchPage";
    QTest::newRow("another key's value is no match")
        << QStringList{"[Mp3Setup]", "SaveDir=/x/SearchPage/", "SearchPage=3"} << "SearchPage"
        << true << "3";
    QTest::newRow("comment skipped") << QStringList{"[Mp3Setup]", "// SearchPage=7", "SearchPage=3"}
                                     << "SearchPage" << true << "3";
    QTest::newRow("a value's // is no comment")
        << QStringList{"[Mp3Setup]", "SearchPage=7 // old", "SearchPage=3"} << "SearchPage" << true
        << "7 // old";
    QTest::newRow("a value's [ ends no section")
        << QStringList{"[Mp3Setup]", "SaveDir=/a [b]/", "SearchPage=3"} << "SearchPage" << true
        << "3";
    // A line counts as a header only when it starts with [ after any blanks, so [Mp3Setup] inside
    // a value opens nothing.
    QTest::newRow("a value is no header")
        << QStringList{"X=[Mp3Setup]", "SearchPage=3"} << "SearchPage" << false << "";
    QTest::newRow("stops at the next section")
        << QStringList{"[Mp3Setup]", "A=1", "[Proxy]", "SearchPage=3"} << "SearchPage" << false
        << "";
    // The name must follow the [; the indented row below shows that leading blanks are skipped and
    // that no closing ] is needed.
    QTest::newRow("header needs the name after its first character")
        << QStringList{"Mp3Setup[", "SearchPage=3"} << "SearchPage" << false << "";
    QTest::newRow("indented header")
        << QStringList{"\t [Mp3Setup", "SearchPage=4"} << "SearchPage" << true << "4";
    QTest::newRow("no section") << QStringList{"SearchPage=3"} << "SearchPage" << false << "";
}

void TestIniFile::readString() {
    QFETCH(QStringList, lines);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, value);
    writeLines(lines);
    CIniFile ini;
    QVERIFY(ini.Open(path()));
    // The sentinel shows whether ReadString wrote its output when the key was missing.
    QString read = "untouched";
    QCOMPARE(ini.ReadString("Mp3Setup", key, read), found);
    QCOMPARE(read, found ? value : QString("untouched"));
}

// ReadList appends to the list it is given; here the empty Item1, the commented Item2 and Item4 of
// another section are all skipped, while Item3 is still read after them.
void TestIniFile::readListSkipsEmptyValues() {
    writeLines({"[NetFind]", "Item0=a", "Item1=", "// Item2=c", "Item3=d", "[Other]", "Item4=e"});
    CIniFile ini;
    QVERIFY(ini.Open(path()));
    QStringList list{"kept"};
    ini.ReadList("NetFind", "Item", list);
    QCOMPARE(list, QStringList({"kept", "a", "d"}));
}

void TestIniFile::saveDirAlwaysEndsWithSeparator_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("without") << "/home/me/Music"
                             << "/home/me/Music/";
    QTest::newRow("with") << "/home/me/Music/"
                          << "/home/me/Music/";
    // An empty SaveDir loads as the default folder rather than as "/".
    QTest::newRow("empty is the default folder") << "" << AppSettings::DefaultSaveDir();
}

void TestIniFile::saveDirAlwaysEndsWithSeparator() {
    QFETCH(QString, stored);
    QFETCH(QString, loaded);
    // The numbers here expect SearchPage=x7 to load as 0, and " 3 jobs" as 3: digits at the start
    // count, and trailing text is ignored.
    writeLines({"[Mp3Setup]", "SaveDir=" + stored, "SearchPage=x7", "DownloadJob= 3 jobs"});
    AppSettings settings;
    QVERIFY(SettingsFile(path(), *m_secrets).load(settings));
    QCOMPARE(settings.strSaveDir, loaded);
    QCOMPARE(settings.nSearchPages, 0);
    QCOMPARE(settings.nMaxJobs, 3);
    QVERIFY(AppSettings::DefaultSaveDir().endsWith("/Melodex/"));
}

// UseEngine rebuilds the addresses from a new base and keeps the path and query of the search
// address; the later save must leave the file's [Engine] lines exactly as they were.
void TestIniFile::engineAddressesAreReadNeverWritten() {
    writeLines({"[Engine]", "SearchUrl=http://127.0.0.1:9/m?tn=baidump3title"});
    SettingsFile file(path(), *m_secrets);
    AppSettings settings;
    QVERIFY(file.load(settings));
    QCOMPARE(settings.strSearchUrl, QString("http://127.0.0.1:9/m?tn=baidump3title"));
    QCOMPARE(settings.strChartSite, AppSettings().strChartSite);
    settings.UseEngine("http://127.0.0.1:7/");
    QCOMPARE(settings.strSearchUrl, QString("http://127.0.0.1:7/m?tn=baidump3title"));
    QCOMPARE(settings.strChartSite, QString("http://127.0.0.1:7"));
    QCOMPARE(settings.strNoticeUrl, QString("http://127.0.0.1:7/melodex/mp3file.zip"));
    QVERIFY(file.save(settings));
    QCOMPARE(readLines().mid(0, 2),
             QStringList({"[Engine]", "SearchUrl=http://127.0.0.1:9/m?tn=baidump3title"}));
}

// Loading a missing file succeeds with the defaults (two search pages, six jobs, CreateCut 1) and
// creates the file.
void TestIniFile::missingFileKeepsDefaultsAndIsCreated() {
    AppSettings settings;
    QVERIFY(SettingsFile(path(), *m_secrets).load(settings));
    QVERIFY(QFile::exists(path()));
    QCOMPARE(settings.nSearchPages, 2);
    QCOMPARE(settings.nMaxJobs, 6);
    QCOMPARE(settings.nCreateCut, 1);
    QCOMPARE(settings.nAutoRun, 0);
}

// A folder named DataSet.ini cannot be opened as a file: load and save both fail, nMaxJobs keeps
// its 9, and WriteString after the failed Open adds no lines.
void TestIniFile::unreadableFileChangesNothing() {
    const QString directory = m_dir->filePath("DataSet.ini");
    QVERIFY(QDir().mkpath(directory));
    AppSettings settings;
    settings.nMaxJobs = 9;
    SettingsFile file(directory, *m_secrets);
    QVERIFY(!file.load(settings));
    QVERIFY(!file.save(settings));
    QCOMPARE(settings.nMaxJobs, 9);
    CIniFile ini;
    QVERIFY(!ini.Open(directory));
    ini.WriteString("S", "K", "v");
    QVERIFY(ini.Lines().isEmpty());
}

void TestIniFile::historyRoundTripsInGb18030() {
    writeLines({"[Mp3Setup]", "SearchPage=3"});
    SettingsFile file(path(), *m_secrets);
    AppSettings settings;
    settings.history = {"中文歌", "abc", "\u0100"};
    QVERIFY(file.save(settings));
    QFile raw(path());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The first history entry must appear in the file as code-page bytes, not as UTF-8.
    QVERIFY(raw.readAll().contains("Item0=\xd6\xd0\xce\xc4\xb8\xe8\r\n"));
    AppSettings loaded;
    QVERIFY(file.load(loaded));
    QCOMPARE(loaded.history, settings.history);
    // A shorter history blanks the older entries.
    settings.history = {"new"};
    QVERIFY(file.save(settings));
    QVERIFY(file.load(loaded));
    QCOMPARE(loaded.history, QStringList{"new"});
    // An empty history must load as empty, yet three Item lines remain in the file as blanked
    // entries.
    settings.history.clear();
    QVERIFY(file.save(settings));
    QVERIFY(file.load(loaded));
    QVERIFY(loaded.history.isEmpty());
    QCOMPARE(readLines().first(), QString("[Mp3Setup]"));
    QCOMPARE(readLines().filter("Item").size(), 3);
}

// Each value mixes brackets, comment marks, equals signs or key names that a careless parser could
// take for syntax.
void TestIniFile::valuesSurviveByteForByte_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("brackets") << "/srv/downloads/Music [mp3 collection]/";
    QTest::newRow("opening bracket only") << "/srv/[x/";
    QTest::newRow("closing bracket only") << "/srv/x]/";
    QTest::newRow("section name") << "/srv/[Mp3Setup]/";
    QTest::newRow("double slash") << "/srv//music/";
    QTest::newRow("address") << "http://127.0.0.1/music/";
    QTest::newRow("equals signs") << "/srv/a=b==c/";
    QTest::newRow("the next key's name") << "/srv/File1/";
    QTest::newRow("every key's name") << "/SaveDir/File1/File2/SearchFile/ShowSave/";
    QTest::newRow("all at once") << "/srv/[File2] // x=y/";
}

// A SaveDir like any of these once turned a click on a file-type radio into
// lost settings: File1 and File2 back to their defaults, or the value itself
// overwritten.
void TestIniFile::valuesSurviveByteForByte() {
    QFETCH(QString, value);
    // Every key the program writes is there, so a save changes one line only.
    const QStringList lines{
        "[Mp3Setup]",    "ShowSave=0",   "AutoRun=0",        "CreateCut=1",  "SearchPage=2",
        "DownloadJob=6", "SearchFile=0", "SaveDir=" + value, "File1=7",      "File2=8",
        "[Proxy]",       "Port=0",       "Type=0",           "Host=",        "Password=",
        "User=",         "[SaveFileAs]", "Album=0",          "Artist=0",     "File=0",
        "Title=0",       "[NetFind]",    "Item0=[MV] song",  "Item1=a // b", "Item2=c=d"};
    writeLines(lines);
    SettingsFile file(path(), *m_secrets);
    AppSettings settings;
    QVERIFY(file.load(settings));
    QCOMPARE(settings.strSaveDir, value);
    QCOMPARE(settings.nFile1, 7);
    QCOMPARE(settings.nFile2, 8);
    QCOMPARE(settings.history, QStringList({"[MV] song", "a // b", "c=d"}));

    // Only the file type changes, so the save may alter just the SearchFile line; this test
    // expects Wma to be stored as 2.
    settings.nFileType = FileType::Wma;
    QVERIFY(file.save(settings));
    QStringList expected = lines;
    expected[lines.indexOf("SearchFile=0")] = "SearchFile=2";
    QCOMPARE(readLines(), expected);
}

void TestIniFile::bytesThatAreNotGb18030Survive_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("lone 0x80") << QByteArray("\x80");
    QTest::newRow("0xFF") << QByteArray("a\xff b");
    QTest::newRow("lead byte before a space") << QByteArray("\x81 ");
    QTest::newRow("half a four-byte sequence") << QByteArray("\x81\x30");
    QTest::newRow("lead byte at the end") << QByteArray("\xd6\xd0\xb0");
}

// Such bytes decode to U+FFFD or another character that encodes differently;
// a line the program did not change is written back as it was read, and a
// value it rewrote unchanged (a key line tidied, a history entry moved down
// by a new one) keeps the bytes it was read from.
void TestIniFile::bytesThatAreNotGb18030Survive() {
    QFETCH(QByteArray, bytes);
    // The indented SaveDir line is expected back without its blanks, but with its value bytes
    // kept.
    const QList<QByteArray> lines{"[Mp3Setup]", "SearchFile=0",   "  SaveDir=/srv/" + bytes + "/",
                                  "[NetFind]",  "Item0=" + bytes, "Item1=x" + bytes};
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (const QByteArray& line : lines)
            file.write(line + "\r\n");
    }
    SettingsFile file(path(), *m_secrets);
    AppSettings settings;
    QVERIFY(file.load(settings));
    settings.nFileType = FileType::Wma;
    // Prepending moves every entry down one index, so Item1 and Item2 must carry the raw bytes
    // read from Item0 and Item1.
    settings.history.prepend("new");
    QVERIFY(file.save(settings));
    QFile saved(path());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> savedLines = saved.readAll().split('\n');
    for (const QByteArray& line :
         QList<QByteArray>{"SearchFile=2", "SaveDir=/srv/" + bytes + "/", "Item0=new",
                           "Item1=" + bytes, "Item2=x" + bytes})
        QVERIFY2(savedLines.contains(line + '\r'), line.toHex(' ').constData());
}

void TestIniFile::passwordMovesOutOfTheFile() {
    // A plain-text password in the file is moved into the store as part of load.
    writeLines({"[Proxy]", "Password=hunter2", "User=me"});
    AppSettings settings;
    SettingsFile file(path(), *m_secrets);
    QVERIFY(file.load(settings));
    QCOMPARE(settings.strProxyPassword, QString("hunter2"));
    // The move saves the whole record, the one way the file is written.
    QCOMPARE(readLines().mid(0, 3), QStringList({"[Proxy]", "Password=", "User=me"}));
    QCOMPARE(m_secrets->read("ProxyPassword"), QString("hunter2"));

    settings.strProxyPassword = "s3cret";
    QVERIFY(file.save(settings));
    QVERIFY(!readLines().join('\n').contains("s3cret"));
    AppSettings reloaded;
    file.load(reloaded);
    QCOMPARE(reloaded.strProxyPassword, QString("s3cret"));

    // Saving again with the same password leaves the secret store alone.
    QVERIFY(QFile::remove(m_dir->filePath("secrets.reg")));
    QVERIFY(file.save(settings));
    QVERIFY(!QFile::exists(m_dir->filePath("secrets.reg")));
    // Clearing the password removes it from the store as well, so read finds nothing.
    settings.strProxyPassword.clear();
    QVERIFY(file.save(settings));
    QVERIFY(!m_secrets->read("ProxyPassword"));
}

// When the store cannot keep the password, save fails and the password is not written to the file
// either.
void TestIniFile::refusedPasswordStaysOutOfTheFile() {
    // The owner-only file cannot be made: its folder is a plain file.
    const QString blocker = m_dir->filePath("blocker");
    QVERIFY(QFile(blocker).open(QIODevice::WriteOnly));
    SecretStore refusing(SecretStore::Backend::FileOnly, blocker + "/secrets.reg");
    writeLines({"[Proxy]", "Password=", "User=me"});
    AppSettings settings;
    settings.strProxyPassword = "hunter2";
    QVERIFY(!SettingsFile(path(), refusing).save(settings));
    QVERIFY(!readLines().join('\n').contains("hunter2"));
}

// Keyring jobs report through an event loop; the caller's own loop must not
// run meanwhile, or its timers would save settings in the middle of a save.
void TestIniFile::secretsRunNoneOfTheCallersEvents() {
    SecretStore keyringFirst(SecretStore::Backend::KeyringFirst, m_dir->filePath("secrets.reg"));
    SettingsFile file(path(), keyringFirst);
    bool ranInside = false;
    // A zero-delay timer queued before the save would fire if the secret calls ran the caller's
    // event loop; it must stay pending until QTRY_VERIFY runs that loop.
    QTimer::singleShot(0, [&] { ranInside = true; });
    AppSettings settings;
    settings.strProxyPassword = "hunter2";
    QVERIFY(file.save(settings));
    QVERIFY(file.load(settings));
    QVERIFY(!ranInside);
    QCOMPARE(settings.strProxyPassword, QString("hunter2"));
    // The keyring-first store still keeps the password out of the file.
    QVERIFY(!readLines().join('\n').contains("hunter2"));
    QTRY_VERIFY(ranInside);
}

void TestIniFile::windowNeverWaitsForTheSecretStore_data() {
    QTest::addColumn<SecretStore::Backend>("backend");
    QTest::newRow("file only") << SecretStore::Backend::FileOnly;
    // Test machines run no keyring: the store notices on its own thread.
    QTest::newRow("keyring first") << SecretStore::Backend::KeyringFirst;
}

// Answering later, every call returns before the store has answered; the
// answers arrive through the event loop.
void TestIniFile::windowNeverWaitsForTheSecretStore() {
    QFETCH(SecretStore::Backend, backend);
    SecretStore store(backend, m_dir->filePath("secrets.reg"));
    QObject window;
    QStringList read;
    int stored = 0;
    // answerLater takes a context object, a callback for a password the store has read and one for
    // a finished store write; both save the record again, as a window would.
    const auto answering = [&](SettingsFile& file, AppSettings& record) {
        file.answerLater({&window,
                          [&](const QString& password) {
                              read << password;
                              record.strProxyPassword = password;
                              file.save(record);
                          },
                          [&] {
                              ++stored;
                              file.save(record);
                          }});
    };

    // An earlier version's password in the file moves to the store.
    writeLines({"[Proxy]", "Password=old", "User=me"});
    SettingsFile first(path(), store);
    AppSettings settings;
    answering(first, settings);
    QVERIFY(first.load(settings));
    QCOMPARE(settings.strProxyPassword, QString("old"));
    QTRY_COMPARE(stored, 1);
    QCOMPARE(read, QStringList{"old"});
    QVERIFY(!readLines().join('\n').contains("old"));

    settings.strProxyPassword = "hunter2";
    QVERIFY(first.save(settings));
    // save returns before the store has written; the count moves only when the event loop runs.
    QCOMPARE(stored, 1);
    QTRY_COMPARE(stored, 2);
    QVERIFY(!readLines().join('\n').contains("hunter2"));
    QCOMPARE(store.read("ProxyPassword"), QString("hunter2"));

    // The next start: the record has the file's (empty) password until the store answers.
    read.clear();
    SettingsFile next(path(), store);
    AppSettings reloaded;
    answering(next, reloaded);
    QVERIFY(next.load(reloaded));
    // load returns with the file's empty password; the stored one arrives later through the read
    // callback.
    QCOMPARE(reloaded.strProxyPassword, QString());
    QTRY_COMPARE(read, QStringList{"hunter2"});
    QCOMPARE(reloaded.strProxyPassword, QString("hunter2"));

    // Gone before the answer: nothing runs.
    SettingsFile last(path(), store);
    AppSettings ignored;
    {
        QObject shortLived;
        // The context object is destroyed before the store can answer, so the callback must never
        // run; the write callback is left empty.
        last.answerLater(
            {&shortLived, [&](const QString&) { QFAIL("answered a gone window"); }, {}});
        QVERIFY(last.load(ignored));
    }
    // Runs the event loop long enough for a late answer to arrive and fail the test.
    QTest::qWait(200);
}

// No GUI is made, and the event loop runs only inside QTRY macros and qWait.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
