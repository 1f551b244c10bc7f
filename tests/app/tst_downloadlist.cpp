#include "CDownloadManager.h"
#include "CFolderPicker.h"
#include "CMainDlg.h"
#include "CMusicListCtrl.h"
#include "CSaveAsDlg.h"
#include "DemoCatalogue.h"
#include "DemoSite.h"
#include "FixtureHttpServer.h"
#include "Player.h"
#include "PlayerCommands.h"
#include "ResourceIds.h"
#include "SearchSession.h"
#include "support/DialogTesting.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace Res;

namespace {

// Holds back every ranged request for a song after its first byte while
// closed: a job's first segment arrives, the others wait, so the job stays
// downloading at 25 % for as long as a test needs.
class RangeGate {
public:
    void Close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Pass(const FixtureHttpServer::Request& request) {
        const QByteArray range = request.headers.value("range");
        if (!request.path.startsWith("/songs/") || range.isEmpty() || range == "bytes=0-" ||
            range.startsWith("bytes=0-"))
            return;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
};

// Receives what the window hands to the desktop to open.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class TestDownloadList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void resultDownloadRunsToTheEnd();
    void rowImagesFollowTheJob();
    void doubleClickAsksForTheName();
    void savedDefaultsReachTheNextDownload();
    void unfinishedJobsSurviveARestart();
    void menuEnablingAndSimpleCommands();
    void copyAndMoveWithAConflict();
    void deleteKeepsOrTrashesFiles_data();
    void deleteKeepsOrTrashesFiles();

private:
    template <class T = QWidget> T* control(int id) const {
        return DialogTesting::Control<T>(m_dlg.get(), id);
    }
    // Double-clicks result row 0, which opens the save dialog unless told not to ask.
    void doubleClickResult();
    // The save dialog opened for a new download (window-modal over the window).
    static CSaveAsDlg* saveDialog(int timeoutMs = 5000);
    void restart();
    QString songUrl(int song, int mirror = 1) const;
    // A result row offering a song of the demo catalogue.
    void addResult(int song, int mirror = 1);
    // A finished download row for a file.
    int addFinished(const QString& path);
    void select(CMusicListCtrl* list, const QList<int>& rows);
    void clickButton(int id);
    static QByteArray read(const QString& path);
    ResultListModel& downloads() const { return m_dlg->DownloadList()->Model(); }
    int state(int row) const { return downloads().Job(row)->nState; }
    int image(int row) const {
        return downloads().data(downloads().index(row, 0), ResultListModel::ImageRole).toInt();
    }

