/*
 * Tests Player together with LibraryListModel through PlayListController. The cases cover opening
 * and appending files, keeping rows and player items in the same order through removal and
 * sorting, and moving past empty or broken items. They also cover looping, seeking, auditioning an
 * address directly or through a proxy, refusing anything that is not a regular file, and reporting
 * a missing or silent output. Each test builds a Rig: its list keeps rows and items in step, and
 * currents records the current index at each CurrentItemChange. Most checks end by comparing
 * itemPaths() with rowPaths(), and waits use QTRY so the event loop keeps running while they poll.
 */
#include "DemoEngineServer.h"
#include "LibraryColumn.h"
#include "LibraryListModel.h"
#include "PlayListController.h"
#include "Player.h"
#include "PlayerTestKit.h"
#include "TagReader.h"
#include "net/ProxyServer.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <sys/stat.h>

namespace {
using namespace PlayerTestKit;

// Mixed formats, read by FiveRecords in this order, so row 1 is spring.mp3 and row 4 is etude.mp3.
const char* const kFive[] = {"moonlight.mp3", "spring.mp3", "seaside.wma", "bamboo.rm",
                             "etude.mp3"};

// A file TagReader cannot read becomes an empty MediaFileInfo rather than being skipped, so the
// vector always has five entries.
std::vector<MediaFileInfo> FiveRecords() {
    std::vector<MediaFileInfo> records;
    for (const char* name : kFive)
        records.push_back(Record(name));
    return records;
}

// The player, the rows and the list that keeps them in step.
struct Rig {
    LibraryListModel rows;
    Player player;
    // Declared after rows and player, so it is built after the two it takes and destroyed before
    // them.
    PlayListController list{rows, player};
    QList<int> currents;

    // The connection's context is player, so it ends when player is destroyed.
    explicit Rig(const QString& sink) : player(sink) {
        QObject::connect(&player, &Player::CurrentItemChange, &player,
                         [this] { currents << player.CurrentIndex(); });
    }

    // Lists the records without starting them.
    void listOnly(const std::vector<MediaFileInfo>& records) {
        // Each record is appended as a row and an item at the same position, which keeps the two
        // in the step the list expects without going through it.
        for (const MediaFileInfo& record : records) {
            rows.InsertRecord(record, rows.rowCount());
            player.InsertItem(player.Count(), MediaItem::NewMedia(record.path));
        }
    }

    QStringList rowPaths() const {
        QStringList paths;
        for (int row = 0; row < rows.rowCount(); ++row)
            paths << rows.Record(row).path;
        return paths;
    }
    QStringList itemPaths() const {
        QStringList paths;
        for (int item = 0; item < player.Count(); ++item)
            paths << player.Item(item).Path();
        return paths;
    }
};
} // namespace

class TestPlayer : public QObject {
    Q_OBJECT
private slots:
    void openingStartsTheFirstAndLaterFilesAppend();
    void filesWithoutDurationAreLeftOut_data();
    void filesWithoutDurationAreLeftOut();
    void removingRowsKeepsItemsInStep();
    void sortingReordersTheItems_data();
    void sortingReordersTheItems();
    void advancesWithoutAGapPastEmptyItems();
    void loopStartsTheListAgain();
    void seekLandsNearTheTarget();
    void auditionStreamsAnHttpAddress();
    void auditionGoesThroughTheProxy_data();
    void auditionGoesThroughTheProxy();
    void aFileThatIsNotMusicFails();
    void withoutASinkNothingPlays();
    void theDesktopOutputPlaysOrSaysWhy();
    void oldMessagesDoNotStopTheNext_data();
    void oldMessagesDoNotStopTheNext();
    void seekPastTheEndStops();
    void theLastRequestWinsOverTheBus_data();
    void theLastRequestWinsOverTheBus();
    void queuedItemFollowsTheListInItsLastSecond_data();
    void queuedItemFollowsTheListInItsLastSecond();
    void brokenItemsAreSkipped_data();
    void brokenItemsAreSkipped();
    void onlyRegularFilesAreOpened_data();
    void onlyRegularFilesAreOpened();
    void aSilentDesktopOutputIsTold_data();
    void aSilentDesktopOutputIsTold();

private:
    QTemporaryDir m_dir;
};

