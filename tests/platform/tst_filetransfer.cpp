/*
 * Exercises FileTransfer, which copies or moves a list of source files into a target folder on a
 * worker thread. When a target name is taken it asks through its conflict signal, and it reports
 * progress and then a finished list of per-file results. Each test gets fresh from and to folders
 * in a temporary directory through init. It wires handlers to the transfer's signals, calls Start,
 * and spins the event loop until finished arrives. Answer, Cancel and destruction are driven from
 * inside those handlers, covering each point where the worker waits.
 */
#include "FileTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

using Choice = FileTransfer::Choice;
using Outcome = FileTransfer::Outcome;

// The enum types must be registered this way before they can serve as QTest data columns read back
// by QFETCH.
Q_DECLARE_METATYPE(FileTransfer::Kind)
Q_DECLARE_METATYPE(FileTransfer::Choice)

class TestFileTransfer : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init before every test function; replacing m_dir removes the previous temporary
    // directory and its files, and the counters are reset so no test sees another's questions or
    // progress.
    void init();
    void copyAndMoveIntoAnEmptyFolder_data();
    void copyAndMoveIntoAnEmptyFolder();
    void conflictAnswers_data();
    void conflictAnswers();
    void answerForAllAsksOnce();
    void cancelWhileAskingKeepsEverything();
    void cancelInTheMiddleLeavesNoPart();
    void destroyedWhileAsking();
    void moveAcrossFileSystems();
    void copyIntoItsOwnFolderKeepsBoth();
    void missingSourceFailsAlone();
    void freeName_data();
    void freeName();

private:
    // Aborts the whole run with qFatal when the fixture cannot be written in full, so no check
    // ever runs against a partial source file.
    QString makeFile(const QString& folder, const QString& name, const QByteArray& bytes);
    // Gives a fixed marker instead of empty bytes when the file cannot be opened, so a missing
    // file never compares equal to empty content.
    static QByteArray read(const QString& path);
    // Runs a transfer to its end, answering every question with the given
    // choices in turn; returns the results.
    QList<FileTransfer::Result> run(FileTransfer& transfer, QList<Choice> answers = {},
                                    bool forAll = false);
    // Starts a transfer and waits for its results. Signals are taken on the
    // test's thread: a spy would record them on the worker's.
    QList<FileTransfer::Result> finish(FileTransfer& transfer);
    // Lists files only, hidden ones included and sorted by name, so a leftover temporary or part
    // file in the target shows up in every comparison.
    QStringList folderEntries(const QString& folder) const;

    // Held by pointer so init can swap in a new directory for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_from;
    QString m_to;
    // Counts conflict signals across every run made in one test, which
    // copyIntoItsOwnFolderKeepsBoth relies on to check two transfers at once.
    int m_questions = 0;
    QString m_askedTarget;
    // Every progress pair in the order received; tests read the last one to see the final total.
    QList<std::pair<qint64, qint64>> m_progress;
};

void TestFileTransfer::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_from = m_dir->filePath("from");
    m_to = m_dir->filePath("to");
    QDir().mkpath(m_from);
    QDir().mkpath(m_to);
    m_questions = 0;
    m_askedTarget.clear();
    m_progress.clear();
}

QString TestFileTransfer::makeFile(const QString& folder, const QString& name,
                                   const QByteArray& bytes) {
    const QString path = folder + '/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray TestFileTransfer::read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList TestFileTransfer::folderEntries(const QString& folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QList<FileTransfer::Result> TestFileTransfer::run(FileTransfer& transfer, QList<Choice> answers,
                                                  bool forAll) {
    // The lambda keeps its own copy of answers and is mutable, so each question consumes the next
    // choice; once the list is empty every further question is answered Skip.
    connect(&transfer, &FileTransfer::conflict, this,
            [&, answers, forAll](const QString&, const QString& target) mutable {
                ++m_questions;
                m_askedTarget = target;
                transfer.Answer(answers.isEmpty() ? Choice::Skip : answers.takeFirst(), forAll);
            });
    return finish(transfer);
}

