/*
 * Drives the main window end to end against a local fixture HTTP server that serves the current
 * notice bytes at /melodex/mp3file.zip and answers 404 to any other path. Each test gets a fresh
 * temporary directory and server from init, then builds and shows the window through open. open
 * swaps process exit for a callback that records end statuses. The notice tests check what the
 * window takes from a current or newer notice. The settings test drives the settings dialog to
 * create and remove autorun and desktop shortcut files.
 */
#include "CChartTree.h"
#include "CMainDlg.h"
#include "CodePage.h"
#include "DesktopEntries.h"
#include "FixtureHttpServer.h"
#include "ResourceIds.h"
#include "StringTable.h"
#include "support/DialogTesting.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace Res;

// The main window reads the notice at start: addresses and chart links from
// an up-to-date one, the update launch from a newer one.
class TestNoticeUpdate : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void currentVersionChangesAddressesAndLinks();
    void newerVersionStartsUpdaterAndEnds();
    void confirmedSettingsApplyAutorunAndShortcuts();

private:
    void open(const QByteArray& notice);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FixtureHttpServer> m_server;
    std::unique_ptr<CMainDlg> m_dlg;
    // These are the statuses the window passed to its process-end callback; an empty list means it
    // never tried to end.
    QList<int> m_endStatuses;
    // This is the body the server returns, read on each request, so open can set it before the
    // window asks.
    QByteArray m_notice;
};

void TestNoticeUpdate::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_endStatuses.clear();
    m_server = std::make_unique<FixtureHttpServer>([this](const FixtureHttpServer::Request& r) {
        FixtureHttpServer::Response response;
        // Only the notice path is served; a window asking anywhere else gets a 404.
        if (r.path == "/melodex/mp3file.zip")
            response.body = m_notice;
        else
            response.status = 404;
        return response;
    });
    QVERIFY(m_server->Start());
}

void TestNoticeUpdate::cleanup() {
    // The window is destroyed first, so it is gone before the server it fetches from stops.
    m_dlg.reset();
    m_server.reset();
}

void TestNoticeUpdate::open(const QByteArray& notice) {
    // This must be set before the window is built, since the server hands out whatever m_notice
    // holds when the request arrives.
    m_notice = notice;
    // Every program location resolves inside the temporary directory, which is where the update
    // test expects the updater and Download.dat.
    m_dlg = std::make_unique<CMainDlg>(
        ProgramLocations::resolve(m_dir->filePath("melodex"), m_dir->path(), m_dir->path()),
        CMainDlg::Options{SecretStore::Backend::FileOnly, QString::fromLatin1(m_server->BaseUrl()),
                          QStringLiteral("fakesink")});
    // Ending the process is replaced by recording its status, so a test can see the window end and
    // keep running.
    m_dlg->SetProcessEnd([this](int status) { m_endStatuses << status; });
    m_dlg->show();
}

void TestNoticeUpdate::currentVersionChangesAddressesAndLinks() {
    // Version 430 is not newer, so only the addresses and links apply. The fourth line is not http
    // and leaves the search address at its default. The pair titled Skipped has an empty address
    // and is dropped without ending the list.
    open(CodePage::fromUnicode(u"quillnote430 demo notice\n"
                               "http://ring.test/\n"
                               "http://partner.test/\n"
                               "not an address\n"
                               "演示\nhttp://one.test/\n"
                               "Skipped\n\n"
                               "Two\nhttp://two.test/\n"));
    // QTRY_ polls because the notice comes in after the window has been shown.
    QTRY_COMPARE(m_dlg->ChartTree()->NoticeLinks(),
                 (QStringList{"http://one.test/", "http://two.test/"}));
    QCOMPARE(m_dlg->RingUrl(), "http://ring.test/");
    QCOMPARE(m_dlg->PartnerUrl(), "http://partner.test/");
    QVERIFY(m_dlg->RingSearchUrl().startsWith(QString::fromLatin1(m_server->BaseUrl())));

    QList<QTreeWidgetItem*> items;
    // Link items are told apart from other chart entries by data at or above kFirstLinkData. The
    // dropped pair takes no number, so the two links get 200 and 201.
    for (QTreeWidgetItemIterator it(m_dlg->ChartTree()); *it; ++it)
        if ((*it)->data(0, CChartTree::kDataRole).toInt() >= OnlineNotice::kFirstLinkData)
            items << *it;
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(0), "演示");
    QCOMPARE(items[0]->data(0, CChartTree::kDataRole).toInt(), 200);
    QCOMPARE(items[1]->text(0), "Two");
    QCOMPARE(items[1]->data(0, CChartTree::kDataRole).toInt(), 201);
    QVERIFY(!items[1]->icon(0).isNull());

    // A current notice leaves no question box open and never asks the process to end.
    QVERIFY(!DialogTesting::OpenQuestion(100));
    QVERIFY(m_endStatuses.isEmpty());
}

