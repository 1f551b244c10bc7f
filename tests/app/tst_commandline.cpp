/*
 * Table-driven tests of CommandLine::parse. The tests cover how the registration and server-start
 * switches are recognised, which option values are taken, how unknown options and help are
 * reported, and how download addresses are grouped into jobs with mirrors. Each _data function
 * builds named rows, and the test of the same name fetches them, so a failure names the failing
 * row. Every argument list begins with the program path, which the parser does not treat as a
 * switch.
 */
#include "CommandLine.h"

#include <QTest>

using Registration = CommandLine::Registration;
// Needed so that the enum can be a QTest data column.
Q_DECLARE_METATYPE(CommandLine::Registration)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void registrationSwitch_data();
    void registrationSwitch();
    void serverStart_data();
    void serverStart();
    void dataDirAndUnknownOptions();
    void downloadJobs_data();
    void downloadJobs();
};

// The switch may start with '/' or '-', matches in any case and counts when it is the last
// argument. Anything after it, trailing text, a missing prefix, or a program path ending in
// RegServer gives None.
void TestCommandLine::registrationSwitch_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Registration>("expected");
    const QString program = "/opt/melodex/melodex";
    QTest::newRow("slash") << QStringList{program, "/RegServer"} << Registration::Register;
    QTest::newRow("dash lower case")
        << QStringList{program, "-regserver"} << Registration::Register;
    QTest::newRow("unregister mixed case")
        << QStringList{program, "/uNrEgSeRvEr"} << Registration::Unregister;
    QTest::newRow("after other arguments")
        << QStringList{program, "--data-dir", "/tmp/x", "-RegServer"} << Registration::Register;
    QTest::newRow("followed by anything")
        << QStringList{program, "/RegServer", "x"} << Registration::None;
    QTest::newRow("trailing space text")
        << QStringList{program, "/RegServer "} << Registration::None;
    QTest::newRow("no separator") << QStringList{program, "RegServer"} << Registration::None;
    QTest::newRow("program path alone") << QStringList{"/tmp/RegServer"} << Registration::None;
    QTest::newRow("none") << QStringList{program} << Registration::None;
}

void TestCommandLine::registrationSwitch() {
    QFETCH(QStringList, arguments);
    QFETCH(Registration, expected);
    QCOMPARE(CommandLine::parse(arguments).registration, expected);
}

// Unlike registration, later arguments do not matter here, but the word must match exactly:
// "-Embeddings" does not count.
void TestCommandLine::serverStart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("expected");
    QTest::newRow("embedding") << QStringList{"melodex", "-Embedding"} << true;
    QTest::newRow("automation slash") << QStringList{"melodex", "/automation"} << true;
    QTest::newRow("among others") << QStringList{"melodex", "-Embedding", "x"} << true;
    QTest::newRow("bare word") << QStringList{"melodex", "Embedding"} << false;
    QTest::newRow("longer word") << QStringList{"melodex", "-Embeddings"} << false;
}

void TestCommandLine::serverStart() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, expected);
    QCOMPARE(CommandLine::parse(arguments).serverStart, expected);
}

// -RegServer is not reported as unknown, and unknown options are listed without their dashes.
void TestCommandLine::dataDirAndUnknownOptions() {
    const CommandLine line =
        CommandLine::parse({"melodex", "--data-dir", "/srv/music", "--engine",
                            "http://127.0.0.1:8/", "-RegServer", "--frobnicate"});
    QCOMPARE(line.dataDir, QString("/srv/music"));
    QCOMPARE(line.engine, QString("http://127.0.0.1:8/"));
    QCOMPARE(line.unknownOptions, QStringList{"frobnicate"});
    QVERIFY(CommandLine::parse({"melodex", "--help"}).helpRequested);
    QVERIFY(CommandLine::helpText().contains("--data-dir"));
    QVERIFY(CommandLine::helpText().startsWith("Usage: melodex [options]\n"));
}

// Each address after --download starts a job, and --mirrors adds the addresses that follow it to
// the job before it. Options with values may sit between addresses. Mirrors with no job or no
// address, an unknown option and an option missing its value each set downloadProblem, while the
// jobs parsed up to that point are kept.
void TestCommandLine::downloadJobs_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QStringList>>("jobs");
    QTest::addColumn<bool>("problem");
    const QString a = "http://127.0.0.1/a.mp3", b = "http://127.0.0.1/b.mp3",
                  c = "http://127.0.0.1/c.mp3";
    QTest::newRow("resume only") << QStringList{"--download"} << QList<QStringList>{} << false;
    QTest::newRow("two jobs") << QStringList{"--download", a, b} << QList<QStringList>{{a}, {b}}
                              << false;
    QTest::newRow("mirrors join the job before them")
        << QStringList{"--download", a, "--mirrors", b, c, "--jobs", "2"}
        << QList<QStringList>{{a, b, c}} << false;
    QTest::newRow("options between addresses")
        << QStringList{"--save-dir", "/tmp/x", "--download", a, "--proxy", "socks5://h:1", b}
        << QList<QStringList>{{a}, {b}} << false;
    QTest::newRow("mirrors without a job")
        << QStringList{"--download", "--mirrors", a} << QList<QStringList>{} << true;
    QTest::newRow("mirrors without an address")
        << QStringList{"--download", a, "--mirrors", "--jobs", "2"} << QList<QStringList>{{a}}
        << true;
    QTest::newRow("unknown option")
        << QStringList{"--download", a, "--frobnicate"} << QList<QStringList>{{a}} << true;
    // Adds one row for each of the three options, named after it.
    for (const char* option : {"--save-dir", "--jobs", "--proxy"})
        QTest::addRow("%s without its value", option)
            << QStringList{"--download", a, option} << QList<QStringList>{{a}} << true;
}

void TestCommandLine::downloadJobs() {
    QFETCH(QStringList, arguments);
    QFETCH(QList<QStringList>, jobs);
    QFETCH(bool, problem);
    // Rows leave out the program name, so it is added here.
    const CommandLine line = CommandLine::parse(QStringList{"melodex"} + arguments);
    QVERIFY(line.downloadRequested);
    QCOMPARE(line.downloadJobs, jobs);
    QCOMPARE(!line.downloadProblem.isEmpty(), problem);
    // Without a problem, no option may be left unknown.
    QVERIFY(problem || line.unknownOptions.isEmpty());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