void TestPlayer::openingStartsTheFirstAndLaterFilesAppend() {
    Rig rig(kClockSink);
    QCOMPARE(
        rig.list.OpenFiles({Sample("moonlight.mp3"), Sample("spring.mp3"), Sample("etude.mp3")}),
        3);
    QCOMPARE(rig.rowPaths(),
             QStringList({Sample("moonlight.mp3"), Sample("spring.mp3"), Sample("etude.mp3")}));
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
    // The clock sink plays in real time, so waiting for the position to pass 100 shows time has
    // passed before the append.
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Playing);
    QCOMPARE(rig.player.CurrentIndex(), 0);
    QTRY_VERIFY(rig.player.Position() > 100);

    const qint64 before = rig.player.Position();
    // The second open only appends: currents still holds just 0, so the playing item was not
    // restarted and its position has not gone back.
    QCOMPARE(rig.list.OpenFiles({Sample("seaside.wma"), Sample("bamboo.rm")}), 2);
    QCOMPARE(rig.rows.rowCount(), 5);
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
    QCOMPARE(rig.currents, QList<int>({0}));
    QCOMPARE(rig.player.PlayState(), Player::State::Playing);
    QVERIFY(rig.player.Position() >= before);
}

void TestPlayer::filesWithoutDurationAreLeftOut_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("text named mp3") << QByteArray("not music at all\n").repeated(50) << true;
    QTest::newRow("tag and no audio") << QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) << true;
    QTest::newRow("missing file") << QByteArray() << false;
}

void TestPlayer::filesWithoutDurationAreLeftOut() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    // Named after the data row, so each row writes its own file in m_dir, which every row shares.
    const QString bad = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".mp3");
    if (exists) {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    Rig rig(kClockSink);
    // The bad file appears twice around a good one; both copies are left out and OpenFiles counts
    // only what it added, here 1.
    QCOMPARE(rig.list.OpenFiles({bad, Sample("etude.mp3"), bad}), 1);
    QCOMPARE(rig.rowPaths(), QStringList({Sample("etude.mp3")}));
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
    // Opening only bad files adds nothing and leaves the one item.
    QCOMPARE(rig.list.OpenFiles({bad}), 0);
    QCOMPARE(rig.player.Count(), 1);
}

void TestPlayer::removingRowsKeepsItemsInStep() {
    Rig rig(kClockSink);
    rig.list.AppendRecords(FiveRecords());
    rig.list.PlayRow(4);
    QCOMPARE(rig.player.CurrentIndex(), 4);

    // Given out of order; removing rows 3 and 1 of five leaves rows 0, 2 and 4, so the playing row
    // 4 becomes 2.
    rig.list.RemoveRows({3, 1});
    QCOMPARE(rig.rowPaths(),
             QStringList({Sample("moonlight.mp3"), Sample("seaside.wma"), Sample("etude.mp3")}));
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
    // The file that plays keeps playing under its new row.
    QCOMPARE(rig.player.CurrentIndex(), 2);

    // Removing the row that plays stops it.
    rig.list.RemoveRows({2, 7, -1});
    // The 7 and -1 in the call are out of range and passed over; only row 2 goes, leaving two
    // rows.
    QCOMPARE(rig.player.CurrentIndex(), -1);
    QCOMPARE(rig.player.PlayState(), Player::State::Stopped);
    QCOMPARE(rig.itemPaths(), rig.rowPaths());

    rig.list.Clear();
    QCOMPARE(rig.rows.rowCount(), 0);
    QCOMPARE(rig.player.Count(), 0);
}

void TestPlayer::sortingReordersTheItems_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::newRow("title A to Z") << int(ColTitle) << Qt::AscendingOrder;
    QTest::newRow("title Z to A") << int(ColTitle) << Qt::DescendingOrder;
    QTest::newRow("size") << int(ColSize) << Qt::AscendingOrder;
    QTest::newRow("path") << int(ColPath) << Qt::DescendingOrder;
}

void TestPlayer::sortingReordersTheItems() {
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    Rig rig(kClockSink);
    rig.list.AppendRecords(FiveRecords());
    rig.list.PlayRow(1);
    // Sorting the model directly, not through the list, must still reorder the player's items.
    rig.rows.sort(column, order);
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
    // Whatever row spring.mp3 lands on, the current index follows it there.
    QCOMPARE(rig.player.Item(rig.player.CurrentIndex()).Path(), Sample("spring.mp3"));
}

