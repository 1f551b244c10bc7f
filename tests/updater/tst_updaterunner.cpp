/*
 * Tests the update routine, first through its helpers (list parsing, relative path checks,
 * Update.ini reading) and then through whole UpdateRunner runs against loopback servers. RunUpdate
 * starts a runner, gathers its progress and caption signals and waits for finished; each test then
 * inspects the program directory. Every file is signed over the list header, its entry's URL and
 * target, and its bytes. A test can therefore break one of these bindings, or a path or link rule,
 * and expect the whole update to fail with nothing copied.
 */
#include "DemoEngineServer.h"
#include "UpdateConfig.h"
#include "UpdateFixture.h"
#include "UpdateList.h"
#include "UpdateRunner.h"

#include <QSignalSpy>
#include <QTest>

using Outcome = UpdateRunner::Outcome;

// The update routine against servers on loopback: what it fetches, what it
// checks, and what it copies.
class TestUpdateRunner : public QObject {
    Q_OBJECT
private slots:
    void listLines_data();
    void listLines();
    void relativePaths_data();
    void relativePaths();
    void configKeepsTheValuesLeadingBlank();
    void demoEngineUpdate_data();
    void demoEngineUpdate();
    void incompleteConfigDoesNothing();
    void noReplaceKeepsAnExistingTarget();
    void sizeZeroLeavesTheBarAtZero();
    void refusedUpdatesCopyNothing_data();
    void refusedUpdatesCopyNothing();

private:
    // What one run reported; outcome stays Cancelled if finished never arrives.
    struct Run {
        Outcome outcome = Outcome::Cancelled;
        QString program;
        QList<int> progress;
        QStringList captions;
    };
    static Run RunUpdate(const QString& programDirectory);
};

TestUpdateRunner::Run TestUpdateRunner::RunUpdate(const QString& programDirectory) {
    UpdateRunner runner(programDirectory);
    Run run;
    bool done = false;
    // The runner is the context object, so these lambdas are disconnected when it is destroyed at
    // the end of RunUpdate.
    connect(&runner, &UpdateRunner::progressChanged, &runner,
            [&](int percent) { run.progress << percent; });
    connect(&runner, &UpdateRunner::captionChanged, &runner,
            [&](const QString& caption) { run.captions << caption; });
    connect(&runner, &UpdateRunner::finished, &runner,
            [&](Outcome outcome, const QString& program) {
                run.outcome = outcome;
                run.program = program;
                done = true;
            });
    runner.Start();
    // Spins the event loop for up to 20000 ms; on timeout the partial Run is returned, and the
    // caller's outcome check then sees Cancelled.
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        qWarning("The update did not finish");
    return run;
}

// Builds one list entry of five lines: file URL, name stored under New, target in the program
// directory, size in bytes and the replace flag. For example Entry(url, "a", "a.txt", 5) gives
// url, a, a.txt, 5 and Replace, each followed by a newline.
QByteArray Entry(const QString& url, const QByteArray& name, const QByteArray& target, qint64 size,
                 const QByteArray& replace = "Replace") {
    return url.toUtf8() + '\n' + name + '\n' + target + '\n' + QByteArray::number(size) + '\n' +
           replace + '\n';
}

void TestUpdateRunner::listLines_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("version");
    // One entry is five lines; a file count of -1 in a row means Parse must return nothing.
    const QByteArray five = "u\nn\nt\n1\nR\n";
    QTest::newRow("header and 10 lines") << "UpdateFile433\n" + five + five << 2 << 433;
    // Nine lines after the header leave the second entry unfinished, so it is dropped and one
    // entry remains.
    QTest::newRow("header and 9 lines") << "UpdateFile433\n" + five + "u\nn\nt\n1\n" << 1 << 433;
    QTest::newRow("empty line ends the list") << "UpdateFile433\n" + five + "\n" + five << 1 << 433;
    QTest::newRow("CR LF") << QByteArray("UpdateFile433\r\nu\r\nn\r\nt\r\n1\r\nR\r\n") << 1 << 433;
    // The version comes from the header's last three characters, so "v9434" gives 434, with no
    // entries.
    QTest::newRow("last three characters") << QByteArray("UpdateFile v9434\n") << 0 << 434;
    QTest::newRow("no header") << QByteArray("<html>Not Found</html>\n") << -1 << 0;
    QTest::newRow("empty") << QByteArray() << -1 << 0;
}

void TestUpdateRunner::listLines() {
    QFETCH(QByteArray, list);
    QFETCH(int, files);
    QFETCH(int, version);
    const std::optional<UpdateList> parsed = UpdateList::Parse(list);
    QCOMPARE(parsed.has_value(), files >= 0);
    if (!parsed)
        return;
    QCOMPARE(parsed->entries.size(), files);
    QCOMPARE(parsed->version, version);
}

