#include "CommandLine.h"

#include <QTest>

using Registration = CommandLine::Registration;
Q_DECLARE_METATYPE(CommandLine::Registration)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void registrationSwitch_data();
    void registrationSwitch();
    void serverStart_data();
    void serverStart();
    void dataDirAndUnknownOptions();
};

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

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