void TestPlayer::advancesWithoutAGapPastEmptyItems() {
    const QString empty = m_dir.filePath("silent.mp3");
    QFile(empty).open(QIODevice::WriteOnly);
    MediaFileInfo library;
    library.path = empty;
    library.title = "library row of an empty file";

    Rig rig(kFastSink);
    QSignalSpy failed(&rig.player, &Player::playFailed);
    // The middle row has a title but its file is empty: currents goes 0 then 2 and no playFailed
    // is sent.
    rig.list.AppendRecords({Record("etude.mp3"), library, Record("spring.mp3")});
    QTRY_COMPARE(rig.currents, QList<int>({0, 2}));
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Stopped);
    QCOMPARE(rig.player.CurrentIndex(), 2);
    QCOMPARE(failed.count(), 0);
}

void TestPlayer::loopStartsTheListAgain() {
    Rig rig(kFastSink);
    rig.list.ToggleLoop();
    QVERIFY(rig.player.Loop());
    rig.list.AppendRecords({Record("etude.mp3"), Record("spring.mp3")});
    // A loop never stops by itself, so the test waits for three changes, stops, and checks that
    // the list wrapped from 1 back to 0.
    QTRY_VERIFY(rig.currents.size() >= 3);
    rig.player.Stop();
    QCOMPARE(rig.currents.mid(0, 3), QList<int>({0, 1, 0}));
    rig.list.ToggleLoop();
    QVERIFY(!rig.player.Loop());
}

void TestPlayer::seekLandsNearTheTarget() {
    Rig rig(kClockSink);
    rig.list.AppendRecords({Record("moonlight.mp3")});
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Playing);
    // Durations are in milliseconds; moonlight.mp3 must measure within 500 of six seconds.
    QVERIFY(qAbs(rig.player.Duration() - 6000) < 500);
    rig.player.Pause();
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Paused);
    QVERIFY(rig.player.Seek(4000));
    // Polled because the position settles after the seek; it must land within a second of 4000.
    QTRY_VERIFY(qAbs(rig.player.Position() - 4000) < 1000);
    rig.list.TogglePlayPause();
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Playing);
    // At least 3000 after resuming shows play went on from the seek point, not from the start.
    QVERIFY(rig.player.Position() >= 3000);
}

void TestPlayer::auditionStreamsAnHttpAddress() {
    DemoEngineServer engine(MELODEX_SAMPLES_DIR);
    QVERIFY(engine.Start());
    Rig rig(kFastSink);
    rig.list.OpenFiles({Sample("etude.mp3")});
    QList<Player::State> states;
    connect(&rig.player, &Player::PlayStateChange, this, [&] { states << rig.player.PlayState(); });
    QSignalSpy failed(&rig.player, &Player::playFailed);

    // SetURL plays the address outside the list, so the current index stays -1 and the list stays
    // as it was.
    rig.player.SetURL(engine.Base() + "/songs/m0/0.mp3");
    QCOMPARE(rig.player.CurrentIndex(), -1);
    // states keeps every change, so a short Playing already over is still seen.
    QTRY_VERIFY(states.contains(Player::State::Playing));
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Stopped);
    QCOMPARE(failed.count(), 0);
    // The audition leaves the list alone.
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
    QCOMPARE(rig.player.CurrentIndex(), -1);
}

void TestPlayer::auditionGoesThroughTheProxy_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("plays");
    // A wrong password fails only where the proxy carries the stream.
    QTest::newRow("HTTP") << int(ProxyType::Http11) << "secret" << true;
    QTest::newRow("HTTP, wrong password") << int(ProxyType::Http11) << "wrong" << false;
    QTest::newRow("SOCKS5") << int(ProxyType::Socks5) << "secret" << true;
    QTest::newRow("SOCKS5, wrong password") << int(ProxyType::Socks5) << "wrong" << false;
}

