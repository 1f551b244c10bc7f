// How fast the library imports music files, beside a plain TagLib read of the
// same files in the same run, and how fast a local search over a large
// library puts its rows into the list's model.
// Usage: melodex-bench-library TEMPLATE.fif SAMPLE.mp3 [FILES] [ROWS]

#include "CLibraryDb.h"
#include "LibraryImport.h"
#include "LibraryListModel.h"
#include "LibrarySql.h"
#include "LocalSearch.h"
#include "TagReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// Times one TagLib open per path and returns files per second. The "seconds" sum of each file's
// length in milliseconds plus its title size is only tested for being positive, so the result is 0
// when no file yields audio properties and a tag with some length or title.
double PlainTagLibRead(const QStringList& paths) {
    QElapsedTimer timer;
    timer.start();
    qint64 seconds = 0;
    for (const QString& path : paths) {
        TagLib::FileRef file(QFile::encodeName(path).constData());
        if (!file.isNull() && file.audioProperties() && file.tag())
            seconds += file.audioProperties()->lengthInMilliseconds() + file.tag()->title().size();
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    // nsecsElapsed over 1e9 gives seconds as a double; 2000 files in 0.5 s give 4000 files/s.
    return seconds > 0 ? paths.size() / elapsed : 0;
}

double TagReaderRead(const QStringList& paths) {
    QElapsedTimer timer;
    timer.start();
    int read = 0;
    for (const QString& path : paths)
        read += TagReader::ReadMediaInfo(path) ? 1 : 0;
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    // Returns 0 unless every path was read, so a single failed file shows as 0 files/s and not as
    // a rate over fewer files.
    return read == paths.size() ? paths.size() / elapsed : 0;
}

double Import(const QString& database, const QStringList& paths) {
    QElapsedTimer timer;
    timer.start();
    const int imported = LibraryImport::ImportFiles(database, paths, 11);
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    // The rate covers the whole ImportFiles call and is 0 unless the count it returns equals the
    // number of paths.
    return imported == paths.size() ? paths.size() / elapsed : 0;
}

// Fills the search copy with rows synthetic songs whose values cycle with the id. For id 4242 the
// row gets 52, artist 歌手254, album 专辑244, length 222 and path /home/music/收藏/42/4242.mp3, and
// every title contains "Love".
void FillLibrary(const QString& database, int rows) {
    CLibraryDb db;
    db.OpenQuery(database, LibrarySql::kById, {-1});
    // One transaction around all AddRow calls, so the commit is paid once and not once per row.
    db.BeginTransaction();
    for (int id = 0; id < rows; ++id) {
        // Each row is assigned to m_row and then written by AddRow, so the fields must be set
        // before that call.
        db.m_row = {id,
                    10 + id % 50,
                    id,
                    "mp3",
                    QStringLiteral("歌曲 %1 Love Song").arg(id),
                    QStringLiteral("歌手%1").arg(id % 997),
                    QStringLiteral("专辑%1").arg(id % 1999),
                    180 + id % 200,
                    "2003",
                    "流行",
                    128,
                    4000000 + id,
                    QStringLiteral("/home/music/收藏/%1/%2.mp3").arg(id % 300).arg(id)};
        db.AddRow();
    }
    db.Commit();
}

// Reads this thread's CPU clock in milliseconds; 2 s plus 500000000 ns give 2500 ms.
double ThreadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall time per round; the CPU time this thread spent goes to cpu, so a
// loaded machine's figures can be read beside an idle one's.
double Milliseconds(const std::function<void()>& run, int rounds, double* cpu = nullptr) {
    QElapsedTimer timer;
    const double cpuStart = ThreadCpuMilliseconds();
    timer.start();
    for (int i = 0; i < rounds; ++i)
        run();
    // CPU time is divided by the same round count as wall time, so the two figures compare per
    // round.
    if (cpu)
        *cpu = (ThreadCpuMilliseconds() - cpuStart) / rounds;
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE.fif SAMPLE.mp3 [FILES] [ROWS]\n", argv[0]);
        return 2;
    }
    const QString templateDb = QString::fromLocal8Bit(argv[1]);
    const QString sample = QString::fromLocal8Bit(argv[2]);
    // atoi gives 0 for a non-numeric argument, which leaves no files to read or import.
    const int files = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int rows = argc > 4 ? std::atoi(argv[4]) : 100000;

    QTemporaryDir dir;
    QStringList paths;
    // Each path is a copy of the one sample under its own name, so every reader handles the same
    // bytes, files times over.
    for (int i = 0; i < files; ++i) {
        const QString path = dir.filePath(QStringLiteral("song%1.mp3").arg(i));
        QFile::copy(sample, path);
        paths << path;
    }
    const QString importDb = dir.filePath("import.fif");
    const QString searchDb = dir.filePath("search.fif");
    QFile::copy(templateDb, importDb);
    QFile::copy(templateDb, searchDb);
    // Owner read and write on both copies, so the import and the fill can write to them whatever
    // permissions the template had.
    QFile::setPermissions(importDb, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(searchDb, QFile::ReadOwner | QFile::WriteOwner);

    // Warm the page cache for both readers alike.
    PlainTagLibRead(paths);
    // Measured around the others, so a change of machine load shows.
    const double plainBefore = PlainTagLibRead(paths);
    const double tagReader = TagReaderRead(paths);
    const double imported = Import(importDb, paths);
    // The plain rate is the mean of the runs before and after the other two; 5000 and 4600 files/s
    // give 4800.
    const double plain = (plainBefore + PlainTagLibRead(paths)) / 2;
    std::printf("tag reader alone: %.0f files/s\n", tagReader);
    // The ratio is printed as 0 when the plain rate is 0, so it never divides by zero.
    std::printf("import of %d MP3 files: %.0f files/s; plain TagLib read: %.0f files/s; ratio %.2f "
                "(goal >= 0.80)\n",
                files, imported, plain, plain > 0 ? imported / plain : 0.0);

    FillLibrary(searchDb, rows);
    LibraryListModel list;
    list.SetDatabasePath(searchDb);
    // The first search over a file without the search table builds it.
    double firstCpu = 0;
    const double first =
        Milliseconds([&] { LocalSearch::SearchLibrary(list, "曲 4242 "); }, 1, &firstCpu);
    double fewCpu = 0, manyCpu = 0, allCpu = 0, asciiCpu = 0;
    const double few =
        Milliseconds([&] { LocalSearch::SearchLibrary(list, "曲 4242 "); }, 10, &fewCpu);
    // rowCount is read after the last of the ten rounds, so it is the hit count that search left
    // in the model.
    const int fewRows = list.rowCount();
    const double ascii =
        Milliseconds([&] { LocalSearch::SearchLibrary(list, "/4242.mp3"); }, 10, &asciiCpu);
    const int asciiRows = list.rowCount();
    const double many =
        Milliseconds([&] { LocalSearch::SearchLibrary(list, "歌手9"); }, 10, &manyCpu);
    const int manyRows = list.rowCount();
    // Five rounds for "Love", which every filled title contains.
    const double all = Milliseconds([&] { LocalSearch::SearchLibrary(list, "Love"); }, 5, &allCpu);
    const int allRows = list.rowCount();
    // Sorts whatever rows the "Love" search left in the model, three times, and takes no CPU
    // figure.
    const double sorted = Milliseconds([&] { list.sort(ColArtist, Qt::AscendingOrder); }, 3);
    std::printf("first search, building the search table: %.1f ms (CPU %.1f ms)\n", first,
                firstCpu);
    std::printf("local search over %d rows to the list's model (goal < 100 ms):\n", rows);
    const auto line = [](const char* keyword, int hits, double wall, double cpu) {
        std::printf("  %-12s %6d hits: %6.1f ms (CPU %.1f ms)\n", keyword, hits, wall, cpu);
    };
    line("\"曲 4242 \"", fewRows, few, fewCpu);
    line("\"/4242.mp3\"", asciiRows, ascii, asciiCpu);
    line("\"歌手9\"", manyRows, many, manyCpu);
    line("\"Love\"", allRows, all, allCpu);
    std::printf("sorting %d rows by artist: %.1f ms\n", allRows, sorted);
    return 0;
}
