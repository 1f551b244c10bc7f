/*
 * Tests the library's import path below the widgets: TagReader reading tags from sample files in
 * several formats and encodings, GbkTagText deciding whether Latin-1 tag bytes are GBK,
 * LibraryImport collecting music files from folders and storing them with an outcome reported per
 * path, and LibraryFiles moving, copying and trashing files. Helpers copy samples under raw byte
 * names through POSIX calls and LocalPath, since names that are not UTF-8 need byte-level paths,
 * and build ID3v2.3 tags byte by byte in front of a sample's audio. Most tests open a fresh
 * LibraryFixture database and read rows back through CLibraryDb or LibraryListModel to check what
 * was kept.
 */
#include "GbkTagText.h"
#include "LibraryFiles.h"
#include "LibraryFixture.h"
#include "LibraryImport.h"
#include "LibraryListModel.h"
#include "LibrarySql.h"
#include "LinkPage.h"
#include "LocalPath.h"
#include "LocalSearch.h"
#include "MediaItem.h"
#include "TagReader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Folder of sample media given at build time; every test reads its inputs from here.
const QString kSamples = QStringLiteral(MELODEX_SAMPLES_DIR);

// A copy of a sample under a name given as raw bytes.
QString CopySample(const QString& sample, const QString& folder, const QByteArray& name) {
    QFile source(kSamples + '/' + sample);
    source.open(QIODevice::ReadOnly);
    // The target path is built in bytes and written with open and write, so a non-UTF-8 name
    // reaches the file system byte for byte.
    const QByteArray target = LocalPath::toBytes(folder) + '/' + name;
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const QByteArray bytes = source.readAll();
    const bool written =
        fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    // Empty unless every byte was written.
    return written ? LocalPath::fromBytes(target) : QString();
}

int FileCount(const QString& folder) {
    // Counts regular files only, walking the byte path so non-UTF-8 names are counted.
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(LocalPath::toBytes(folder).toStdString()))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}

// QTemporaryDir cannot remove names that are not UTF-8.
void RemoveTree(const QString& folder) {
    // Errors are ignored, so a folder already gone is no failure.
    std::error_code ignored;
    std::filesystem::remove_all(LocalPath::toBytes(folder).toStdString(), ignored);
}

// Four groups of bitsPerByte bits, high first: 8 gives a plain big-endian integer, 7 gives ID3's
// syncsafe size with each top bit clear; e.g. 200 with 7 bits gives 00 00 01 48.
QByteArray BigEndian32(quint32 value, int bitsPerByte) {
    QByteArray bytes;
    for (int shift = 3 * bitsPerByte; shift >= 0; shift -= bitsPerByte)
        bytes += char((value >> shift) & ((1u << bitsPerByte) - 1));
    return bytes;
}

// An ID3v2.3 text frame; body is the encoding byte and the text.
QByteArray TextFrame(const char* id, const QByteArray& body) {
    // Frame header: four-byte id, body size as a plain 32-bit big-endian number as ID3v2.3 uses,
    // two zero flag bytes, then the body.
    return QByteArray(id) + BigEndian32(quint32(body.size()), 8) + QByteArray(2, '\0') + body;
}

// etude.mp3's audio behind an ID3v2.3 tag made of frames.
QString WithId3v2(const QString& path, const QByteArray& frames) {
    QFile source(kSamples + "/etude.mp3");
    QFile target(path);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return {};
    QByteArray audio = source.readAll();
    // An existing ID3v2 tag on the sample is stripped first: its syncsafe size sits in header
    // bytes 6 to 9, and the 10-byte header is removed with it.
    if (audio.startsWith("ID3")) {
        quint32 size = 0;
        for (int i = 6; i < 10; ++i)
            size = (size << 7) | quint32(uchar(audio[i]) & 0x7F);
        audio.remove(0, 10 + qsizetype(size));
    }
    // New header: ID3, version 3.0, no flags, then the frames' syncsafe size, so the tag is
    // exactly the frames given.
    target.write(QByteArray("ID3\x03\0\0", 6) + BigEndian32(quint32(frames.size()), 7) + frames +
                 audio);
    return path;
}