void TestUpdateRunner::relativePaths_data() {
    // An empty expected value means RelativePath refuses the path. Backslashes become slashes and
    // dots inside names are kept, while any ".." part, an absolute path, an empty path or a
    // trailing slash is refused.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("relative");
    QTest::newRow("file") << "melodex"
                          << "melodex";
    QTest::newRow("sub-folder") << "help/help.html"
                                << "help/help.html";
    QTest::newRow("backslashes") << "help\\help.html"
                                 << "help/help.html";
    QTest::newRow("dots in names") << "a..b/..c"
                                   << "a..b/..c";
    QTest::newRow("parent") << "../melodex" << QString();
    QTest::newRow("parent inside") << "help/../../melodex" << QString();
    QTest::newRow("parent with backslash") << "..\\melodex" << QString();
    QTest::newRow("absolute") << "/usr/bin/melodex" << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("folder") << "help/" << QString();
}

void TestUpdateRunner::relativePaths() {
    QFETCH(QString, path);
    QFETCH(QString, relative);
    QCOMPARE(UpdateList::RelativePath(path).value_or(QString()), relative);
}

void TestUpdateRunner::configKeepsTheValuesLeadingBlank() {
    UpdateFixture fixture;
    fixture.Write("Update.ini", "[UpDate]\r\n// Version=1\r\nVersion = 432\r\nUrlFile=http://x/"
                                "\r\nUpDateFile=melodex\r\nPublicKey=k\r\n");
    const UpdateConfig config = UpdateConfig::Read(fixture.Path("Update.ini"));
    // Every line is a key line here, the one holding "//" too.
    QCOMPARE(config.version, "1");
    QCOMPARE(config.urlFile, "http://x/");
    QVERIFY(config.IsComplete());

    fixture.Write("Update.ini", "[UpDate]\r\nVersion = 432\r\n");
    const UpdateConfig spaced = UpdateConfig::Read(fixture.Path("Update.ini"));
    // The value keeps the blank after '=', yet InstalledVersion still reads 432; with UrlFile and
    // the other keys gone, the config is incomplete.
    QCOMPARE(spaced.version, " 432");
    QCOMPARE(spaced.InstalledVersion(), 432);
    QVERIFY(!spaced.IsComplete());
}

void TestUpdateRunner::demoEngineUpdate_data() {
    QTest::addColumn<int>("listVersion");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("432 to 433") << 433 << Outcome::Updated;
    QTest::newRow("432 to 432") << 432 << Outcome::NotNewer;
}

void TestUpdateRunner::demoEngineUpdate() {
    QFETCH(int, listVersion);
    QFETCH(Outcome, outcome);
    DemoEngineServer engine({}, listVersion);
    QVERIFY(engine.Start());
    UpdateFixture fixture;
    // Installed version 432 against the engine's list, which is 433 in one row and 432 in the
    // other.
    fixture.WriteConfig("432", engine.Base() + "/update/update.txt");
    fixture.Write("readme.html", "old");
    const Run run = RunUpdate(fixture.ProgramDirectory());
    QCOMPARE(run.outcome, outcome);
    // The fetched list is kept as New/update.txt in both rows, even when nothing newer is found.
    QVERIFY(fixture.Read("New/update.txt").startsWith("UpdateFile"));
    if (outcome == Outcome::Updated) {
        // The program to start is the UpDateFile value, melodex by default, joined to the program
        // directory.
        QCOMPARE(run.program, fixture.Path("melodex"));
        QCOMPARE(run.captions, QStringList{"1/1"});
        QVERIFY(fixture.Read("readme.html").contains("<html"));
        // Each file is stored under New by its name and copied to its target, so both copies hold
        // the same bytes.
        QCOMPARE(fixture.Read("readme.html"), fixture.Read("New/readme.html"));
        QCOMPARE(run.progress.last(), 100);
    } else {
        // Not newer: the old file stays and no file of the list is fetched into New.
        QCOMPARE(fixture.Read("readme.html"), "old");
        QVERIFY(!QFile::exists(fixture.Path("New/readme.html")));
    }
}

void TestUpdateRunner::incompleteConfigDoesNothing() {
    UpdateFixture fixture;
    fixture.Put("/list", "UpdateFile433\n");
    // An empty PublicKey makes the config incomplete, so the run stops before creating New.
    fixture.WriteConfig("432", fixture.Url("/list"), "melodex", QByteArray());
    QCOMPARE(RunUpdate(fixture.ProgramDirectory()).outcome, Outcome::Incomplete);
    QVERIFY(!QFile::exists(fixture.Path("New")));

    UpdateFixture missing;
    // Without any Update.ini the outcome is the same, and the runner leaves an Update.ini in the
    // directory.
    QCOMPARE(RunUpdate(missing.ProgramDirectory()).outcome, Outcome::Incomplete);
    QVERIFY(QFile::exists(missing.Path("Update.ini")));
}