void TestPlayer::auditionGoesThroughTheProxy() {
    QFETCH(int, type);
    QFETCH(QString, password);
    QFETCH(bool, plays);
    ProxyServer proxy;
    const QString port = QString::number(proxy.Port());
    // SOCKS5 runs microsocks with user melodex and password secret; HTTP runs tinyproxy on a
    // config ProxyServer writes for its port.
    const bool started =
        ProxyType(type) == ProxyType::Socks5
            ? proxy.Start("microsocks",
                          {"-i", "127.0.0.1", "-p", port, "-u", "melodex", "-P", "secret"})
            : proxy.Start("tinyproxy",
                          {"-d", "-c",
                           proxy.WriteFile("tinyproxy.conf",
                                           ProxyServer::TinyproxyConfig(proxy.Port(), true))});
    // A proxy program that will not start skips the row with the helper's reason instead of
    // failing it.
    if (!started)
        QSKIP(qPrintable(proxy.Problem()));
    DemoEngineServer engine(MELODEX_SAMPLES_DIR);
    QVERIFY(engine.Start());
    Rig rig(kFastSink);
    rig.player.SetProxy({ProxyType(type), "127.0.0.1", proxy.Port(), "melodex", password});
    QList<Player::State> states;
    connect(&rig.player, &Player::PlayStateChange, this, [&] { states << rig.player.PlayState(); });
    QSignalSpy failed(&rig.player, &Player::playFailed);
    // Only the password differs between rows; a wrong one must give exactly one failure and never
    // Playing.
    rig.player.SetURL(engine.Base() + "/songs/m0/0.mp3");
    if (plays) {
        QTRY_VERIFY(states.contains(Player::State::Playing));
        QTRY_COMPARE(rig.player.PlayState(), Player::State::Stopped);
        QCOMPARE(failed.count(), 0);
    } else {
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!states.contains(Player::State::Playing));
    }
}

void TestPlayer::aFileThatIsNotMusicFails() {
    const QString text = m_dir.filePath("notes.mp3");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("plain words, no frames\n").repeated(100));
    file.close();
    Rig rig(kFastSink);
    QSignalSpy failed(&rig.player, &Player::playFailed);
    rig.player.SetURL(text);
    // The failure comes from playing, not from SetURL, so it is polled; LastError must then carry
    // a message.
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(rig.player.PlayState(), Player::State::Stopped);
    QVERIFY(!rig.player.LastError().isEmpty());
}

void TestPlayer::withoutASinkNothingPlays() {
    // A sink name that matches no element leaves the player not ready; every call below must then
    // do nothing, so the state stays Undefined and the position -1.
    Rig rig(QStringLiteral("no_such_sink_element"));
    QVERIFY(!rig.player.IsReady());
    QVERIFY(!rig.player.LastError().isEmpty());
    rig.player.SetURL(Sample("etude.mp3"));
    rig.list.OpenFiles({Sample("etude.mp3")});
    rig.list.TogglePlayPause();
    rig.player.Seek(1000);
    QCOMPARE(rig.player.PlayState(), Player::State::Undefined);
    QCOMPARE(rig.player.Position(), -1);
    // The list itself still works.
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
}

// Without a sound card the desktop's output falls back to a silent sink that
// keeps time; either way the player plays or reports, and never hangs.
void TestPlayer::theDesktopOutputPlaysOrSaysWhy() {
    // Braces, because Rig rig(QString()) would declare a function; the empty string asks for the
    // desktop's output.
    Rig rig{QString()};
    QVERIFY(rig.player.IsReady());
    QSignalSpy failed(&rig.player, &Player::playFailed);
    rig.player.SetURL(Sample("etude.mp3"));
    // Either outcome ends the wait; the 10 seconds turns a hang into a failure.
    QTRY_VERIFY_WITH_TIMEOUT(rig.player.PlayState() == Player::State::Playing || failed.count() > 0,
                             10000);
    if (failed.count() > 0)
        QVERIFY(!rig.player.LastError().isEmpty());

    rig.player.Stop();
    QCOMPARE(rig.player.PlayState(), Player::State::Stopped);
}

// What the last stream left on the bus while the window was busy belongs
// to it alone.
void TestPlayer::oldMessagesDoNotStopTheNext_data() {
    QTest::addColumn<QString>("audition");
    QTest::newRow("its end") << Sample("etude.mp3");
    // The data function writes words.mp3 into m_dir, so the row's file exists before the test
    // runs.
    const QString text = m_dir.filePath("words.mp3");
    QFile file(text);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray("plain words, no frames\n").repeated(100));
    QTest::newRow("its error") << text;
}