bool ExistsByBytes(const QString& path) {
    struct stat info {};
    // stat on the byte path, so a file with a non-UTF-8 name is still found.
    return ::stat(LocalPath::toBytes(path).constData(), &info) == 0;
}
} // namespace

class TestLibraryImport : public QObject {
    Q_OBJECT
private slots:
    void readsSamples_data();
    void readsSamples();
    void eachPathReportedWithItsReason();
    void databaseNotKeeping_data();
    void databaseNotKeeping();
    void taggedWmaYearAndGenre();
    void gbkBytesTakenAsLatin1_data();
    void gbkBytesTakenAsLatin1();
    void tagFramesReadAndKeptByEncoding();
    void idRule_data();
    void idRule();
    void folderWalkOrder();
    void folderLinksWalkedOnce();
    void gbkFileNameImportedEditedMoved();
    void trashKeepsTheFile();
    void copyLeavesOtherFilesAlone();
};

void TestLibraryImport::readsSamples_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("type");
    QTest::newRow("ID3v2") << "moonlight.mp3"
                           << "月光小夜曲"
                           << "林晓风"
                           << "夜色"
                           << "mp3";
    QTest::newRow("ID3v1 in GBK") << "old-id3v1.mp3"
                                  << "老歌"
                                  << "歌手"
                                  << "专辑"
                                  << "mp3";
    // GBK bytes stored in Latin-1 frames must read as Chinese.
    QTest::newRow("GBK in Latin-1 frames") << "old-latin1.mp3"
                                           << "老歌"
                                           << "歌手"
                                           << "专辑"
                                           << "mp3";
    // GStreamer's ASF muxer writes no tags: the sample carries none.
    QTest::newRow("WMA without tags")
        << "seaside.wma" << QString() << QString() << QString() << "wma";
    QTest::newRow("WMA with Chinese tags, from ffmpeg") << "tagged.wma"
                                                        << "海边的歌"
                                                        << "林晓风"
                                                        << "潮声"
                                                        << "wma";
    // No title is expected here, so only type, duration, bit rate and size are checked.
    QTest::newRow("RealMedia, through the discoverer")
        << "bamboo.rm" << QString() << QString() << QString() << "rm";
}

void TestLibraryImport::readsSamples() {
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, album);
    QFETCH(QString, type);
    // The tagged WMA is skipped only when its sample file is missing.
    if (!QFile::exists(kSamples + '/' + file) && file == "tagged.wma")
        QSKIP("no ffmpeg at configure time: the tagged WMA sample was not made");
    const std::optional<MediaFileInfo> info = TagReader::ReadMediaInfo(kSamples + '/' + file);
    QVERIFY(info);
    // Rows with an empty title check no tags.
    if (!title.isEmpty()) {
        QCOMPARE(info->title, title);
        QCOMPARE(info->artist, artist);
        QCOMPARE(info->album, album);
    }
    QCOMPARE(info->fileType, type);
    QVERIFY(info->duration >= 2 && info->duration <= 6);
    QVERIFY(info->bitRate > 0);
    // fileSize must equal the bytes on disk.
    QCOMPARE(info->fileSize, int(QFileInfo(kSamples + '/' + file).size()));
}

void TestLibraryImport::taggedWmaYearAndGenre() {
    const QString path = kSamples + "/tagged.wma";
    if (!QFile::exists(path))
        QSKIP("no ffmpeg at configure time: the tagged WMA sample was not made");
    const std::optional<MediaFileInfo> info = TagReader::ReadMediaInfo(path);
    QVERIFY(info);
    QCOMPARE(info->year, "2004");
    QCOMPARE(info->genre, "民谣");
}