    QHash<QString, QByteArray> m_samples;
    RangeGate m_gate;
    std::unique_ptr<DemoSite> m_site;
    std::unique_ptr<FixtureHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_saveDir;
    std::unique_ptr<CMainDlg> m_dlg;
};

void TestDownloadList::initTestCase() {
    // Songs of 8 MiB split into four segments of 2 MiB.
    for (const DemoSample& sample : DemoCatalogue::Samples()) {
        QByteArray bytes(8 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(qHash(sample.file));
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        m_samples.insert(sample.file, bytes);
    }
    m_site = std::make_unique<DemoSite>(m_samples, 430);
    m_server = std::make_unique<FixtureHttpServer>([this](const FixtureHttpServer::Request& r) {
        m_gate.Pass(r);
        return m_site->Handle(r);
    });
    QVERIFY(m_server->Start());
    m_site->SetBaseUrl(m_server->BaseUrl());
}

void TestDownloadList::init() {
    // Beside the private data home, so deleted files go to its trash even
    // where the temporary folder is a file system of its own.
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    m_dir = home.isEmpty() ? std::make_unique<QTemporaryDir>()
                           : std::make_unique<QTemporaryDir>(home + "/../work-XXXXXX");
    // Temporary files go to the test's own folder.
    qputenv("TMPDIR", QFile::encodeName(m_dir->filePath("tmp")));
    QDir().mkpath(m_dir->filePath("tmp"));
    m_saveDir = m_dir->filePath("save") + '/';
    restart();
    m_dlg->Settings().strSaveDir = m_saveDir;
    m_dlg->SaveSettings();
}

void TestDownloadList::cleanup() {
    m_gate.Open();
    CFolderPicker::SetChooser(nullptr);
    m_dlg.reset();
}

void TestDownloadList::restart() {
    m_dlg.reset();
    m_dlg = std::make_unique<CMainDlg>(
        ProgramLocations::resolve(m_dir->filePath("melodex"), m_dir->path(), m_dir->path()),
        CMainDlg::Options{SecretStore::Backend::FileOnly, QString::fromLatin1(m_server->BaseUrl()),
                          "fakesink sync=false"});
    m_dlg->SetProcessEnd([](int) {});
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
}

QString TestDownloadList::songUrl(int song, int mirror) const {
    const DemoSong& demo = DemoCatalogue::Songs()[song];
    return QStringLiteral("%1/songs/m%2/%3.%4")
        .arg(QString::fromLatin1(m_server->BaseUrl()))
        .arg(mirror)
        .arg(song)
        .arg(demo.type);
}

void TestDownloadList::addResult(int song, int mirror) {
    const DemoSong& demo = DemoCatalogue::Songs()[song];
    m_dlg->ResultList()->Model().AppendResult(
        {demo.title, demo.artist, demo.album, "8.00 M", demo.type, songUrl(song, mirror), 5});
}

int TestDownloadList::addFinished(const QString& path) {
    ResultListModel& rows = downloads();
    const int row = rows.InsertRow(rows.rowCount(), 0);
    rows.SetText(row, ResultListModel::TitleColumn, QFileInfo(path).completeBaseName());
    rows.SetText(row, ResultListModel::AddressColumn,
                 "http://127.0.0.1/" + QFileInfo(path).fileName());
    rows.SetText(row, ResultListModel::PathColumn, path);
    rows.Job(row)->strFinalPath = path;
    rows.Job(row)->nState = DownloadJob::Completed;
    rows.Job(row)->nLastPercent = 100;
    rows.SetImage(row, 2);
    return row;
}

void TestDownloadList::select(CMusicListCtrl* list, const QList<int>& rows) {
    list->clearSelection();
    for (const int row : rows)
        list->selectionModel()->select(list->model()->index(row, 1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TestDownloadList::clickButton(int id) {
    // Buttons follow the selection on the window's timer.
    QTRY_VERIFY(control<QPushButton>(id)->isEnabled());
    QTest::mouseClick(control<QPushButton>(id), Qt::LeftButton);
}

QByteArray TestDownloadList::read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void TestDownloadList::resultDownloadRunsToTheEnd() {
    // Searched on the demo engine: the song and its live version share
    // artist, size and type, so all four rows become one job.
    auto* keyword = control<QComboBox>(IDC_KEYWORD);
    keyword->setFocus();
    QInputMethodEvent typing;
    typing.setCommitString("月光");
    QApplication::sendEvent(keyword->lineEdit(), &typing);
    QTest::mouseClick(control<QPushButton>(IDC_SEARCH), Qt::LeftButton);
    ResultListModel& results = m_dlg->ResultList()->Model();
    QTRY_COMPARE_WITH_TIMEOUT(results.rowCount(), 4, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->Search().CurrentTask(), int(SearchSession::NoTask), 20000);

    m_gate.Close();
    select(m_dlg->ResultList(), {0});
    clickButton(IDC_DOWNLOAD);
    QCOMPARE(results.rowCount(), 0);
    QCOMPARE(downloads().rowCount(), 1);
    QCOMPARE(downloads().Job(0)->candidateUrls.size(), 4);
    QCOMPARE(downloads().Text(0, ResultListModel::TitleColumn), QString("月光小夜曲"));

    // The first segment arrives, the others wait at the gate.
    QTRY_COMPARE_WITH_TIMEOUT(downloads().Job(0)->nLastPercent, 25, 20000);
    QCOMPARE(state(0), int(DownloadJob::Downloading));
    QCOMPARE(image(0), 1);
    QCOMPARE(downloads().Text(0, ResultListModel::PathColumn), QString());

    m_gate.Open();
    QTRY_COMPARE_WITH_TIMEOUT(state(0), int(DownloadJob::Completed), 20000);
    QCOMPARE(image(0), 2);
    QCOMPARE(downloads().Job(0)->nLastPercent, 100);
    const QString path = m_saveDir + "月光小夜曲.mp3";
    QCOMPARE(downloads().Text(0, ResultListModel::PathColumn), path);
    QVERIFY(read(path) == m_samples.value("moonlight.mp3"));
}

void TestDownloadList::rowImagesFollowTheJob() {
    m_dlg->Settings().nMaxJobs = 1;
    m_dlg->SaveSettings();
    m_gate.Close();
    addResult(1); // 春天的约定
    addResult(2); // 海边的风
    // The first answer takes the one slot, so the second job is added once
    // the first holds it.
    select(m_dlg->ResultList(), {0});
    emit m_dlg->ResultList()->command(ID_DOWNLOAD_RESULTS);
    QTRY_COMPARE_WITH_TIMEOUT(downloads().Job(0)->nLastPercent, 25, 20000);
    QCOMPARE(image(0), 1);
    select(m_dlg->ResultList(), {0});
    emit m_dlg->ResultList()->command(ID_DOWNLOAD_RESULTS);
    QCOMPARE(downloads().rowCount(), 2);
    // The second is sized, then waits for the one slot.
    QTRY_COMPARE_WITH_TIMEOUT(state(1), int(DownloadJob::Queued), 20000);
    QCOMPARE(image(1), 0);

    // The stop button stops the selected job and hands its slot on.
    select(m_dlg->DownloadList(), {0});
    clickButton(IDC_STOP);
    QCOMPARE(state(0), int(DownloadJob::Stopped));
    QCOMPARE(image(0), 5);
    QCOMPARE(state(1), int(DownloadJob::Downloading));
    QCOMPARE(image(1), 1);

    // A double click on a stopped row starts it again: the slot is taken, so it queues.
    const QModelIndex first = downloads().index(0, 1);
    m_dlg->DownloadList()->setCurrentIndex(first);
    emit m_dlg->DownloadList()->doubleClicked(first);
    QCOMPARE(state(0), int(DownloadJob::Queued));
    QCOMPARE(image(0), 0);

    // Select all and stop stops both; restarting both gives the slot to the first.
    emit m_dlg->DownloadList()->command(ID_SELECT_ALL_DOWNLOADS);
    emit m_dlg->DownloadList()->command(ID_STOP_DOWNLOADS);
    QCOMPARE(QList<int>({image(0), image(1)}), QList<int>({5, 5}));
    emit m_dlg->DownloadList()->command(ID_RESTART_DOWNLOADS);
    QCOMPARE(QList<int>({state(0), state(1)}),
             QList<int>({DownloadJob::Downloading, DownloadJob::Queued}));

    m_gate.Open();
    QTRY_COMPARE_WITH_TIMEOUT(state(0), int(DownloadJob::Completed), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(state(1), int(DownloadJob::Completed), 20000);
    QCOMPARE(image(0), 2);
    QVERIFY(read(m_saveDir + "春天的约定.mp3") == m_samples.value("spring.mp3"));
    QVERIFY(read(m_saveDir + "海边的风.wma") == m_samples.value("seaside.wma"));
}

void TestDownloadList::doubleClickResult() {
    const QModelIndex row = m_dlg->ResultList()->model()->index(0, 1);
    m_dlg->ResultList()->setCurrentIndex(row);
    emit m_dlg->ResultList()->doubleClicked(row);
}

CSaveAsDlg* TestDownloadList::saveDialog(int timeoutMs) {
    auto* dialog = DialogTesting::OpenDialog<CSaveAsDlg>(QString::number(IDD_SAVE), timeoutMs);
    if (dialog && dialog->windowModality() != Qt::WindowModal)
        return nullptr;
    return dialog;
}

void TestDownloadList::doubleClickAsksForTheName() {
    using DialogTesting::Control;
    addResult(3); // 竹林深处, by 苏青, album 山水
    doubleClickResult();
    // The double click has returned with the dialog open: nothing is added yet.
    CSaveAsDlg* dialog = saveDialog();
    QVERIFY(dialog);
    QCOMPARE(downloads().rowCount(), 0);
    auto* name = Control<QLineEdit>(dialog, 1004);
    QCOMPARE(name->text(), QString("竹林深处.rm"));
    // The naming boxes rebuild the name.
    Control<QCheckBox>(dialog, 1060)->click(); // artist
    Control<QCheckBox>(dialog, 1059)->click(); // title
    QCOMPARE(name->text(), QString("竹林深处苏青.rm"));
    Control<QPushButton>(dialog, IDOK)->click();
    QCOMPARE(downloads().rowCount(), 1);
    QCOMPARE(m_dlg->ResultList()->Model().rowCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(state(0), int(DownloadJob::Completed), 20000);
    QCOMPARE(downloads().Text(0, ResultListModel::PathColumn), m_saveDir + "竹林深处苏青.rm");
    // OK keeps the dialog's naming for good.
    QCOMPARE(m_dlg->Settings().naming.nByArtist, 1);
    QCOMPARE(m_dlg->Settings().naming.nByTitle, 1);

    // Cancel: no row, the result stays.
    addResult(1);
    doubleClickResult();
    dialog = saveDialog();
    QVERIFY(dialog);
    Control<QPushButton>(dialog, IDCANCEL)->click();
    QCOMPARE(downloads().rowCount(), 1);
    QCOMPARE(m_dlg->ResultList()->Model().rowCount(), 1);

    // A new search clears the results while the dialog is open: OK still
    // downloads the chosen song.
    doubleClickResult();
    dialog = saveDialog();
    QVERIFY(dialog);
    m_dlg->ResultList()->Model().DeleteAllRows();
    Control<QPushButton>(dialog, IDOK)->click();
    QCOMPARE(downloads().rowCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(state(1), int(DownloadJob::Completed), 20000);
    QCOMPARE(downloads().Text(1, ResultListModel::PathColumn), m_saveDir + "春天的约定陈雨桐.mp3");
}

void TestDownloadList::savedDefaultsReachTheNextDownload() {
    using DialogTesting::Control;
    const QString otherDir = m_dir->filePath("other") + '/';
    addResult(1);
    doubleClickResult();
    CSaveAsDlg* dialog = saveDialog();
    QVERIFY(dialog);
    Control<QLineEdit>(dialog, 1002)->setText(otherDir);
    Control<QCheckBox>(dialog, 1006)->setChecked(true); // no prompt from now on
    Control<QPushButton>(dialog, 1005)->click();        // 保存为缺省属性
    Control<QPushButton>(dialog, IDCANCEL)->click();
    QCOMPARE(downloads().rowCount(), 0);
    QCOMPARE(m_dlg->Settings().strSaveDir, otherDir);

    // The saved defaults survive a restart and skip the dialog.
    restart();
    QCOMPARE(m_dlg->Settings().strSaveDir, otherDir);
    addResult(1);
    doubleClickResult();
    QVERIFY(!saveDialog(100));
    QCOMPARE(downloads().rowCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(state(0), int(DownloadJob::Completed), 20000);
    QCOMPARE(downloads().Text(0, ResultListModel::PathColumn), otherDir + "春天的约定.mp3");
}

void TestDownloadList::unfinishedJobsSurviveARestart() {
    m_gate.Close();
    addResult(0);
    select(m_dlg->ResultList(), {0});
    emit m_dlg->ResultList()->command(ID_DOWNLOAD_RESULTS);
    QTRY_COMPARE_WITH_TIMEOUT(downloads().Job(0)->nLastPercent, 25, 20000);
    emit m_dlg->ResultList()->command(ID_DOWNLOAD_RESULTS); // nothing selected: nothing added
    QCOMPARE(downloads().rowCount(), 1);

    m_dlg->ShutdownSequence();
    const QString listFile = m_dir->filePath("Download.dat");
    QVERIFY(QFile::exists(listFile));
    m_gate.Open();
    restart();
    QCOMPARE(downloads().rowCount(), 1);
    QCOMPARE(state(0), int(DownloadJob::Stopped));
    QCOMPARE(image(0), 5);
    QCOMPARE(downloads().Job(0)->nLastPercent, 25);

    // Restarted from the menu, it continues from its saved positions.
    select(m_dlg->DownloadList(), {0});
    emit m_dlg->DownloadList()->command(ID_RESTART_DOWNLOADS);
    QTRY_COMPARE_WITH_TIMEOUT(state(0), int(DownloadJob::Completed), 20000);
    QVERIFY(read(m_saveDir + "月光小夜曲.mp3") == m_samples.value("moonlight.mp3"));
}

void TestDownloadList::menuEnablingAndSimpleCommands() {
    QDir().mkpath(m_saveDir);
    const QString song = m_saveDir + "song.mp3";
    QFile(song).open(QIODevice::WriteOnly);
    addFinished(song);
    addFinished(m_saveDir + "other.mp3");
    CMusicListCtrl* list = m_dlg->DownloadList();

    emit list->command(ID_SELECT_ALL_DOWNLOADS);
    QCOMPARE(list->SelectedRows(), QList<int>({0, 1}));
    emit list->command(ID_COPY_DOWNLOAD_URLS);
    QCOMPARE(QApplication::clipboard()->text(),
             QString("http://127.0.0.1/song.mp3\r\nhttp://127.0.0.1/other.mp3\r\n"));

    DesktopOpener desktop;
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    emit list->command(ID_OPEN_DOWNLOAD_FOLDER);
    // A double click on a finished row plays it.
    const QModelIndex row = downloads().index(0, 1);
    list->setCurrentIndex(row);
    emit list->doubleClicked(row);
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(desktop.opened, QList<QUrl>({QUrl::fromLocalFile(m_saveDir)}));
    QCOMPARE(m_dlg->Playback().MediaPlayer().URL(), song);
}

void TestDownloadList::copyAndMoveWithAConflict() {
    QDir().mkpath(m_saveDir);
    const QString target = m_dir->filePath("target");
    QDir().mkpath(target);
    for (const char* name : {"a.mp3", "b.mp3"}) {
        QFile file(m_saveDir + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("new ") + name);
        addFinished(file.fileName());
    }
    QFile old(target + "/a.mp3");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    CFolderPicker::SetChooser(
        [&](QWidget*, const QString&, const CFolderPicker::Answer& answer) { answer(target); });
    CMusicListCtrl* list = m_dlg->DownloadList();
    select(list, {0, 1});

    // Copy: the taken name is asked about; keep both.
    emit list->command(ID_COPY_DOWNLOADS_TO);
    QDialog* dialog = DialogTesting::OpenDialog("fileTransfer");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Copying To......"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QWidget*>("keepBoth")->isVisible(), 20000);
    dialog->findChild<QPushButton*>("keepBoth")->click();
    QTRY_COMPARE_WITH_TIMEOUT(QDir(target).entryList(QDir::Files),
                              QStringList({"a(1).mp3", "a.mp3", "b.mp3"}), 20000);
    QCOMPARE(read(target + "/a(1).mp3"), QByteArray("new a.mp3"));
    QCOMPARE(read(target + "/a.mp3"), QByteArray("old"));
    QVERIFY(QFile::exists(m_saveDir + "a.mp3"));

    // Move: replace; the rows follow their files.
    QTRY_VERIFY(!DialogTesting::OpenDialog("fileTransfer", 0));
    emit list->command(ID_MOVE_DOWNLOADS_TO);
    dialog = DialogTesting::OpenDialog("fileTransfer");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Moving To......"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QWidget*>("replace")->isVisible(), 20000);
    dialog->findChild<QCheckBox*>("forAll")->setChecked(true);
    dialog->findChild<QPushButton*>("replace")->click();
    QTRY_COMPARE_WITH_TIMEOUT(downloads().Text(1, ResultListModel::PathColumn), target + "/b.mp3",
                              20000);
    QCOMPARE(downloads().Text(0, ResultListModel::PathColumn), target + "/a.mp3");
    QCOMPARE(read(target + "/a.mp3"), QByteArray("new a.mp3"));
    QCOMPARE(QDir(m_saveDir).entryList(QDir::Files), QStringList());

    // No folder chosen: nothing happens.
    CFolderPicker::SetChooser(
        [](QWidget*, const QString&, const CFolderPicker::Answer& answer) { answer(QString()); });
    QTRY_VERIFY(!DialogTesting::OpenDialog("fileTransfer", 0));
    emit list->command(ID_COPY_DOWNLOADS_TO);
    QVERIFY(!DialogTesting::OpenDialog("fileTransfer", 50));
}

void TestDownloadList::deleteKeepsOrTrashesFiles_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes: the file goes to the trash") << true;
    QTest::newRow("no: the file stays") << false;
}

void TestDownloadList::deleteKeepsOrTrashesFiles() {
    QFETCH(bool, yes);
    QDir().mkpath(m_saveDir);
    const QString song = m_saveDir + "song.mp3";
    QFile file(song);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("music");
    file.close();
    addFinished(song);
    // An unfinished row: its temporary file goes whatever the answer.
    const QString temp = m_dir->filePath("tmp/part.mp3.tmp");
    QFile partial(temp);
    QVERIFY(partial.open(QIODevice::WriteOnly));
    partial.close();
    const int stopped = downloads().InsertRow(1, 0);
    downloads().Job(stopped)->strTempPath = temp;
    downloads().SetImage(stopped, 5);

    emit m_dlg->DownloadList()->command(ID_SELECT_ALL_DOWNLOADS);
    emit m_dlg->DownloadList()->command(ID_DELETE_DOWNLOADS);
    // The rows stay until the question is answered.
    QCOMPARE(downloads().rowCount(), 2);
    QCOMPARE(DialogTesting::Answer(yes ? QMessageBox::Yes : QMessageBox::No),
             QString("是同时否删除已下载文件？"));
    QCOMPARE(downloads().rowCount(), 0);
    QVERIFY(!QFile::exists(temp));
    QCOMPARE(QFile::exists(song), !yes);
    const QString trashed =
        QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("Trash/files/song.mp3");
    if (yes)
        QCOMPARE(read(trashed), QByteArray("music"));
}

QTEST_MAIN(TestDownloadList)
#include "tst_downloadlist.moc"