void TestPlayer::oldMessagesDoNotStopTheNext() {
    QFETCH(QString, audition);
    Rig rig(kClockSink);
    rig.listOnly({Record("moonlight.mp3")});
    rig.player.SetURL(audition);
    // Busy while the audition ends: its last message waits on the bus.
    const double seconds = MediaItem::NewMedia(audition).GetItemInfo("Duration").toDouble();
    // Sleeps the audition's own length plus 800 ms, blocking the event loop so its end or error is
    // left unhandled.
    QThread::msleep(ulong(seconds * 1000) + 800);
    // Made before PlayRow and before the loop runs again, so a stale error taken off the bus later
    // would be counted here.
    QSignalSpy failed(&rig.player, &Player::playFailed);
    rig.list.PlayRow(0);
    // A fixed wait, not a poll: the stale message must have been handled by now and moonlight.mp3
    // must still be playing.
    QTest::qWait(1000);
    QCOMPARE(rig.player.PlayState(), Player::State::Playing);
    QCOMPARE(failed.count(), 0);
}

void TestPlayer::seekPastTheEndStops() {
    Rig rig(kClockSink);
    rig.player.SetURL(Sample("moonlight.mp3"));
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Playing);
    QList<Player::State> states;
    connect(&rig.player, &Player::PlayStateChange, this, [&] { states << rig.player.PlayState(); });
    // Far past the end of the six-second file; states must reach Stopped and still end there after
    // another 500 ms.
    rig.player.Seek(60000);
    QTRY_VERIFY(states.contains(Player::State::Stopped));
    QTest::qWait(500);
    QCOMPARE(states.last(), Player::State::Stopped);
}

// Toggled faster than the bus reports, the player ends where it was sent last.
void TestPlayer::theLastRequestWinsOverTheBus_data() {
    QTest::addColumn<bool>("fromPlaying");
    QTest::addColumn<int>("toggles");
    QTest::addColumn<Player::State>("expected");
    // One toggle before playing has begun must end Paused; two toggles from Playing must end
    // Playing.
    QTest::newRow("pause while starting") << false << 1 << Player::State::Paused;
    QTest::newRow("pause and play") << true << 2 << Player::State::Playing;
}

void TestPlayer::theLastRequestWinsOverTheBus() {
    QFETCH(bool, fromPlaying);
    QFETCH(int, toggles);
    QFETCH(Player::State, expected);
    Rig rig(kClockSink);
    rig.listOnly({Record("moonlight.mp3")});
    rig.list.PlayRow(0);
    if (fromPlaying)
        QTRY_COMPARE(rig.player.PlayState(), Player::State::Playing);
    for (int i = 0; i < toggles; ++i)
        rig.list.TogglePlayPause();
    QTRY_COMPARE(rig.player.PlayState(), expected);
    // Holding for 300 ms catches a late bus message that would flip the state back.
    QTest::qWait(300);
    QCOMPARE(rig.player.PlayState(), expected);
    QCOMPARE(rig.player.CurrentIndex(), 0);
}

// The next file is handed over before the last ends; a sort or removal in
// between must neither lose it nor mark another row.
void TestPlayer::queuedItemFollowsTheListInItsLastSecond_data() {
    QTest::addColumn<bool>("removeQueued");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sorted") << false << Sample("moonlight.mp3");
    QTest::newRow("queued row removed") << true << Sample("spring.mp3");
}