void TestLibraryImport::gbkBytesTakenAsLatin1_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("gbk");
    // High-byte pairs followed by ASCII count as GBK.
    QTest::newRow("GBK") << QByteArray("\xC0\xCF\xB8\xE8 Live") << true;
    // A single accented Latin-1 letter among ASCII is not GBK, wherever it sits.
    QTest::newRow("accent before a letter") << QByteArray("M\xF6tley Cr\xFC"
                                                          "e")
                                            << false;
    QTest::newRow("accent at the end") << QByteArray("Beyonc\xE9") << false;
    QTest::newRow("accent before a blank") << QByteArray("Caf\xE9 del Mar") << false;
    // Two accents side by side may pair into a GBK code, but one that lands in private use or on a
    // rare hanzi is rejected too.
    QTest::newRow("two accents: private use") << QByteArray("S\xFC\xDF"
                                                            "e Gr\xFC\xDF"
                                                            "e")
                                              << false;
    QTest::newRow("two accents: rare hanzi") << QByteArray("Gr\xF6\xDF"
                                                           "e")
                                             << false;
    QTest::newRow("ASCII") << QByteArray("Love Song") << false;
}

void TestLibraryImport::gbkBytesTakenAsLatin1() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, gbk);
    QCOMPARE(GbkTagText::LooksLikeGbk(bytes.constData(), size_t(bytes.size())), gbk);
}

// Editing one field leaves the other frames as they were: Latin-1 stays
// Latin-1, GBK in a Latin-1 frame reads as Chinese, a UTF-16 frame as written.
void TestLibraryImport::tagFramesReadAndKeptByEncoding() {
    QTemporaryDir folder;
    const QByteArray artist("S\xFC\xDF"
                            "e Gr\xFC\xDF"
                            "e");
    // Artist and title hold Latin-1 accents with encoding byte 0, the album holds GBK bytes in a
    // Latin-1 frame, and the genre is UTF-16 with a byte order mark under encoding byte 1.
    QByteArray frames = TextFrame("TPE1", '\0' + artist) +
                        TextFrame("TALB", QByteArray("\0\xC0\xCF\xB8\xE8", 5)) +
                        TextFrame("TIT2", QByteArray("\0Gr\xF6\xDF"
                                                     "e",
                                                     7));
    const QString utf16 = QStringLiteral("Gr\u00F6\u00DF"
                                         "e");
    frames += TextFrame(
        "TCON", QByteArray("\x01\xFF\xFE", 3) +
                    QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2));
    const QString path = WithId3v2(folder.path() + "/tagged.mp3", frames);
    QVERIFY(!path.isEmpty());
    // Writing only the year must leave every other frame reading as before.
    QVERIFY(TagReader::WriteMediaTag(path, ColYear, "1999"));
    const std::optional<MediaFileInfo> info = TagReader::ReadMediaInfo(path);
    QVERIFY(info);
    QCOMPARE(info->title, QString::fromLatin1("Gr\xF6\xDF"
                                              "e"));
    QCOMPARE(info->artist, QString::fromLatin1(artist));
    QCOMPARE(info->album, QStringLiteral("老歌"));
    QCOMPARE(info->genre, utf16);
    QCOMPARE(info->year, QStringLiteral("1999"));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The artist's Latin-1 bytes are still in the file unchanged.
    QVERIFY(bytes.contains(artist));
    // Header byte 3, the major version, is still 3 after the write.
    QCOMPARE(int(bytes[3]), 3);
    // No ID3v1 block was appended at the end of the file.
    QVERIFY(!bytes.right(128).startsWith("TAG"));
}

