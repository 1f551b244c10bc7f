/*
 * Runs CFileTransferDlg against real files in a temporary folder. Each test fills the from and to
 * folders, opens the dialog with a copy or move kind, a source list and the to folder as target,
 * calls Start and waits for transferFinished. It checks that a name clash is asked through
 * controls inside the dialog, found by object name, and that cancelling mid-way reports each
 * file's outcome. It also checks that the dialog deletes itself after success or cancel but stays
 * open to show failures.
 */
#include "CFileTransferDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestFileTransferDlg : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_window.reset(); }
    void conflictIsAskedInPlace();
    void cancelReportsWhatWasDone();
    void failuresStayOnScreen();

private:
    QString makeFile(const QString& folder, const QString& name, const QByteArray& bytes);
    CFileTransferDlg* open(FileTransfer::Kind kind, const QStringList& sources);
    template <class T = QWidget> T* control(const char* name) const {
        return m_dlg->findChild<T*>(QString::fromLatin1(name));
    }
    QList<FileTransfer::Result> waitForResults(QSignalSpy& finished);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    // A guarded pointer turns null when the dialog deletes itself, which is how the tests see it
    // close.
    QPointer<CFileTransferDlg> m_dlg;
    QString m_from;
    QString m_to;
};

void TestFileTransferDlg::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_from = m_dir->filePath("from");
    m_to = m_dir->filePath("to");
    QDir().mkpath(m_from);
    QDir().mkpath(m_to);
    m_window = std::make_unique<QWidget>();
    m_window->show();
}

QString TestFileTransferDlg::makeFile(const QString& folder, const QString& name,
                                      const QByteArray& bytes) {
    QFile file(folder + '/' + name);
    // A file that cannot be created ends the whole run, since every test depends on its files.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(file.fileName()));
    file.write(bytes);
    return file.fileName();
}

CFileTransferDlg* TestFileTransferDlg::open(FileTransfer::Kind kind, const QStringList& sources) {
    // The target folder is passed with a trailing slash; results report targets as the folder plus
    // the name, such as to/b(1).mp3.
    m_dlg = new CFileTransferDlg(kind, sources, m_to + '/', m_window.get());
    return m_dlg;
}

QList<FileTransfer::Result> TestFileTransferDlg::waitForResults(QSignalSpy& finished) {
    // After 20 seconds without the signal this returns an empty list, so a following value(0)
    // yields a default result and the comparison fails rather than indexing out of range.
    if (!finished.wait(20000))
        return {};
    // The first emission's first argument carries one result per source, in source order.
    return finished.first().first().value<QList<FileTransfer::Result>>();
}

void TestFileTransferDlg::conflictIsAskedInPlace() {
    const QStringList sources = {makeFile(m_from, "a.mp3", "new a"),
                                 makeFile(m_from, "b.mp3", "new b")};
    makeFile(m_to, "a.mp3", "old a");
    makeFile(m_to, "b.mp3", "old b");
    CFileTransferDlg* dlg = open(FileTransfer::Kind::Move, sources);
    QCOMPARE(dlg->windowTitle(), QString("Moving To......"));
    QSignalSpy finished(dlg, &CFileTransferDlg::transferFinished);
    dlg->Start();
    // The question appears in the dialog's own label rather than in a separate message box;
    // polling gives the transfer time to reach the first clash.
    QTRY_VERIFY_WITH_TIMEOUT(control<QLabel>("question")->isVisible(), 20000);
    QCOMPARE(control<QLabel>("question")->text(), QString("目标文件夹中已有文件“a.mp3”。"));
    // With the for-all box ticked, keeping both also applies to b.mp3, which becomes b(1).mp3
    // without a second question.
    control<QCheckBox>("forAll")->setChecked(true);
    QTest::mouseClick(control<QPushButton>("keepBoth"), Qt::LeftButton);
    const QList<FileTransfer::Result> results = waitForResults(finished);
    QCOMPARE(results.size(), 2);
    QCOMPARE(results[1].target, m_to + "/b(1).mp3");
    QCOMPARE(QDir(m_to).entryList(QDir::Files),
             QStringList({"a(1).mp3", "a.mp3", "b(1).mp3", "b.mp3"}));
    // Moving empties the source folder, including the files that were renamed at the target.
    QCOMPARE(QDir(m_from).entryList(QDir::Files), QStringList());
    // Everything went well: the dialog is gone.
    QTRY_VERIFY(m_dlg.isNull());
}

void TestFileTransferDlg::cancelReportsWhatWasDone() {
    const QStringList sources = {makeFile(m_from, "a.mp3", "a"), makeFile(m_from, "b.mp3", "b")};
    makeFile(m_to, "b.mp3", "old b");
    CFileTransferDlg* dlg = open(FileTransfer::Kind::Copy, sources);
    QSignalSpy finished(dlg, &CFileTransferDlg::transferFinished);
    dlg->Start();
    QTRY_VERIFY_WITH_TIMEOUT(control<QLabel>("question")->isVisible(), 20000);
    // Clicking the button named 2 while the question is open cancels: a.mp3 was already copied and
    // reports Done, while the clashing b.mp3 reports Cancelled.
    QTest::mouseClick(control<QPushButton>("2"), Qt::LeftButton);
    const QList<FileTransfer::Result> results = waitForResults(finished);
    QCOMPARE(results.value(0).outcome, FileTransfer::Outcome::Done);
    QCOMPARE(results.value(1).outcome, FileTransfer::Outcome::Cancelled);
    QTRY_VERIFY(m_dlg.isNull());
}

void TestFileTransferDlg::failuresStayOnScreen() {
    CFileTransferDlg* dlg = open(FileTransfer::Kind::Copy, {m_from + "/gone.mp3"});
    QSignalSpy finished(dlg, &CFileTransferDlg::transferFinished);
    dlg->Start();
    // A missing source fails without any question; the dialog stays visible, lists the file name
    // and a full-width colon in its failures box, and shows new text on the button named 2.
    QCOMPARE(waitForResults(finished).value(0).outcome, FileTransfer::Outcome::Failed);
    QVERIFY(dlg->isVisible());
    QVERIFY(control<QPlainTextEdit>("failures")->toPlainText().startsWith("gone.mp3："));
    QCOMPARE(control<QPushButton>("2")->text(), QString("关闭"));
    QTest::mouseClick(control<QPushButton>("2"), Qt::LeftButton);
    QTRY_VERIFY(m_dlg.isNull());
}

QTEST_MAIN(TestFileTransferDlg)
#include "tst_filetransferdlg.moc"