void TestUpdateRunner::noReplaceKeepsAnExistingTarget() {
    UpdateFixture fixture;
    // The sizes in the entries below equal the bodies' lengths: 8, 12 and 9 bytes.
    fixture.PutFile("/kept", "new kept", "UpdateFile433", "kept.ini");
    fixture.PutFile("/replaced", "new replaced", "UpdateFile433", "replaced.txt");
    fixture.PutFile("/fresh", "new fresh", "UpdateFile433", "data\\fresh.txt");
    fixture.Put("/list",
                "UpdateFile433\n" +
                    Entry(fixture.Url("/kept"), "kept", "kept.ini", 8, "NoReplace") +
                    Entry(fixture.Url("/replaced"), "replaced", "replaced.txt", 12) +
                    Entry(fixture.Url("/fresh"), "sub/fresh", "data\\fresh.txt", 9, "NoReplace"));
    fixture.WriteConfig("432", fixture.Url("/list"));
    // kept.ini exists and is NoReplace, so it keeps its old bytes. data\fresh.txt is NoReplace too
    // but absent, so it is written at data/fresh.txt and stored as New/sub/fresh.
    fixture.Write("kept.ini", "old kept");
    fixture.Write("replaced.txt", "old replaced");
    const Run run = RunUpdate(fixture.ProgramDirectory());
    QCOMPARE(run.outcome, Outcome::Updated);
    QCOMPARE(run.captions, (QStringList{"1/3", "2/3", "3/3"}));
    QCOMPARE(fixture.Read("kept.ini"), "old kept");
    QCOMPARE(fixture.Read("replaced.txt"), "new replaced");
    QCOMPARE(fixture.Read("data/fresh.txt"), "new fresh");
    QCOMPARE(fixture.Read("New/sub/fresh"), "new fresh");
    // A cache on the way must not answer with an old list.
    const auto headers = fixture.RequestHeaders("/list");
    QCOMPARE(headers.value("cache-control"), "no-cache");
    QCOMPARE(headers.value("pragma"), "no-cache");
}

void TestUpdateRunner::sizeZeroLeavesTheBarAtZero() {
    UpdateFixture fixture;
    const QByteArray body(200000, 'x');
    fixture.PutFile("/big", body, "UpdateFile433", "big.bin");
    // Size 0 against a 200000-byte body: the file is still taken whole, and progress is reported
    // but never rises above 0.
    fixture.Put("/list", "UpdateFile433\n" + Entry(fixture.Url("/big"), "big", "big.bin", 0));
    fixture.WriteConfig("432", fixture.Url("/list"));
    const Run run = RunUpdate(fixture.ProgramDirectory());
    QCOMPARE(run.outcome, Outcome::Updated);
    QVERIFY(!run.progress.isEmpty());
    QVERIFY(std::all_of(run.progress.begin(), run.progress.end(), [](int p) { return p == 0; }));
    QCOMPARE(fixture.Read("big.bin"), body);
}

void TestUpdateRunner::refusedUpdatesCopyNothing_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("tampered file") << "tampered file";
    QTest::newRow("tampered list") << "tampered list";
    QTest::newRow("unsigned file") << "unsigned file";
    QTest::newRow("unsigned list") << "unsigned list";
    QTest::newRow("other key") << "other key";
    QTest::newRow("parent target") << "parent target";
    QTest::newRow("absolute target") << "absolute target";
    QTest::newRow("parent stored name") << "parent stored name";
    QTest::newRow("program outside") << "program outside";
    QTest::newRow("target through a link") << "target through a link";
    QTest::newRow("New links elsewhere") << "New links elsewhere";
    QTest::newRow("file missing") << "file missing";
    QTest::newRow("file of another entry") << "file of another entry";
    QTest::newRow("file of an older version") << "file of an older version";
    QTest::newRow("target is a link") << "target is a link";
    QTest::newRow("stored name is a link") << "stored name is a link";
    QTest::newRow("file longer than its size") << "file longer than its size";
    QTest::newRow("list too long") << "list too long";
    QTest::newRow("no server") << "no server";
}