// Each path is told with why it was not imported; paths are stored in full.
void TestLibraryImport::eachPathReportedWithItsReason() {
    LibraryFixture library;
    QFile notes(library.Folder() + "/notes.mp3");
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not music");
    notes.close();
    // A FIFO would block a reader for ever.
    QCOMPARE(::mkfifo(LocalPath::toBytes(library.Folder() + "/fifo.mp3").constData(), 0644), 0);
    QVERIFY(QFile::copy(kSamples + "/etude.mp3", library.Folder() + "/etude.mp3"));
    const QString current = QDir::currentPath();
    // Relative paths resolve against the library folder, and ./sub/../etude.mp3 must be stored as
    // the cleaned full path.
    QVERIFY(QDir::setCurrent(library.Folder()));
    QStringList reported;
    // Class id 0, no list model; the callback gets each path with its outcome number and reason,
    // here 0 imported, 1 not music, 2 not readable.
    const int imported = LibraryImport::ImportFiles(
        library.Path(), {"notes.mp3", "missing.mp3", "fifo.mp3", "./sub/../etude.mp3"}, 0, nullptr,
        [&](const QString& path, LibraryImport::Outcome outcome, const QString& reason) {
            reported << QStringList{path, QString::number(int(outcome)), reason}.join('|');
        });
    QDir::setCurrent(current);
    QCOMPARE(imported, 1);
    const QString top = library.Folder() + '/';
    QCOMPARE(reported, (QStringList{top + "notes.mp3|1|not a music file the player can read",
                                    top + "missing.mp3|2|" + std::strerror(ENOENT),
                                    top + "fifo.mp3|2|not a regular file", top + "etude.mp3|0|"}));
    // The single imported row takes id 0 in class 0.
    QCOMPARE(library.Ids(LibrarySql::kTopicInOrder, {0}), QList<int>{0});
    CLibraryDb db;
    // Reads the stored row back to see the full path in the database.
    QVERIFY(db.OpenQuery(library.Path(), LibrarySql::kLastRow) && db.LastRow());
    QCOMPARE(db.m_row.chPath, top + "etude.mp3");
}

void TestLibraryImport::databaseNotKeeping_data() {
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("lastId");
    QTest::addColumn<QString>("reason");
    // Either a second connection holds a write transaction, or the last id is the largest int so
    // no next id exists.
    QTest::newRow("locked") << true << 5 << "the library did not keep it (read-only or locked)";
    QTest::newRow("no id left") << false << std::numeric_limits<int>::max()
                                << "the library has no id left after 2147483647";
}

// Nothing is reported imported unless the database kept it.
void TestLibraryImport::databaseNotKeeping() {
    QFETCH(bool, locked);
    QFETCH(int, lastId);
    QFETCH(QString, reason);
    LibraryFixture library;
    library.AddRow(lastId, 0, "old");
    CLibraryDb writer;
    QVERIFY(writer.OpenQuery(library.Path(), nullptr));
    // BeginTransaction on the second connection keeps the database locked while ImportFiles runs.
    QVERIFY(!locked || writer.BeginTransaction());
    QStringList reported;
    // -1 when the database kept nothing, with a single outcome 3 report carrying the reason.
    QCOMPARE(LibraryImport::ImportFiles(
                 library.Path(), {kSamples + "/etude.mp3"}, 0, nullptr,
                 [&](const QString&, LibraryImport::Outcome outcome, const QString& why) {
                     reported << QString::number(int(outcome)) + '|' + why;
                 }),
             -1);
    QCOMPARE(reported, QStringList{"3|" + reason});
    writer.CloseQuery();
    // Only the old row remains once the lock is gone.
    QCOMPARE(library.Ids(nullptr), QList<int>{lastId});
    // A database path that does not exist also gives -1.
    QCOMPARE(LibraryImport::ImportFiles(library.Folder() + "/none.fif", {"a.mp3"}, 0), -1);
}

void TestLibraryImport::idRule_data() {
    QTest::addColumn<QList<int>>("existing");
    QTest::addColumn<QList<int>>("expected");
    // New ids continue after the highest existing id even when lower ones are free, e.g. {41}
    // gives 42, 43, 44.
    QTest::newRow("empty table") << QList<int>{} << QList<int>{0, 1, 2};
    QTest::newRow("after 9") << QList<int>{3, 9} << QList<int>{10, 11, 12};
    QTest::newRow("after 41, lower ids free") << QList<int>{41} << QList<int>{42, 43, 44};
}

