/*
 * Drives the player's commands against real list widgets, a play/pause button, a status line and a
 * player strip, all parented to one bare QWidget, and checks how the player, the lists and the
 * status text respond. Each test builds a fresh Views, fills the lists through their models and
 * selects rows. It then either calls PlayerCommands::Run with a command id or invokes a list's own
 * command, and waits with QTRY_* for the asynchronous player to reach a state. A local demo engine
 * started once in initTestCase serves songs for the streaming cases, and a temporary directory
 * holds the FIFO and text file that the failure cases need. Many checks compare the play list's
 * row paths with the player's item paths, which must stay in step after every add, remove, clear
 * and sort.
 */
#include "CLibraryList.h"
#include "CMusicListCtrl.h"
#include "CPlayerStrip.h"
#include "DemoEngineServer.h"
#include "LibraryColumn.h"
#include "LibraryCommand.h"
#include "PlayListController.h"
#include "Player.h"
#include "PlayerCommands.h"
#include "PlayerTestKit.h"
#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "SortToggle.h"
#include "StringTable.h"
#include "TagReader.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include <sys/stat.h>

using namespace Res;

namespace {
using namespace PlayerTestKit;

// QIcon has no equality operator, so both icons are rendered at 16x16 and the two images compared;
// icons that differ only at other sizes would compare equal.
bool SameIcon(const QIcon& a, const QIcon& b) {
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

// The window's parts that the player's commands work on, without the window.
struct Views {
    // Declared first so it exists before the widgets that take it as parent, and as their parent
    // it deletes them; members are destroyed in reverse order, so commands goes before the widgets
    // it refers to.
    QWidget window;
    CMusicListCtrl* results = new CMusicListCtrl(IDC_RESULT_LIST, false, &window);
    CMusicListCtrl* downloads = new CMusicListCtrl(IDC_DOWNLOAD_LIST, true, &window);
    CLibraryList* library = new CLibraryList(IDC_LIBRARY_LIST, false, &window);
    CLibraryList* playList = new CLibraryList(IDC_PLAY_LIST, true, &window);
    QPushButton* playPause = new QPushButton(QStringLiteral("停止"), &window);
    QLineEdit* status = new QLineEdit(&window);
    // Initialized after every widget pointer above because its constructor receives them; the
    // declaration order, not the constructor's initializer list, decides this.
    PlayerCommands commands;
    // Set in the constructor only after commands exists, because the strip is built on commands'
    // player.
    CPlayerStrip* strip;

    // sink goes straight to PlayerCommands; the tests pass a kit constant, an empty string or a
    // name no element has, to reach working and failing players.
    explicit Views(const QString& sink)
        : commands({results, downloads, library, playList, playPause, status}, sink, &window),
          strip(new CPlayerStrip(commands.MediaPlayer(), &window)) {}

    Player& player() { return commands.MediaPlayer(); }
    // Paths of the play list's rows in row order, for comparing with itemPaths.
    QStringList playListPaths() const {
        QStringList paths;
        for (int row = 0; row < playList->Model().rowCount(); ++row)
            paths << playList->Model().Record(row).path;
        return paths;
    }
    // Paths of the player's items in the player's own order; equal to playListPaths whenever the
    // two are kept in step.
    QStringList itemPaths() {
        QStringList paths;
        for (int item = 0; item < player().Count(); ++item)
            paths << player().Item(item).Path();
        return paths;
    }
    // Appends one kit Record per name at the end of the library model, so the names become rows 0,
    // 1, 2 and so on in the order given.
    void addLibraryRows(const std::vector<const char*>& names) {
        for (const char* name : names)
            library->Model().InsertRecord(Record(name), library->Model().rowCount());
    }
    // Appends a download row holding a link and a saved path; the audition cases treat an empty
    // path as an unfinished download and a non-empty one as a finished file.
    void addDownload(const QString& link, const QString& path) {
        ResultListModel& rows = downloads->Model();
        const int row = rows.InsertRow(rows.rowCount(), 0);
        rows.SetText(row, ResultListModel::AddressColumn, link);
        rows.SetText(row, ResultListModel::PathColumn, path);
    }
};

// Adds the whole row to the current selection without clearing it, so repeated calls build a
// multi-row selection.
void Select(QAbstractItemView* view, int row) {
    view->selectionModel()->select(view->model()->index(row, 1),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
} // namespace

// Widget tests need a QApplication, which QTEST_MAIN at the end supplies.
class TestPlayerGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void auditionPicksItsSource_data();
    void auditionPicksItsSource();
    void downloadLinkStreamsFromTheEngine();
    void playButtonFollowsThePlayState();
    void selectionFollowsTheCurrentItem();
    void doubleClicksAddAndPlay();
    void playListMenu();
    void sortingUsesTheSharedToggle();
    void seekSliderFollowsAndSeeks();
    void timeText_data();
    void timeText();
    void withoutAPlayerAuditionSaysSo();
    void statusLineTellsWhatCannotPlay_data();
    void statusLineTellsWhatCannotPlay();
    void longTitlesAreElided();

private:
    // Started once in initTestCase and shared by every test that streams from it or builds a
    // download link from its Base address.
    DemoEngineServer m_engine{MELODEX_SAMPLES_DIR};
    // Lives as long as the test object, so the FIFO and text file made by the data function still
    // exist when each row runs.
    QTemporaryDir m_dir;
};

// If the engine fails to start, initTestCase fails and Qt Test runs no other test function.
void TestPlayerGui::initTestCase() {
    QVERIFY(m_engine.Start());
}

// Each row selects the result, the download, both or neither, and gives the source the audition
// must pick, or an empty expected URL where it must refuse. The download link is written in upper
// case, and the unfinished-download row expects it played unchanged, so the scheme check must not
// depend on case.
void TestPlayerGui::auditionPicksItsSource_data() {
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("resultLink");
    QTest::addColumn<QString>("downloadLink");
    QTest::addColumn<QString>("savedPath");
    QTest::addColumn<QString>("expected");
    const QString link = "http://127.0.0.1:9/result.mp3";
    const QString downloadLink = "HTTPS://127.0.0.1:9/download.mp3";
    QTest::newRow("both selected: the result wins")
        << true << true << link << downloadLink << Sample("etude.mp3") << link;
    // A non-empty saved path marks the download finished, so its local file is played rather than
    // its link.
    QTest::newRow("finished download: its file")
        << false << true << link << downloadLink << Sample("etude.mp3") << Sample("etude.mp3");
    QTest::newRow("unfinished download: its link")
        << false << true << link << downloadLink << QString() << downloadLink;
    QTest::newRow("nothing selected")
        << false << false << link << downloadLink << QString() << QString();
    // Links come from remote pages and never name a local file.
    QTest::newRow("result link to a local path")
        << true << false << Sample("etude.mp3") << downloadLink << QString() << QString();
    // A file: address is refused just like a bare local path; expected is empty, and the test then
    // looks for the http hint in the status line.
    QTest::newRow("result link to a file address")
        << true << false << "file:///dev/zero" << downloadLink << QString() << QString();
    QTest::newRow("download link to a local path")
        << false << true << link << Sample("etude.mp3") << QString() << QString();
}

void TestPlayerGui::auditionPicksItsSource() {
    QFETCH(bool, result);
    QFETCH(bool, download);
    QFETCH(QString, resultLink);
    QFETCH(QString, downloadLink);
    QFETCH(QString, savedPath);
    QFETCH(QString, expected);
    Views views(kFastSink);
    // Row 0 of the results carries resultLink, and row 0 of the downloads carries downloadLink and
    // savedPath.
    views.results->Model().AppendResult({"result", "", "", "", "", resultLink, 1});
    views.addDownload(downloadLink, savedPath);
    if (result)
        Select(views.results, 0);
    if (download)
        Select(views.downloads, 0);
    views.commands.Run(ID_AUDITION);
    QCOMPARE(views.player().URL(), expected);
    // Only a result carries a title to pass on, so the title is checked only when the result won.
    if (result && !expected.isEmpty())
        QCOMPARE(views.player().CurrentTitle(), QString("result"));
    // When something was selected but nothing played, the status line must explain the refusal and
    // mention http.
    if ((result || download) && expected.isEmpty())
        QVERIFY(views.status->text().contains("http"));
    // An audition adds nothing to the play list.
    QCOMPARE(views.playList->Model().rowCount(), 0);
}

// Streams a real download link from the demo engine through to its end.
void TestPlayerGui::downloadLinkStreamsFromTheEngine() {
    Views views(kFastSink);
    views.addDownload(m_engine.Base() + "/songs/m0/1.mp3", QString());
    Select(views.downloads, 0);
    // Every state change is recorded because Playing may last only briefly before the song ends,
    // and a single later poll could miss it.
    QList<Player::State> states;
    connect(&views.player(), &Player::PlayStateChange, this,
            [&] { states << views.player().PlayState(); });
    views.commands.Run(IDC_AUDITION);
    QTRY_VERIFY(states.contains(Player::State::Playing));
    // Having played through, the player returns to Stopped on its own, and the status line stays
    // empty because nothing failed.
    QTRY_COMPARE(views.player().PlayState(), Player::State::Stopped);
    QVERIFY2(views.status->text().isEmpty(), qPrintable(views.status->text()));
}

// Here IDC_PLAYER_STOP toggles between pausing and resuming, and both the window's button and the
// strip's button must follow each change.
void TestPlayerGui::playButtonFollowsThePlayState() {
    Views views(kClockSink);
    views.addLibraryRows({"moonlight.mp3"});
    Select(views.library, 0);
    views.commands.Run(IDC_PLAYER_ADD);
    // While the stream starts, a click pauses it, and the buttons say so.
    auto* stripButton = views.strip->findChild<QToolButton*>("playPause");
    // Right after the add, before the stream has started, the button already offers pause.
    QCOMPARE(views.playPause->text(), LoadResString(IDS_PAUSE));
    QCOMPARE(stripButton->toolTip(), QStringLiteral("暂停"));
    views.commands.Run(IDC_PLAYER_STOP);
    // The text flips as soon as the command runs, while the player reaches Paused only later,
    // which QTRY then waits for.
    QCOMPARE(views.playPause->text(), LoadResString(IDS_PLAY));
    QCOMPARE(stripButton->toolTip(), QStringLiteral("播放"));
    QTRY_COMPARE(views.player().PlayState(), Player::State::Paused);
    QCOMPARE(views.playPause->text(), LoadResString(IDS_PLAY));
    views.commands.Run(IDC_PLAYER_STOP);
    QTRY_COMPARE(views.player().PlayState(), Player::State::Playing);
    QCOMPARE(views.playPause->text(), LoadResString(IDS_PAUSE));
    // While playing, the button shows the IDI_STOP icon; once paused it shows IDI_AUDITION, as
    // checked below.
    QVERIFY(SameIcon(views.playPause->icon(), ResourceIcons::icon(IDI_STOP)));
    QCOMPARE(stripButton->toolTip(), QStringLiteral("暂停"));

    views.commands.Run(IDC_PLAYER_STOP);
    QTRY_COMPARE(views.playPause->text(), LoadResString(IDS_PLAY));
    QVERIFY(SameIcon(views.playPause->icon(), ResourceIcons::icon(IDI_AUDITION)));
    QTRY_COMPARE(views.player().PlayState(), Player::State::Paused);

    views.commands.Run(IDC_PLAYER_STOP);
    QTRY_COMPARE(views.playPause->text(), LoadResString(IDS_PAUSE));
    // Stopped from the strip, the button offers play again.
    views.strip->findChild<QToolButton*>("stop")->click();
    QTRY_COMPARE(views.playPause->text(), LoadResString(IDS_PLAY));
}

// With three rows added, the player goes through them in order, and as each becomes current the
// matching play-list row becomes the only selection, so the recorded selections are {0}, {1}, {2}.
void TestPlayerGui::selectionFollowsTheCurrentItem() {
    Views views(kFastSink);
    views.addLibraryRows({"etude.mp3", "spring.mp3", "moonlight.mp3"});
    QList<QList<int>> selections;
    // Runs after the commands' own handler, which was connected first.
    connect(&views.player(), &Player::CurrentItemChange, this,
            [&] { selections << views.playList->SelectedRows(); });
    for (int row = 0; row < 3; ++row)
        Select(views.library, row);
    views.commands.Run(IDC_PLAYER_ADD);
    QTRY_COMPARE(selections, QList<QList<int>>({{0}, {1}, {2}}));
    // After the last item ends and the player stops, the last row stays selected.
    QTRY_COMPARE(views.player().PlayState(), Player::State::Stopped);
    QCOMPARE(views.playList->SelectedRows(), QList<int>({2}));
}

// Running a list's own id acts as a double-click on that list's current row.
void TestPlayerGui::doubleClicksAddAndPlay() {
    Views views(kClockSink);
    views.addLibraryRows({"moonlight.mp3", "spring.mp3"});
    // Only row 1, spring.mp3, is current, so only it is added and played.
    views.library->setCurrentIndex(views.library->model()->index(1, 1));
    views.commands.Run(IDC_LIBRARY_LIST);
    QCOMPARE(views.playListPaths(), QStringList({Sample("spring.mp3")}));
    QTRY_COMPARE(views.player().PlayState(), Player::State::Playing);

    // The library list's own "播放" does what button 1037 does.
    views.library->SelectOnly(0);
    // With row 0 selected, moonlight.mp3 is appended after spring.mp3, and the current item stays
    // at index 0 rather than moving to the new row.
    views.library->OnCommand(ID_LIB_PLAY);
    QCOMPARE(views.playListPaths(), QStringList({Sample("spring.mp3"), Sample("moonlight.mp3")}));
    QCOMPARE(views.player().CurrentIndex(), 0);
    QCOMPARE(views.itemPaths(), views.playListPaths());

    // Double-clicking play-list row 1 makes player item 1 current and selects that row.
    views.playList->setCurrentIndex(views.playList->model()->index(1, 1));
    views.commands.Run(IDC_PLAY_LIST);
    QCOMPARE(views.player().CurrentIndex(), 1);
    QCOMPARE(views.playList->SelectedRows(), QList<int>({1}));
}

// Checks which menu commands the play list enables, and what play, remove and clear do to both the
// list and the player.
void TestPlayerGui::playListMenu() {
    Views views(kClockSink);
    views.addLibraryRows({"moonlight.mp3", "spring.mp3", "seaside.wma", "bamboo.rm", "etude.mp3"});
    views.library->selectAll();
    views.commands.Run(IDC_PLAYER_ADD);
    CLibraryList* list = views.playList;
    // Library commands have no place in the play list's menu.
    list->clearSelection();
    // With no rows selected, play and remove are off but clear is on, because the list is not
    // empty.
    QVERIFY(!list->IsCommandEnabled(ID_PLAYLIST_PLAY));
    QVERIFY(!list->IsCommandEnabled(ID_PLAYLIST_REMOVE));
    QVERIFY(list->IsCommandEnabled(ID_PLAYLIST_CLEAR));
    Select(list, 1);
    Select(list, 3);
    QVERIFY(!list->IsCommandEnabled(ID_LIB_DELETE_FILES));
    QVERIFY(!views.library->IsCommandEnabled(ID_PLAYLIST_CLEAR));

    // With rows 1 and 3 selected, play starts the first of them, index 1.
    list->OnCommand(ID_PLAYLIST_PLAY);
    QCOMPARE(views.player().CurrentIndex(), 1);
    // Row 3 is added to the selection so that rows 1 and 3, spring.mp3 and bamboo.rm, are removed,
    // leaving moonlight.mp3, seaside.wma and etude.mp3 in that order.
    Select(list, 3);
    list->OnCommand(ID_PLAYLIST_REMOVE);
    QCOMPARE(views.playListPaths(),
             QStringList({Sample("moonlight.mp3"), Sample("seaside.wma"), Sample("etude.mp3")}));
    QCOMPARE(views.itemPaths(), views.playListPaths());

    list->OnCommand(ID_PLAYLIST_CLEAR);
    QCOMPARE(list->Model().rowCount(), 0);
    QCOMPARE(views.player().Count(), 0);
    // Once the list is empty, clear has nothing to do and is disabled.
    QVERIFY(!list->IsCommandEnabled(ID_PLAYLIST_CLEAR));
}

// g_bSortToggle is a global shared with the sorting code; the test sets it, clicks headers, and
// checks that the size click clears it.
void TestPlayerGui::sortingUsesTheSharedToggle() {
    Views views(kClockSink);
    views.addLibraryRows({"spring.mp3", "etude.mp3", "moonlight.mp3"});
    views.library->selectAll();
    views.commands.Run(IDC_PLAYER_ADD);
    g_bSortToggle = true;
    QHeaderView* header = views.playList->horizontalHeader();
    const auto titles = [&] {
        QStringList texts;
        for (int row = 0; row < views.playList->Model().rowCount(); ++row)
            texts << views.playList->Model().Record(row).title;
        return texts;
    };
    // The expected orders come from sorting the titles here, independently of the list's own
    // sorting.
    QStringList ascending = titles();
    std::sort(ascending.begin(), ascending.end());
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());

    // Emitting the header's signal stands in for a click; each sort must reorder the player's
    // items the same way as the rows.
    emit header->sectionClicked(ColTitle);
    QCOMPARE(titles(), ascending);
    QCOMPARE(views.itemPaths(), views.playListPaths());
    emit header->sectionClicked(ColTitle);
    QCOMPARE(titles(), descending);
    QCOMPARE(views.itemPaths(), views.playListPaths());
    // The first number-column click after two sorts shows the largest first.
    emit header->sectionClicked(ColSize);
    // Only the first and last of the three rows are compared, which is enough to tell
    // largest-first from smallest-first.
    QVERIFY(views.playList->Model().Record(0).fileSize >=
            views.playList->Model().Record(2).fileSize);
    QVERIFY(!g_bSortToggle);
    QCOMPARE(views.itemPaths(), views.playListPaths());
    // Sorting moves items but not the current song: spring.mp3 stays current wherever it lands.
    QCOMPARE(views.player().Item(views.player().CurrentIndex()).Path(), Sample("spring.mp3"));
}

// Slider values are milliseconds: a value over 200 shows playback has moved, and a maximum within
// 500 of 6000 matches the 0:06 total in the time label.
void TestPlayerGui::seekSliderFollowsAndSeeks() {
    Views views(kClockSink);
    views.addLibraryRows({"moonlight.mp3"});
    Select(views.library, 0);
    views.commands.Run(IDC_PLAYER_ADD);
    auto* slider = views.strip->findChild<QSlider*>("seek");
    auto* time = views.strip->findChild<QLabel*>("time");
    QTRY_VERIFY(slider->value() > 200);
    QVERIFY(qAbs(slider->maximum() - 6000) < 500);
    QVERIFY(time->text().endsWith("/ 0:06"));
    QCOMPARE(views.strip->findChild<QLabel*>("title")->text(), Record("moonlight.mp3").title);

    // setValue alone does not seek; the seek happens when the release signal is emitted, as it
    // would be when a drag ends.
    slider->setValue(4500);
    emit slider->sliderReleased();
    QTRY_VERIFY(qAbs(views.player().Position() - 4500) < 1000);
    // The slider must not jump back to its pre-seek position on its next refresh.
    QTRY_VERIFY(slider->value() >= 4000);
    // The label follows on the strip's next refresh.
    QTRY_VERIFY(time->text().startsWith("0:04") || time->text().startsWith("0:05"));
}

// -1 stands for an unknown length. 59999 ms shows 0:59, so seconds are cut, not rounded. 754000 ms
// is 754 s, or 12 min 34 s. 3723000 ms is 3723 s, or 1 h 2 min 3 s, shown with an hour field and
// two-digit minutes.
void TestPlayerGui::timeText_data() {
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown") << qint64(-1) << "--:--";
    QTest::newRow("zero") << qint64(0) << "0:00";
    QTest::newRow("under a minute") << qint64(59999) << "0:59";
    QTest::newRow("minutes") << qint64(754000) << "12:34";
    QTest::newRow("an hour") << qint64(3723000) << "1:02:03";
}

void TestPlayerGui::timeText() {
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(CPlayerStrip::TimeText(milliseconds), text);
}

// A sink name that no element has leaves the commands without a working player.
void TestPlayerGui::withoutAPlayerAuditionSaysSo() {
    Views views(QStringLiteral("no_such_sink_element"));
    views.results->Model().AppendResult({"result", "", "", "", "", "http://127.0.0.1:9/a.mp3", 1});
    Select(views.results, 0);
    views.commands.Run(IDC_AUDITION);
    // The audition fails with a status message, and the strip is disabled.
    QVERIFY(views.status->text().startsWith(QStringLiteral("无法试听")));
    QVERIFY(!views.strip->isEnabled());
    // The play list still takes rows.
    views.addLibraryRows({"etude.mp3"});
    Select(views.library, 0);
    views.commands.Run(IDC_PLAYER_ADD);
    // Even without a working player, the added row is mirrored in the player's item list.
    QCOMPARE(views.itemPaths(), views.playListPaths());
}

// command: what takes the file, an audition of a download saved there, a
// library row of it, or the open dialog given it and a good file.
void TestPlayerGui::statusLineTellsWhatCannotPlay_data() {
    QTest::addColumn<QString>("sink");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("savedPath");
    QTest::addColumn<QString>("status");
    // mkfifo fails if the name already exists; the data function runs once, so one FIFO serves
    // every row.
    const QString fifo = m_dir.filePath("pipe.mp3");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A file named .mp3 whose 2300 bytes are 100 copies of a plain-text line, so it has a sound
    // file's name but no frames.
    const QString text = m_dir.filePath("words.mp3");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("plain words, no frames\n").repeated(100));
    // An empty sink together with the NoSoundDevice object in the test gives the no-device
    // message; the saved path is a good sample, so only the device can fail.
    QTest::newRow("no sound device") << QString() << int(IDC_AUDITION) << Sample("etude.mp3")
                                     << QStringLiteral("无法试听：没有可用的声音设备");
    QTest::newRow("download saved as a FIFO")
        << kFastSink << int(IDC_AUDITION) << fifo << QStringLiteral("无法播放：pipe.mp3");
    // The message names only the last part of the path, which is the directory's own name.
    QTest::newRow("download saved as a directory")
        << kFastSink << int(IDC_AUDITION) << m_dir.path()
        << "无法播放：" + QFileInfo(m_dir.path()).fileName();
    QTest::newRow("library row now a FIFO")
        << kFastSink << int(IDC_PLAYER_ADD) << fifo << QStringLiteral("无法添加：pipe.mp3");
    QTest::newRow("opened FIFO") << kFastSink << int(IDC_PLAYER_OPEN) << fifo
                                 << QStringLiteral("无法添加：pipe.mp3");
    QTest::newRow("opened text") << kFastSink << int(IDC_PLAYER_OPEN) << text
                                 << QStringLiteral("无法添加：words.mp3");
}

