#include "DemoEngineServer.h"
#include "LibraryColumn.h"
#include "LibraryListModel.h"
#include "PlayListController.h"
#include "Player.h"
#include "PlayerTestKit.h"
#include "TagReader.h"
#include "net/ProxyServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
using namespace PlayerTestKit;

const char* const kFive[] = {"moonlight.mp3", "spring.mp3", "seaside.wma", "bamboo.rm",
                             "etude.mp3"};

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
    PlayListController list{rows, player};
    QList<int> currents;

    explicit Rig(const QString& sink) : player(sink) {
        QObject::connect(&player, &Player::CurrentItemChange, &player,
                         [this] { currents << player.CurrentIndex(); });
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
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Playing);
    QCOMPARE(rig.player.CurrentIndex(), 0);
    QTRY_VERIFY(rig.player.Position() > 100);

    const qint64 before = rig.player.Position();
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
    const QString bad = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".mp3");
    if (exists) {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    Rig rig(kClockSink);
    QCOMPARE(rig.list.OpenFiles({bad, Sample("etude.mp3"), bad}), 1);
    QCOMPARE(rig.rowPaths(), QStringList({Sample("etude.mp3")}));
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
    QCOMPARE(rig.list.OpenFiles({bad}), 0);
    QCOMPARE(rig.player.Count(), 1);
}

void TestPlayer::removingRowsKeepsItemsInStep() {
    Rig rig(kClockSink);
    rig.list.AppendRecords(FiveRecords());
    rig.list.PlayRow(4);
    QCOMPARE(rig.player.CurrentIndex(), 4);

    rig.list.RemoveRows({3, 1});
    QCOMPARE(rig.rowPaths(),
             QStringList({Sample("moonlight.mp3"), Sample("seaside.wma"), Sample("etude.mp3")}));
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
    // The file that plays keeps playing under its new row.
    QCOMPARE(rig.player.CurrentIndex(), 2);

    // Removing the row that plays stops it.
    rig.list.RemoveRows({2, 7, -1});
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
    rig.rows.sort(column, order);
    QCOMPARE(rig.itemPaths(), rig.rowPaths());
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
    QVERIFY(qAbs(rig.player.Duration() - 6000) < 500);
    rig.player.Pause();
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Paused);
    QVERIFY(rig.player.Seek(4000));
    QTRY_VERIFY(qAbs(rig.player.Position() - 4000) < 1000);
    rig.list.TogglePlayPause();
    QTRY_COMPARE(rig.player.PlayState(), Player::State::Playing);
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

    rig.player.SetURL(engine.Base() + "/songs/m0/0.mp3");
    QCOMPARE(rig.player.CurrentIndex(), -1);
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
    const bool started =
        ProxyType(type) == ProxyType::Socks5
            ? proxy.Start("microsocks",
                          {"-i", "127.0.0.1", "-p", port, "-u", "melodex", "-P", "secret"})
            : proxy.Start("tinyproxy",
                          {"-d", "-c",
                           proxy.WriteFile("tinyproxy.conf",
                                           ProxyServer::TinyproxyConfig(proxy.Port(), true))});
    if (!started)
        QSKIP(qPrintable(proxy.Problem()));
    DemoEngineServer engine(MELODEX_SAMPLES_DIR);
    QVERIFY(engine.Start());
    Rig rig(kFastSink);
    rig.player.SetProxy({ProxyType(type), "127.0.0.1", proxy.Port(), "melodex", password});
    QList<Player::State> states;
    connect(&rig.player, &Player::PlayStateChange, this, [&] { states << rig.player.PlayState(); });
    QSignalSpy failed(&rig.player, &Player::playFailed);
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
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(rig.player.PlayState(), Player::State::Stopped);
    QVERIFY(!rig.player.LastError().isEmpty());
}

void TestPlayer::withoutASinkNothingPlays() {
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
    Rig rig{QString()};
    QVERIFY(rig.player.IsReady());
    QSignalSpy failed(&rig.player, &Player::playFailed);
    rig.player.SetURL(Sample("etude.mp3"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.player.PlayState() == Player::State::Playing || failed.count() > 0,
                             10000);
    if (failed.count() > 0)
        QVERIFY(!rig.player.LastError().isEmpty());
    rig.player.Stop();
    QCOMPARE(rig.player.PlayState(), Player::State::Stopped);
}

QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