void TestLibraryImport::idRule() {
    QFETCH(QList<int>, existing);
    QFETCH(QList<int>, expected);
    LibraryFixture library;
    for (int id : existing)
        library.AddRow(id, 11, "old");
    LibraryListModel list;
    list.SetDatabasePath(library.Path());
    const QString song = kSamples + "/spring.mp3";
    // The same file twice gives two rows.
    QCOMPARE(LibraryImport::ImportFiles(library.Path(), {song, song, kSamples + "/etude.mp3"}, 11,
                                        &list),
             3);
    // The list must not be left busy once import returns.
    QVERIFY(!list.IsBusy());
    QCOMPARE(list.rowCount(), 3);
    CLibraryDb db;
    QVERIFY(db.OpenQuery(library.Path(), LibrarySql::kTopicInOrder, {11}));
    QCOMPARE(db.RowCount(), existing.size() + 3);
    // New rows follow the existing ones in topic order, and each new row's nIndex equals its id.
    for (int i = 0; i < 3; ++i) {
        const FileInfoRow& row = db.Rows()[size_t(existing.size() + i)];
        QCOMPARE(row.nId, expected[i]);
        QCOMPARE(row.nIndex, expected[i]);
        QCOMPARE(list.Record(i).id, expected[i]);
    }
    // The last row, etude, carries its tag title.
    QCOMPARE(db.Rows().back().chTitle, "练习曲");
}