void TestNoticeUpdate::newerVersionStartsUpdaterAndEnds() {
    // The updater the window starts: a script that leaves a mark where it ran.
    const QString updater = m_dir->filePath("Update");
    QFile script(updater);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\npwd > started\n");
    script.close();
    // Owner execute permission lets the window start the script directly.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The file is removed first, so its presence afterwards shows the window wrote it.
    QFile::remove(m_dir->filePath("Download.dat"));

    // Version 431 is newer than the 430 used above, so the window announces an update.
    open("quillnote431 demo notice\n");
    // Answer dismisses the message box with Ok, and its text must be the new-version string.
    QCOMPARE(DialogTesting::Answer(QMessageBox::Ok), LoadResString(IDS_NEW_VERSION));
    QTRY_COMPARE(m_endStatuses, QList<int>{0});
    QVERIFY(QFile::exists(m_dir->filePath("Download.dat")));
    QTRY_VERIFY(QFile::exists(m_dir->filePath("started")));
    QFile started(m_dir->filePath("started"));
    QVERIFY(started.open(QIODevice::ReadOnly));
    // The script wrote its working directory. Comparing as QDir rather than as raw strings shows
    // the updater ran inside the temporary directory.
    QCOMPARE(QDir(QString::fromLocal8Bit(started.readAll().trimmed())), QDir(m_dir->path()));
}

// Confirms the settings dialog with the autorun (1007) and shortcut (1009) boxes set so.
void ConfirmSettings(QWidget* window, bool autorun, bool shortcuts) {
    QTest::mouseClick(window->findChild<QPushButton*>(QString::number(IDC_SETTINGS)),
                      Qt::LeftButton);
    // The click opens the settings dialog modally, so it is fetched as the active modal widget.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    dialog->findChild<QCheckBox*>("1007")->setChecked(autorun);
    dialog->findChild<QCheckBox*>("1009")->setChecked(shortcuts);
    dialog->accept();
}

void TestNoticeUpdate::confirmedSettingsApplyAutorunAndShortcuts() {
    // An empty body is no notice, so nothing fetched changes the window during this test.
    open(QByteArray());
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    const QStringList shortcuts = DesktopEntries::ShortcutPaths("Melodex");
    // Confirming twice with both boxes checked must not leave a second file: each shortcut
    // directory then holds only Melodex.desktop, hidden files included.
    for (int round = 0; round < 2; ++round)
        ConfirmSettings(m_dlg.get(), true, true);
    QVERIFY(QFile::exists(DesktopEntries::AutorunPath()));
    for (const QString& path : shortcuts)
        QCOMPARE(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Melodex.desktop"});

    // Unchecking both boxes removes the autorun entry but leaves existing shortcuts in place.
    ConfirmSettings(m_dlg.get(), false, false);
    QVERIFY(!QFile::exists(DesktopEntries::AutorunPath()));
    for (const QString& path : shortcuts)
        QVERIFY(QFile::exists(path));
}

QTEST_MAIN(TestNoticeUpdate)
#include "tst_noticeupdate.moc"