QList<FileTransfer::Result> TestFileTransfer::finish(FileTransfer& transfer) {
    // Connected before Start so that even the first progress report is recorded.
    connect(&transfer, &FileTransfer::progress, this, [this](qint64 done, qint64 total) {
        m_progress.push_back({done, total});
    });
    // An optional separates not finished yet from a finished transfer that returned an empty list.
    std::optional<QList<FileTransfer::Result>> results;
    connect(&transfer, &FileTransfer::finished, this,
            [&](const QList<FileTransfer::Result>& got) { results = got; });
    transfer.Start();
    // qWaitFor spins this thread's event loop for up to 20 s, which delivers the worker's queued
    // signals; on timeout an empty list comes back and the caller's size or value checks fail
    // instead of hanging.
    if (!QTest::qWaitFor([&] { return results.has_value(); }, 20000))
        return {};
    return *results;
}

void TestFileTransfer::copyAndMoveIntoAnEmptyFolder_data() {
    QTest::addColumn<FileTransfer::Kind>("kind");
    QTest::newRow("copy") << FileTransfer::Kind::Copy;
    QTest::newRow("move") << FileTransfer::Kind::Move;
}

void TestFileTransfer::copyAndMoveIntoAnEmptyFolder() {
    QFETCH(FileTransfer::Kind, kind);
    // The extra 17 bytes leave a final piece smaller than any power-of-two block, so the last
    // partial block has to be written and counted too.
    const QByteArray big(3 * 1024 * 1024 + 17, 'x');
    const QStringList sources = {makeFile(m_from, "晴天.mp3", "song one"),
                                 makeFile(m_from, "big.wma", big)};
    ::chmod(QFile::encodeName(sources[0]).constData(), 0640);
    FileTransfer transfer(kind, sources, m_to);
    const QList<FileTransfer::Result> results = run(transfer);
    QCOMPARE(results.size(), 2);
    for (const FileTransfer::Result& result : results)
        QCOMPARE(result.outcome, Outcome::Done);
    QCOMPARE(results[0].target, m_to + "/晴天.mp3");
    QCOMPARE(read(m_to + "/晴天.mp3"), QByteArray("song one"));
    QCOMPARE(read(m_to + "/big.wma"), big);
    // The source was set to mode 0640, so the target must carry owner read and write plus group
    // read; the User flags match the Owner flags because the test owns the file.
    QCOMPARE(QFileInfo(m_to + "/晴天.mp3").permissions(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ReadUser | QFile::WriteUser |
                                                              QFile::ReadGroup);
    // Exactly the two names, with nothing else, means no part file was left behind.
    QCOMPARE(folderEntries(m_to), QStringList({"big.wma", "晴天.mp3"}));
    const bool kept = kind == FileTransfer::Kind::Copy;
    QCOMPARE(QFile::exists(sources[0]), kept);
    QCOMPARE(QFile::exists(sources[1]), kept);
    QVERIFY(!m_progress.isEmpty());
    // The sum of both sources, 3145745 bytes for big.wma plus 8 for "song one", giving 3145753;
    // the last report must show done equal to total.
    const qint64 total = big.size() + 8;
    QCOMPARE(m_progress.last(), std::make_pair(total, total));
    QCOMPARE(m_questions, 0);
}

// Six rows, one for each choice under copy and under move. Skip keeps the source even for a move.
// KeepBoth writes the new bytes to song(1).mp3 and leaves the old file untouched. The outcome
// column is an int because Outcome has no registered metatype here.
void TestFileTransfer::conflictAnswers_data() {
    QTest::addColumn<FileTransfer::Kind>("kind");
    QTest::addColumn<FileTransfer::Choice>("choice");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("song");
    QTest::addColumn<bool>("sourceKept");
    QTest::addColumn<int>("outcome");
    const auto copy = FileTransfer::Kind::Copy;
    const auto move = FileTransfer::Kind::Move;
    QTest::newRow("copy, replace") << copy << Choice::Replace << QStringList{"song.mp3"}
                                   << QByteArray("new") << true << int(Outcome::Done);
    QTest::newRow("copy, skip") << copy << Choice::Skip << QStringList{"song.mp3"}
                                << QByteArray("old") << true << int(Outcome::Skipped);
    QTest::newRow("copy, keep both")
        << copy << Choice::KeepBoth << QStringList{"song(1).mp3", "song.mp3"} << QByteArray("old")
        << true << int(Outcome::Done);
    QTest::newRow("move, replace") << move << Choice::Replace << QStringList{"song.mp3"}
                                   << QByteArray("new") << false << int(Outcome::Done);
    QTest::newRow("move, skip") << move << Choice::Skip << QStringList{"song.mp3"}
                                << QByteArray("old") << true << int(Outcome::Skipped);
    QTest::newRow("move, keep both")
        << move << Choice::KeepBoth << QStringList{"song(1).mp3", "song.mp3"} << QByteArray("old")
        << false << int(Outcome::Done);
}

void TestFileTransfer::conflictAnswers() {
    QFETCH(FileTransfer::Kind, kind);
    QFETCH(FileTransfer::Choice, choice);
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, song);
    QFETCH(bool, sourceKept);
    QFETCH(int, outcome);
    const QString source = makeFile(m_from, "song.mp3", "new");
    makeFile(m_to, "song.mp3", "old");
    FileTransfer transfer(kind, {source}, m_to);
    const QList<FileTransfer::Result> results = run(transfer, {choice});
    QCOMPARE(m_questions, 1);
    QCOMPARE(m_askedTarget, m_to + "/song.mp3");
    // QList::value returns a default Result when the list is empty, so a timed-out transfer fails
    // this comparison rather than indexing out of range.
    QCOMPARE(int(results.value(0).outcome), outcome);
    QCOMPARE(folderEntries(m_to), entries);
    QCOMPARE(read(m_to + "/song.mp3"), song);
    if (choice == Choice::KeepBoth) {
        QCOMPARE(results[0].target, m_to + "/song(1).mp3");
        QCOMPARE(read(m_to + "/song(1).mp3"), QByteArray("new"));
    }
    QCOMPARE(QFile::exists(source), sourceKept);
}