void TestPlayer::queuedItemFollowsTheListInItsLastSecond() {
    QFETCH(bool, removeQueued);
    QFETCH(QString, expected);
    Rig rig(kClockSink);
    rig.list.AppendRecords({Record("etude.mp3"), Record("moonlight.mp3"), Record("spring.mp3")});
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Playing);
    // By now the decoder has read the whole first file and queued the next.
    QTRY_VERIFY(rig.player.Position() > rig.player.Duration() - 400);
    QCOMPARE(rig.player.CurrentIndex(), 0);
    // The queued item is moonlight.mp3 at row 1. Removing it makes spring.mp3 next. Sorting by
    // path descending gives spring, moonlight, etude, so etude is last, yet the queued
    // moonlight.mp3 must still play and be marked at its new row 1.
    if (removeQueued)
        rig.list.RemoveRows({1});
    else
        rig.rows.sort(ColPath, Qt::DescendingOrder);
    // One change from the start, then exactly one more when the queued item takes over.
    QTRY_COMPARE(rig.currents.size(), 2);
    const int current = rig.player.CurrentIndex();
    QVERIFY(current >= 0);
    QCOMPARE(rig.player.Item(current).Path(), expected);
    QCOMPARE(rig.rows.Record(current).path, expected);
    // The file the row names is the one that sounds.
    const double seconds = MediaItem::NewMedia(expected).GetItemInfo("Duration").toDouble();
    QTest::qWait(1000);
    // The measured duration must be within 300 ms of the expected file's, which shows that file is
    // the one playing.
    QVERIFY2(qAbs(rig.player.Duration() - qint64(seconds * 1000)) < 300,
             qPrintable(QString::number(rig.player.Duration())));
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
}

// A file that went missing or bad after it was listed fails when its turn
// comes; the list goes on without it, and stops once every file failed. One
// that became a FIFO is never opened, not even to join it without a gap.
void TestPlayer::brokenItemsAreSkipped_data() {
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("corrupt");
    QTest::addColumn<QStringList>("fifos");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QList<int>>("currents");
    const QStringList none;
    // a.mp3, b.mp3 and c.mp3 are copies of etude.mp3. failures lists the names playFailed sends,
    // in order, and currents the indices made current; with looping every file fails exactly once
    // and play still stops.
    QTest::newRow("missing in the middle") << QStringList{"b.mp3"} << none << none << false
                                           << QStringList{"b.mp3"} << QList<int>{0, 2};
    QTest::newRow("corrupt at the start") << none << QStringList{"a.mp3"} << none << false
                                          << QStringList{"a.mp3"} << QList<int>{0, 1, 2};
    QTest::newRow("all of them, looping")
        << QStringList{"a.mp3", "c.mp3"} << QStringList{"b.mp3"} << none << true
        << QStringList{"a.mp3", "b.mp3", "c.mp3"} << QList<int>{0, 1, 2};
    QTest::newRow("FIFO in the middle") << none << none << QStringList{"b.mp3"} << false
                                        << QStringList{"b.mp3"} << QList<int>{0, 2};
    // "@": a link to a FIFO kept beside the list.
    QTest::newRow("link to a FIFO at the end") << none << none << QStringList{"@c.mp3"} << false
                                               << QStringList{"c.mp3"} << QList<int>{0, 1};
    QTest::newRow("all FIFOs, looping")
        << none << none << QStringList{"a.mp3", "@b.mp3", "c.mp3"} << true
        << QStringList{"a.mp3", "b.mp3", "c.mp3"} << QList<int>{0, 1, 2};
}

namespace {
// Puts a FIFO in place of name, or with a leading "@" a link to one.
bool MakeFifo(const QTemporaryDir& dir, QString name) {
    // The listed file is removed first, then a FIFO with mode 0600 is made at its path, or for a
    // link at pipe-<name>, which the listed path then links to; && stops at the first step that
    // fails and returns false.
    const bool link = name.startsWith('@');
    if (link)
        name.remove(0, 1);
    const QString path = dir.filePath(name);
    const QString fifo = link ? dir.filePath("pipe-" + name) : path;
    return QFile::remove(path) && mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 &&
           (!link || QFile::link(fifo, path));
}
} // namespace

void TestPlayer::brokenItemsAreSkipped() {
    QFETCH(QStringList, missing);
    QFETCH(QStringList, corrupt);
    QFETCH(QStringList, fifos);
    QFETCH(bool, loop);
    QFETCH(QStringList, failures);
    QFETCH(QList<int>, currents);
    QTemporaryDir dir;
    std::vector<MediaFileInfo> records;
    // Records are read while every copy is intact, so each row has a duration before its file is
    // broken.
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        QVERIFY(QFile::copy(Sample("etude.mp3"), dir.filePath(name)));
        records.push_back(TagReader::ReadMediaInfo(dir.filePath(name)).value_or(MediaFileInfo{}));
    }
    Rig rig(kFastSink);
    // listOnly, so nothing plays before the files are broken.
    rig.listOnly(records);
    for (const QString& name : missing)
        QVERIFY(QFile::remove(dir.filePath(name)));
    for (const QString& name : corrupt) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("plain words, no frames\n").repeated(100));
    }
    for (const QString& name : fifos)
        QVERIFY(MakeFifo(dir, name));
    if (loop)
        rig.list.ToggleLoop();
    QStringList failed;
    connect(&rig.player, &Player::playFailed, this, [&](const QString& file) { failed << file; });
    rig.list.PlayRow(0);
    // Polled until equal, then checked again after 300 ms so a late extra failure or a restart is
    // caught.
    QTRY_COMPARE(failed, failures);
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Stopped);
    QTest::qWait(300);
    QCOMPARE(failed, failures);
    QCOMPARE(rig.currents, currents);
    QCOMPARE(rig.player.PlayState(), Player::State::Stopped);
}