void TestPlayerGui::statusLineTellsWhatCannotPlay() {
    QFETCH(QString, sink);
    QFETCH(int, command);
    QFETCH(QString, savedPath);
    QFETCH(QString, status);
    // Created before views, so it is destroyed after them and stays in force for the whole row.
    NoSoundDevice noDevice;
    Views views(sink);
    // The audition case puts savedPath on a finished download, the add case puts it on a library
    // row, and the open case passes it through the dialog below.
    if (command == IDC_AUDITION) {
        views.addDownload(m_engine.Base() + "/songs/m0/1.mp3", savedPath);
        Select(views.downloads, 0);
    } else if (command == IDC_PLAYER_ADD) {
        MediaFileInfo row = Record("etude.mp3");
        row.path = savedPath;
        views.library->Model().InsertRecord(row, 0);
        Select(views.library, 0);
    }
    views.commands.Run(command);
    if (command == IDC_PLAYER_OPEN) {
        // The open command leaves a QFileDialog under the window; emitting filesSelected stands in
        // for choosing the bad file plus a good one.
        auto* dialog = views.window.findChild<QFileDialog*>();
        QVERIFY(dialog);
        emit dialog->filesSelected({savedPath, Sample("etude.mp3")});
        // Only the good file reaches the play list, while the status line names the refused one.
        QCOMPARE(views.playListPaths(), QStringList({Sample("etude.mp3")}));
    }
    QTRY_COMPARE(views.status->text(), status);
    // Stopped so that playback from this row does not run on into the next.
    views.player().Stop();
}

// The strip keeps its width whatever plays; the tip holds the whole title.
void TestPlayerGui::longTitlesAreElided() {
    Views views(kClockSink);
    // The window is shown so the label gets a real width to elide against.
    views.window.resize(420, 80);
    views.strip->setGeometry(0, 0, 420, 64);
    views.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&views.window));
    // Eight copies of the text make a title far wider than the 420-pixel strip.
    const QString title = QStringLiteral("一首名字很长很长的歌").repeated(8);
    views.player().SetURL(Sample("moonlight.mp3"), title);
    auto* label = views.strip->findChild<QLabel*>("title");
    QTRY_COMPARE(label->toolTip(), title);
    // U+2026 is the ellipsis character: the label shows a shortened title that fits its width,
    // while the tooltip keeps the whole title.
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QCOMPARE(views.strip->width(), 420);

    // At 4000 pixels the whole title fits, and the label shows it in full.
    views.strip->setGeometry(0, 0, 4000, 64);
    QTRY_COMPARE(label->text(), title);
    views.player().Stop();
}

QTEST_MAIN(TestPlayerGui)
#include "tst_playergui.moc"