// With forAll set, the single Replace answer covers all three conflicts, so one question replaces
// all three files.
void TestFileTransfer::answerForAllAsksOnce() {
    QStringList sources;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        sources << makeFile(m_from, name, "new");
        makeFile(m_to, name, "old");
    }
    FileTransfer transfer(FileTransfer::Kind::Copy, sources, m_to);
    const QList<FileTransfer::Result> results = run(transfer, {Choice::Replace}, true);
    QCOMPARE(m_questions, 1);
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        QCOMPARE(read(m_to + '/' + name), QByteArray("new"));
}

void TestFileTransfer::cancelWhileAskingKeepsEverything() {
    const QStringList sources = {makeFile(m_from, "a.mp3", "new"), makeFile(m_from, "b.mp3", "b")};
    makeFile(m_to, "a.mp3", "old");
    FileTransfer transfer(FileTransfer::Kind::Move, sources, m_to);
    // Cancelling from inside the conflict handler must leave both sources and the old target
    // untouched, and the second file, never reached, must still report Cancelled.
    connect(&transfer, &FileTransfer::conflict, this, [&] { transfer.Cancel(); });
    const QList<FileTransfer::Result> results = finish(transfer);
    QCOMPARE(results.value(0).outcome, Outcome::Cancelled);
    QCOMPARE(results.value(1).outcome, Outcome::Cancelled);
    QCOMPARE(read(sources[0]), QByteArray("new"));
    QCOMPARE(read(sources[1]), QByteArray("b"));
    QCOMPARE(folderEntries(m_to), QStringList{"a.mp3"});
    QCOMPARE(read(m_to + "/a.mp3"), QByteArray("old"));
}

void TestFileTransfer::cancelInTheMiddleLeavesNoPart() {
    // 64 MiB keeps the copy running long after the first progress report, which is where Cancel is
    // called.
    const QByteArray big(64 * 1024 * 1024, 'y');
    const QString source = makeFile(m_from, "big.mp3", big);
    FileTransfer transfer(FileTransfer::Kind::Copy, {source}, m_to);
    // The first report comes after the first block, long before the last.
    connect(&transfer, &FileTransfer::progress, this, [&] { transfer.Cancel(); });
    QCOMPARE(finish(transfer).value(0).outcome, Outcome::Cancelled);
    // An empty target folder shows the partly written copy was removed, not left under any name.
    QCOMPARE(folderEntries(m_to), QStringList());
    QCOMPARE(QFileInfo(source).size(), big.size());
}

