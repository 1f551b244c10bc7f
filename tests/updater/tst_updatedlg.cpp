/*
 * Drives the Update dialog through whole runs against loopback servers and checks what it shows
 * and how it ends. Each test writes Update.ini with installed version 432, calls Start after show,
 * and collects each status passed to the SetProcessEnd callback. A newer list must copy the files
 * and start the configured program again. An equal version or an unreachable list must raise a
 * message box, and the run still ends with status 0.
 */
#include "CUpdateDlg.h"
#include "DemoEngineServer.h"
#include "UpdateFixture.h"
#include "UpdaterResources.h"
#include "support/DialogTesting.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

using namespace UpdateRes;

// The Update window over a whole update from the demo engine.
class TestUpdateDlg : public QObject {
    Q_OBJECT
private slots:
    void updateRestartsTheProgram();
    void sameVersionShowsMessage103();
    void brokenUpdateShowsMessage102();
};

void TestUpdateDlg::updateRestartsTheProgram() {
    DemoEngineServer engine({}, 433);
    QVERIFY(engine.Start());
    UpdateFixture fixture;
    fixture.WriteConfig("432", engine.Base() + "/update/update.txt", "restart.sh");
    // The program to start again: a script that leaves a mark where it ran.
    fixture.Write("restart.sh", "#!/bin/sh\npwd > restarted\n");
    // Makes the script runnable by its owner, so the dialog can start it as the program once the
    // update is done.
    QFile::setPermissions(fixture.Path("restart.sh"), QFile::ReadOwner | QFile::ExeOwner);

    CUpdateDlg dialog(fixture.ProgramDirectory());
    QList<int> ends;
    dialog.SetProcessEnd([&](int status) { ends << status; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.Start();
    QTRY_COMPARE(ends, QList<int>{0});
    QVERIFY(!DialogTesting::OpenQuestion(0));
    QCOMPARE(dialog.windowTitle(), "1/1");
    QCOMPARE(dialog.findChild<QProgressBar*>(QString::number(IDC_UPDATE_PROGRESS))->value(), 100);
    const QString received =
        dialog.findChild<QLineEdit*>(QString::number(IDC_UPDATE_RECEIVED))->text();
    // The received field holds two parts split by '/', and a finished download must show both
    // parts equal.
    QCOMPARE(received.section('/', 0, 0), received.section('/', 1, 1));
    QVERIFY(fixture.Read("readme.html").contains("<html"));
    QTRY_VERIFY(QFile::exists(fixture.Path("restarted")));
    // The script wrote its working directory, so this proves the restarted program runs in the
    // program directory.
    QCOMPARE(QDir(QString::fromLocal8Bit(fixture.Read("restarted").trimmed())),
             QDir(fixture.ProgramDirectory()));
    dialog.grab().save(QDir::temp().filePath("melodex-update-dialog.png"));
}

void TestUpdateDlg::sameVersionShowsMessage103() {
    DemoEngineServer engine({}, 432);
    QVERIFY(engine.Start());
    UpdateFixture fixture;
    fixture.WriteConfig("432", engine.Base() + "/update/update.txt");
    CUpdateDlg dialog(fixture.ProgramDirectory());
    QList<int> ends;
    dialog.SetProcessEnd([&](int status) { ends << status; });
    dialog.show();
    dialog.Start();
    QCOMPARE(DialogTesting::Answer(QMessageBox::Ok), LoadUpdateString(IDS_UPDATE_NOT_NEWER));
    QTRY_COMPARE(ends, QList<int>{0});
}

void TestUpdateDlg::brokenUpdateShowsMessage102() {
    UpdateFixture fixture;
    // The fixture serves nothing at /missing, so fetching the list gets 404 and the dialog must
    // report failure.
    fixture.WriteConfig("432", fixture.Url("/missing"));
    CUpdateDlg dialog(fixture.ProgramDirectory());
    QList<int> ends;
    dialog.SetProcessEnd([&](int status) { ends << status; });
    dialog.show();
    dialog.Start();
    QCOMPARE(DialogTesting::Answer(QMessageBox::Ok), LoadUpdateString(IDS_UPDATE_FAILED));
    QTRY_COMPARE(ends, QList<int>{0});
}

QTEST_MAIN(TestUpdateDlg)
#include "tst_updatedlg.moc"