void TestPlayer::onlyRegularFilesAreOpened_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("file");
    const QString fifo = m_dir.filePath("pipe.mp3");
    // Runs once per test run, in the m_dir every row shares.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = m_dir.filePath("link.mp3");
    QVERIFY(QFile::link(fifo, link));
    QTest::newRow("FIFO") << fifo << "pipe.mp3";
    QTest::newRow("link to a FIFO") << link << "link.mp3";
    QTest::newRow("FIFO address") << "file://" + fifo << "pipe.mp3";
    QTest::newRow("device") << "/dev/zero"
                            << "zero";
    // For a directory the name reported is its last path part.
    QTest::newRow("directory") << m_dir.path() << QFileInfo(m_dir.path()).fileName();
    QTest::newRow("other scheme") << "ftp://127.0.0.1:1/x.mp3"
                                  << "x.mp3";
}

// Refused before anything opens them, to play, list or tag them: a FIFO
// would block the window.
void TestPlayer::onlyRegularFilesAreOpened() {
    QFETCH(QString, location);
    QFETCH(QString, file);
    Rig rig(kFastSink);
    QSignalSpy failed(&rig.player, &Player::playFailed);
    rig.player.SetURL(location);
    // Counted without waiting: the refusal happens within SetURL, and it names only the file part.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), file);
    QCOMPARE(rig.player.PlayState(), Player::State::Stopped);
    // Addresses are checked only through SetURL.
    if (location.contains("://"))
        return;

    QSignalSpy leftOut(&rig.list, &PlayListController::filesLeftOut);
    QCOMPARE(rig.list.OpenFiles({location, Sample("etude.mp3")}), 1);
    // Real tags with a bad path, so the row is refused only for where it points.
    MediaFileInfo libraryRow = Record("spring.mp3");
    libraryRow.path = location;
    rig.list.AppendRecords({libraryRow, Record("moonlight.mp3")});
    QCOMPARE(rig.rowPaths(), QStringList({Sample("etude.mp3"), Sample("moonlight.mp3")}));
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
    // OpenFiles and AppendRecords each report once, each naming just the refused file.
    QCOMPARE(leftOut.count(), 2);
    for (const QList<QVariant>& names : leftOut)
        QCOMPARE(names.first().toStringList(), QStringList({file}));
    // Tag writing refuses the same locations.
    QVERIFY(!TagReader::WriteMediaTag(location, ColTitle, "title"));
}

// Without a device the desktop's output plays into a fake sink: that is
// told, and playing goes on. A sink the caller chose is never questioned.
void TestPlayer::aSilentDesktopOutputIsTold_data() {
    QTest::addColumn<QString>("sink");
    QTest::addColumn<int>("told");
    QTest::newRow("desktop output") << QString() << 1;
    QTest::newRow("chosen fake sink") << kClockSink << 0;
}

void TestPlayer::aSilentDesktopOutputIsTold() {
    QFETCH(QString, sink);
    QFETCH(int, told);
    // Made before Rig so the player is built while no audio sink has a rank; it is destroyed after
    // Rig, which puts the ranks back.
    NoSoundDevice noDevice;
    Rig rig(sink);
    QSignalSpy missing(&rig.player, &Player::audioOutputMissing);
    rig.player.SetURL(Sample("moonlight.mp3"));
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Playing);
    // Lets a late audioOutputMissing arrive before counting.
    QTest::qWait(200);
    QCOMPARE(missing.count(), told);
    rig.player.Stop();
}

QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
