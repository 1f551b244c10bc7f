#include "CFolderPicker.h"
#include "CMainDlg.h"
#include "CMusicListCtrl.h"
#include "ResourceIds.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Res;

namespace {

// Answers the dialogs a command opens (the save dialog, message boxes)
// while it lives, with what the test says.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(std::function<void(QDialog*)> answer) : m_answer(std::move(answer)) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                // The main window is a dialog too.
                if (dialog && dialog->isVisible() && !qobject_cast<CMainDlg*>(dialog) &&
                    !m_seen.contains(dialog)) {
                    m_seen << dialog;
                    m_answer(dialog);
                }
            }
        });
        m_timer.start(5);
    }
    int Count() const { return static_cast<int>(m_seen.size()); }

private:
    std::function<void(QDialog*)> m_answer;
    QList<QDialog*> m_seen;
    QTimer m_timer;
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
    void init();
    void cleanup();
    void menuEnablingAndSimpleCommands();
    void copyAndMoveWithAConflict();
    void deleteKeepsOrTrashesFiles_data();
    void deleteKeepsOrTrashesFiles();

private:
    template <class T = QWidget> T* control(int id) const {
        return m_dlg->findChild<T*>(QString::number(id));
    }
    void restart();
    // A finished download row for a file.
    int addFinished(const QString& path);
    void select(CMusicListCtrl* list, const QList<int>& rows);
    static QByteArray read(const QString& path);
    ResultListModel& downloads() const { return m_dlg->DownloadList()->Model(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_saveDir;
    std::unique_ptr<CMainDlg> m_dlg;
};

void TestDownloadList::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Temporary files go to the test's own folder.
    qputenv("TMPDIR", QFile::encodeName(m_dir->filePath("tmp")));
    QDir().mkpath(m_dir->filePath("tmp"));
    m_saveDir = m_dir->filePath("save") + '/';
    restart();
    m_dlg->Settings().strSaveDir = m_saveDir;
    m_dlg->SaveSettings();
}

void TestDownloadList::cleanup() {
    CFolderPicker::SetChooser(nullptr);
    m_dlg.reset();
}

void TestDownloadList::restart() {
    m_dlg.reset();
    m_dlg = std::make_unique<CMainDlg>(
        ProgramLocations::resolve(m_dir->filePath("melodex"), m_dir->path(), m_dir->path()),
        CMainDlg::Options{SecretStore::Backend::FileOnly, {}});
    m_dlg->SetProcessEnd([](int) {});
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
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

QByteArray TestDownloadList::read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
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
    QCOMPARE(desktop.opened,
             QList<QUrl>({QUrl::fromLocalFile(m_saveDir), QUrl::fromLocalFile(song)}));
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
    CFolderPicker::SetChooser([&](QWidget*, const QString&) { return target; });
    CMusicListCtrl* list = m_dlg->DownloadList();
    select(list, {0, 1});

    {
        // Copy: the taken name is asked about; keep both.
        DialogAnswerer keepBoth([](QDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("Copying To......"));
            QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QWidget*>("keepBoth")->isVisible(), 20000);
            dialog->findChild<QPushButton*>("keepBoth")->click();
        });
        emit list->command(ID_COPY_DOWNLOADS_TO);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(target).entryList(QDir::Files),
                                  QStringList({"a(1).mp3", "a.mp3", "b.mp3"}), 20000);
    }
    QCOMPARE(read(target + "/a(1).mp3"), QByteArray("new a.mp3"));
    QCOMPARE(read(target + "/a.mp3"), QByteArray("old"));
    QVERIFY(QFile::exists(m_saveDir + "a.mp3"));

    // Move: replace; the rows follow their files.
    DialogAnswerer replace([](QDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("Moving To......"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QWidget*>("replace")->isVisible(), 20000);
        dialog->findChild<QCheckBox*>("forAll")->setChecked(true);
        dialog->findChild<QPushButton*>("replace")->click();
    });
    emit list->command(ID_MOVE_DOWNLOADS_TO);
    QTRY_COMPARE_WITH_TIMEOUT(downloads().Text(1, ResultListModel::PathColumn), target + "/b.mp3",
                              20000);
    QCOMPARE(downloads().Text(0, ResultListModel::PathColumn), target + "/a.mp3");
    QCOMPARE(read(target + "/a.mp3"), QByteArray("new a.mp3"));
    QCOMPARE(QDir(m_saveDir).entryList(QDir::Files), QStringList());

    // No folder chosen: nothing happens.
    CFolderPicker::SetChooser([](QWidget*, const QString&) { return QString(); });
    DialogAnswerer none([](QDialog* dialog) { dialog->reject(); });
    emit list->command(ID_COPY_DOWNLOADS_TO);
    QTest::qWait(50);
    QCOMPARE(none.Count(), 0);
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

    QStringList asked;
    DialogAnswerer answer([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        asked << box->text();
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    emit m_dlg->DownloadList()->command(ID_SELECT_ALL_DOWNLOADS);
    emit m_dlg->DownloadList()->command(ID_DELETE_DOWNLOADS);
    QCOMPARE(asked, QStringList{"是同时否删除已下载文件？"});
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