void TestLibraryImport::folderWalkOrder() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub/deeper");
    QDir(dir.path()).mkpath("b-sub");
    // notes.txt is not collected, sub/e.wma is not either, and c.MP3 is.
    for (const char* name : {"a.mp3", "sub/b.mp3", "sub/deeper/c.MP3", "b-sub/d.mp3", "z.mp3",
                             "notes.txt", "sub/e.wma"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    QStringList paths;
    LibraryImport::CollectMusicFiles(dir.path(), paths);
    const QString top = dir.path() + '/';
    // A folder's files come before its subfolders, each level in name order: a and z, then b-sub,
    // then sub and sub/deeper.
    QCOMPARE(paths, (QStringList{top + "a.mp3", top + "z.mp3", top + "b-sub/d.mp3",
                                 top + "sub/b.mp3", top + "sub/deeper/c.MP3"}));
}

// Links back up the tree would walk for ever; each folder is read once, and
// a folder that cannot be read is told with the system's reason.
void TestLibraryImport::folderLinksWalkedOnce() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub/closed");
    for (const char* name : {"a.mp3", "sub/b.mp3"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    // sub/up points to its parent and sub/top to the start by absolute path; both lead back to
    // folders already walked.
    QVERIFY(QFile::link("..", dir.filePath("sub/up")));
    QVERIFY(QFile::link(dir.path(), dir.filePath("sub/top")));
    // With no permissions, sub/closed cannot be listed.
    QVERIFY(QFile::setPermissions(dir.filePath("sub/closed"), {}));
    QStringList paths;
    QStringList reported;
    LibraryImport::CollectMusicFiles(
        dir.path() + "/.", paths,
        [&](const QString& path, LibraryImport::Outcome outcome, const QString& reason) {
            reported << QStringList{path, QString::number(int(outcome)), reason}.join('|');
        });
    // Permissions are restored so QTemporaryDir can remove the folder.
    QFile::setPermissions(dir.filePath("sub/closed"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(paths, (QStringList{dir.filePath("a.mp3"), dir.filePath("sub/b.mp3")}));
    // Root ignores permission bits, so the report is checked only for other users.
    if (::geteuid() != 0)
        QCOMPARE(reported, QStringList{dir.filePath("sub/closed") + "|2|" + std::strerror(EACCES)});
}

void TestLibraryImport::gbkFileNameImportedEditedMoved() {
    LibraryFixture library;
    QDir(library.Folder()).mkpath("in");
    QDir(library.Folder()).mkpath("out");
    const QByteArray gbkName = "\xC0\xCF\xB8\xE8.mp3"; // 老歌.mp3 in GBK
    const QString path = CopySample("etude.mp3", library.Folder() + "/in", gbkName);
    QVERIFY(!path.isEmpty());
    QStringList paths;
    LibraryImport::CollectMusicFiles(library.Folder() + "/in", paths);
    QCOMPARE(paths, QStringList{path});
    // The name's raw bytes are not valid UTF-8, which the rest of the test depends on.
    QVERIFY(LocalPath::hasForeignBytes(path));

    LibraryListModel list;
    list.SetDatabasePath(library.Path());
    QCOMPARE(LibraryImport::ImportFiles(library.Path(), paths, 11, &list), 1);
    list.ShowQuery(LibrarySql::kTopicInOrder, {11});
    QCOMPARE(list.Record(0).path, path);
    // Record keeps the raw path, while the path column shows the name decoded as GBK.
    QCOMPARE(list.index(0, ColPath).data().toString(), library.Folder() + "/in/老歌.mp3");

    list.SetEditEnabled(true);
    QVERIFY(list.setData(list.index(0, ColTitle), "新标题"));
    // The title edit reaches the file's own tag.
    QCOMPARE(MediaItem::NewMedia(path).GetItemInfo("Title"), "新标题");

    QCOMPARE(LibraryFiles::MoveTo(path, library.Folder() + "/out/", false),
             LibraryFiles::Result::Done);
    // SetMovedPaths rewrites row 0's path to the new folder once the file has moved.
    list.SetMovedPaths({0}, library.Folder() + "/out/");
    list.ShowQuery(LibrarySql::kTopicInOrder, {11});
    const QString moved = list.Record(0).path;
    // Compared as bytes, so the GBK name must survive the move exactly.
    QCOMPARE(LocalPath::toBytes(moved), LocalPath::toBytes(library.Folder()) + "/out/" + gbkName);
    QVERIFY(ExistsByBytes(moved));
    QVERIFY(!ExistsByBytes(path));
    QCOMPARE(TagReader::ReadMediaInfo(moved)->title, "新标题");
    // The link page names the file readably.
    const LinkPage::Entry entry = LinkPage::ForLibraryFile("新标题", moved);
    // The link percent-escapes the raw bytes.
    QCOMPARE(entry.href, "file://" + library.Folder() + "/out/%C0%CF%B8%E8.mp3");
    // Found by the name it shows.
    QCOMPARE(LocalSearch::Find(library.Path(), "老歌").size(), size_t(1));
    QCOMPARE(entry.text, "老歌.mp3");
    // Moving onto an existing file asks first.
    CopySample("etude.mp3", library.Folder() + "/in", gbkName);
    // A second file of the same name moved to the same folder gives Exists instead of replacing
    // it.
    QCOMPARE(LibraryFiles::MoveTo(path, library.Folder() + "/out", false),
             LibraryFiles::Result::Exists);
    RemoveTree(library.Folder() + "/in");
    RemoveTree(library.Folder() + "/out");
}

void TestLibraryImport::trashKeepsTheFile() {
    QTemporaryDir home;
    // XDG_DATA_HOME points at a temporary folder, so the trash is made under it as Trash.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QString first = CopySample("etude.mp3", home.path(), "\xC0\xCF.mp3");
    QVERIFY(LibraryFiles::MoveToTrash(first));
    CopySample("etude.mp3", home.path(), "\xC0\xCF.mp3");
    // A second file with the same name is trashed too; both must be kept, giving two files and two
    // info entries.
    QVERIFY(LibraryFiles::MoveToTrash(first));
    QVERIFY(!ExistsByBytes(first));
    QCOMPARE(FileCount(home.path() + "/Trash/files"), 2);
    QCOMPARE(FileCount(home.path() + "/Trash/info"), 2);
    RemoveTree(home.path());
}

// A GUI application is not needed for these tests.
QTEST_GUILESS_MAIN(TestLibraryImport)
// A file of the user's named like a partial copy is neither cut nor removed.
void TestLibraryImport::copyLeavesOtherFilesAlone() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("out");
    QFile user(dir.filePath("out/etude.mp3.part"));
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write("keep me");
    user.close();
    // Copying must neither overwrite nor delete the user's .part file, and the copy must hold the
    // sample's full size.
    QCOMPARE(LibraryFiles::CopyTo(kSamples + "/etude.mp3", dir.filePath("out"), false),
             LibraryFiles::Result::Done);
    QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files),
             (QStringList{"etude.mp3", "etude.mp3.part"}));
    QVERIFY(user.open(QIODevice::ReadOnly));
    QCOMPARE(user.readAll(), QByteArray("keep me"));
    QCOMPARE(QFileInfo(dir.filePath("out/etude.mp3")).size(),
             QFileInfo(kSamples + "/etude.mp3").size());
}

#include "tst_libraryimport.moc"