void TestUpdateRunner::refusedUpdatesCopyNothing() {
    // Each row breaks one check (a signature, a path, a link, a length or the connection) and must
    // end in Failed with nothing copied. The valid file a shows that no file is copied unless
    // every check passes.
    QFETCH(QString, fault);
    UpdateFixture fixture;
    // A directory outside the program directory for links to point into; it must stay empty.
    QTemporaryDir outside;
    QByteArray target = "b.txt";
    QByteArray stored = "b";
    QString program = "melodex";
    QString listUrl = fixture.Url("/list");
    QByteArray key = TestSigner::PublicKeyBase64();
    // For path faults the file is still signed for its odd target, so only the path rules can
    // refuse it.
    if (fault == "parent target")
        target = "../b.txt";
    if (fault == "absolute target")
        target = fixture.Path("b.txt").toUtf8();
    if (fault == "parent stored name")
        stored = "../b";
    if (fault == "program outside")
        program = "../melodex";
    if (fault == "target through a link") {
        // out links to the outside directory, so out/b.txt would land there.
        QVERIFY(QFile::link(outside.path(), fixture.Path("out")));
        target = "out/b.txt";
    }
    if (fault == "New links elsewhere")
        QVERIFY(QFile::link(outside.path(), fixture.Path("New")));
    if (fault == "target is a link")
        QVERIFY(QFile::link(outside.filePath("b.txt"), fixture.Path("b.txt")));
    if (fault == "stored name is a link") {
        QVERIFY(QDir().mkpath(fixture.Path("New")));
        QVERIFY(QFile::link(outside.filePath("b"), fixture.Path("New/b")));
    }
    if (fault == "other key")
        key = QByteArray(32, 'k').toBase64();
    if (fault == "no server")
        listUrl = "http://127.0.0.1:1/list";

    const QByteArray header = "UpdateFile433";
    fixture.PutFile("/a", "new a", header, "a.txt");
    // The URL and target lines that a signature for b's entry covers.
    const QByteArray entryB = fixture.Url("/b").toUtf8() + '\n' + target + '\n';
    // Each branch serves b so that one binding fails. The tampered file is "evil b" under a
    // signature for "new b". Another row carries a signature made for a's entry, another one made
    // under the older header UpdateFile432, and another 14 bytes against a listed size of 5. For
    // "file missing" nothing is served at all.
    if (fault == "tampered file")
        fixture.PutSigned("/b", "evil b", header + '\n' + entryB + "new b");
    else if (fault == "file of another entry")
        fixture.PutFile("/b", "new a", header, "a.txt", fixture.Url("/a").toUtf8() + "\na.txt\n");
    else if (fault == "file of an older version")
        fixture.PutFile("/b", "old b", "UpdateFile432", target);
    else if (fault == "file longer than its size")
        fixture.PutFile("/b", "new b and more", header, target);
    else if (fault != "file missing")
        fixture.PutFile("/b", "new b", header, target);
    // With .sig removed, the signature request gets 404.
    if (fault == "unsigned file")
        fixture.Unsign("/b");
    // Both entries list size 5, matching "new a" and "new b".
    QByteArray list = header + '\n' + Entry(fixture.Url("/a"), "a", "a.txt", 5) +
                      Entry(fixture.Url("/b"), stored, target, 5);
    // What follows the empty line is no part of the list, yet is fetched.
    if (fault == "list too long")
        list += '\n' + QByteArray(1 << 20, 'x');
    // The served list differs from the signed bytes by one final 'x'.
    if (fault == "tampered list")
        fixture.PutSigned("/list", list, list + "x");
    else
        fixture.Put("/list", list);
    if (fault == "unsigned list")
        fixture.Unsign("/list");
    // Installed 432 is below the list's 433, so only the fault can stop the update.
    fixture.WriteConfig("432", listUrl, program, key);
    fixture.Write("a.txt", "old a");

    QCOMPARE(RunUpdate(fixture.ProgramDirectory()).outcome, Outcome::Failed);
    // a's entry was valid, yet a.txt keeps its old bytes.
    QCOMPARE(fixture.Read("a.txt"), "old a");
    QVERIFY(!QFile::exists(fixture.Path("b.txt")));
    QVERIFY(!QFile::exists(fixture.Path("../b.txt")));
    QVERIFY(!QFile::exists(fixture.Path("b")));
    // No link was written through to the outside directory.
    QVERIFY(QDir(outside.path()).isEmpty());
    // Nothing unchecked or cut short is kept.
    QVERIFY(!QFile::exists(fixture.Path("New/b")));
    // Each fault in the list itself must also leave no copy of the list in New.
    if (fault.contains("list"))
        QVERIFY(!QFile::exists(fixture.Path("New/update.txt")));
}

QTEST_GUILESS_MAIN(TestUpdateRunner)
#include "tst_updaterunner.moc"