void TestFileTransfer::destroyedWhileAsking() {
    const QString source = makeFile(m_from, "a.mp3", "new");
    makeFile(m_to, "a.mp3", "old");
    auto transfer =
        std::make_unique<FileTransfer>(FileTransfer::Kind::Move, QStringList{source}, m_to);
    bool asked = false;
    connect(transfer.get(), &FileTransfer::conflict, this, [&] { asked = true; });
    transfer->Start();
    QTRY_VERIFY_WITH_TIMEOUT(asked, 20000);
    // Destroying the transfer while its worker waits for an answer has to return and must move
    // nothing; the reads below check both files are unchanged.
    transfer.reset();
    QCOMPARE(read(source), QByteArray("new"));
    QCOMPARE(read(m_to + "/a.mp3"), QByteArray("old"));
}

void TestFileTransfer::moveAcrossFileSystems() {
    // The test is skipped unless this directory sits on a device other than the target's, so a
    // plain rename between the two is impossible and the move has to copy the bytes and then
    // delete the source.
    QTemporaryDir other(QStringLiteral("/dev/shm/melodex-XXXXXX"));
    struct stat here, there;
    if (!other.isValid() || ::stat(QFile::encodeName(m_to).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 ||
        here.st_dev == there.st_dev)
        QSKIP("no second file system at /dev/shm to move across");
    const QByteArray bytes(2 * 1024 * 1024 + 5, 'z');
    const QString source = makeFile(other.path(), "far.mp3", bytes);
    FileTransfer transfer(FileTransfer::Kind::Move, {source}, m_to);
    const QList<FileTransfer::Result> results = run(transfer);
    QCOMPARE(results.value(0).outcome, Outcome::Done);
    QCOMPARE(read(m_to + "/far.mp3"), bytes);
    QVERIFY(!QFile::exists(source));
    // Only the moved file is in the target, so no part file survived the cross-device copy.
    QCOMPARE(folderEntries(m_to), QStringList{"far.mp3"});
}

void TestFileTransfer::copyIntoItsOwnFolderKeepsBoth() {
    const QString source = makeFile(m_from, "own.mp3", "own");
    // Copying a file into its own folder needs no question and lands on the next free name; moving
    // it into its own folder reports Done and leaves the file where it was.
    FileTransfer copy(FileTransfer::Kind::Copy, {source}, m_from);
    QCOMPARE(run(copy).value(0).target, m_from + "/own(1).mp3");
    QCOMPARE(read(m_from + "/own(1).mp3"), QByteArray("own"));
    FileTransfer move(FileTransfer::Kind::Move, {source}, m_from);
    QCOMPARE(run(move).value(0).outcome, Outcome::Done);
    QCOMPARE(read(source), QByteArray("own"));
    QCOMPARE(m_questions, 0);
}

// A missing first source fails with error text of its own, while the second file is still moved.
void TestFileTransfer::missingSourceFailsAlone() {
    const QStringList sources = {m_from + "/gone.mp3", makeFile(m_from, "here.mp3", "here")};
    FileTransfer transfer(FileTransfer::Kind::Move, sources, m_to);
    const QList<FileTransfer::Result> results = run(transfer);
    QCOMPARE(results.value(0).outcome, Outcome::Failed);
    QVERIFY(!results.value(0).error.isEmpty());
    QCOMPARE(results.value(1).outcome, Outcome::Done);
    QCOMPARE(folderEntries(m_to), QStringList{"here.mp3"});
}

// FreeName adds "(n)" before the last dot with the smallest free n from 1; a name whose only dot
// is the leading one counts as having no extension.
void TestFileTransfer::freeName_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("free");
    QTest::newRow("first") << QStringList{"song.mp3"} << "song.mp3"
                           << "song(1).mp3";
    QTest::newRow("after taken ones") << QStringList{"song.mp3", "song(1).mp3"} << "song.mp3"
                                      << "song(2).mp3";
    QTest::newRow("no extension") << QStringList{"readme"} << "readme"
                                  << "readme(1)";
    QTest::newRow("dot file") << QStringList{".hidden"} << ".hidden"
                              << ".hidden(1)";
    QTest::newRow("last dot only") << QStringList{"a.b.mp3"} << "a.b.mp3"
                                   << "a.b(1).mp3";
}

void TestFileTransfer::freeName() {
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, free);
    for (const QString& file : existing)
        makeFile(m_to, file, "x");
    QCOMPARE(FileTransfer::FreeName(m_to + '/' + name), m_to + '/' + free);
}

QTEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
