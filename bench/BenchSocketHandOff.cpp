// How fast a worker reads a large body through a handed-off socket, beside
// curl fetching the same file in the same run, both from nginx on loopback.
// Prints throughput, CPU time and how often the window's thread woke up.
// Usage: melodex-bench-handoff [MIB ...]   (default: 256 1024)

#include "CAsyncSocketEx.h"
#include "LoopbackPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>
#include <thread>

namespace {

// Buffer size and request size of each ReceiveWait call on the worker, also printed as the read
// size.
constexpr int kBlock = 256 * 1024;

// 1 s plus 250000 µs give 1.25 s.
double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Snapshots of getrusage totals; subtracting a snapshot taken before a run leaves what that run
// used.
struct Usage {
    double cpu = 0;    // user + system seconds
    long switches = 0; // voluntary and involuntary context switches

    // who is RUSAGE_SELF, RUSAGE_THREAD or RUSAGE_CHILDREN below. getrusage's result is not
    // checked, so a failure leaves the zeroed fields.
    static Usage Of(int who) {
        rusage usage = {};
        ::getrusage(who, &usage);
        return {Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
                usage.ru_nvcsw + usage.ru_nivcsw};
    }
    // Field by field difference, so both CPU time and switches become deltas.
    Usage operator-(const Usage& other) const {
        return {cpu - other.cpu, switches - other.switches};
    }
};

// Counts the events the window's thread handles: every notifier activation
// and every queued call is one.
class EventCounter : public QObject {
public:
    long events = 0;
    // Returning false passes every event on to its receiver: the filter only counts and changes
    // nothing.
    bool eventFilter(QObject*, QEvent*) override {
        ++events;
        return false;
    }
};

// The transfer's path: request and header on the window's thread, then the
// body on a worker after the hand-off.
class BodyReader : public CAsyncSocketEx {
public:
    qint64 bodyBytes = 0;
    bool failed = false;

    // A nonzero error ends the event loop through Fail. Otherwise the GET asks for Connection:
    // close, so the server ends the stream after the body and the worker's loop sees 0.
    void OnConnect(int error) override {
        if (error != 0)
            return Fail();
        const QByteArray request =
            "GET /body HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        Send(request.constData(), static_cast<int>(request.size()));
    }
    void OnReceive(int error) override {
        if (error != 0)
            return Fail();
        // The header is read one byte at a time, so no body byte is taken on this thread before
        // the hand-off. The loop stops at the blank line or when Receive returns anything but 1.
        QByteArray header;
        char byte;
        while (!header.endsWith("\r\n\r\n") && Receive(&byte, 1) == 1)
            header += byte;
        // Fails unless the status line is 200 and HandOff succeeds; only then is the worker
        // started for the body.
        if (!header.startsWith("HTTP/1.1 200") || !HandOff())
            return Fail();
        m_worker = std::thread([this] { ReadBody(); });
    }
    // Called by ReadThroughHandOff after exec returns, so bodyBytes and failed are read only after
    // the worker has finished.
    void Join() {
        if (m_worker.joinable())
            m_worker.join();
    }

private:
    void ReadBody() {
        std::vector<char> buffer(kBlock);
        int n;
        // Reads until ReceiveWait returns 0 or a negative value; each positive count adds to
        // bodyBytes.
        while ((n = ReceiveWait(buffer.data(), kBlock, 10000)) > 0)
            bodyBytes += n;
        // Only a final return of 0, the end of the stream, counts as success.
        failed = n != 0;
        Close();
        // This runs on the worker, so quit is queued to the application's thread, where exec in
        // ReadThroughHandOff then returns.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    // Runs on the window's thread from the callbacks, so quit is called directly.
    void Fail() {
        failed = true;
        Close();
        QCoreApplication::quit();
    }

    std::thread m_worker;
};

// One transfer's results; ok stays false until the run sets it.
struct Run {
    qint64 bytes = 0;
    double seconds = 0;
    Usage usage;
    Usage windowThread;
    long windowEvents = 0;
    bool ok = false;
};

// Snapshots usage, the window thread's usage and the event count, then runs the event loop until
// the reader quits it. RUSAGE_THREAD is the calling thread, which runs exec and so is the window's
// thread.
Run ReadThroughHandOff(quint16 port, EventCounter& counter) {
    Run run;
    const Usage before = Usage::Of(RUSAGE_SELF);
    const Usage windowBefore = Usage::Of(RUSAGE_THREAD);
    const long eventsBefore = counter.events;
    QElapsedTimer timer;
    timer.start();
    BodyReader reader;
    reader.Create();
    reader.Connect("127.0.0.1", port);
    QCoreApplication::exec();
    // Joined before the figures are taken, so the worker's CPU time and bytes are complete.
    reader.Join();
    run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    run.windowThread = Usage::Of(RUSAGE_THREAD) - windowBefore;
    run.windowEvents = counter.events - eventsBefore;
    run.usage = Usage::Of(RUSAGE_SELF) - before;
    run.bytes = reader.bodyBytes;
    run.ok = !reader.failed;
    return run;
}

// RUSAGE_CHILDREN counts only children that have been waited for, so curl's CPU time appears after
// waitForFinished. The wait allows up to 600000 ms.
Run ReadWithCurl(quint16 port) {
    Run run;
    const Usage before = Usage::Of(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{size_download}",
                        QString("http://127.0.0.1:%1/body").arg(port)});
    run.ok = curl.waitForFinished(600000) && curl.exitCode() == 0;
    run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    run.usage = Usage::Of(RUSAGE_CHILDREN) - before;
    // -w %{size_download} makes curl print the byte count on stdout, which becomes run.bytes.
    run.bytes = curl.readAllStandardOutput().toLongLong();
    return run;
}

// Every path nginx writes, such as the pid, log and temp folders, sits under dir, and the root
// serves dir/www, where main writes the body file.
bool WriteNginxConfig(const QString& dir, quint16 port) {
    QFile config(dir + "/nginx.conf");
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QString("worker_processes 1;\n"
                         "pid %1/nginx.pid;\n"
                         "error_log %1/error.log;\n"
                         "events { worker_connections 64; }\n"
                         "http {\n"
                         "  access_log off;\n"
                         "  client_body_temp_path %1/client;\n"
                         "  proxy_temp_path %1/proxy;\n"
                         "  fastcgi_temp_path %1/fastcgi;\n"
                         "  uwsgi_temp_path %1/uwsgi;\n"
                         "  scgi_temp_path %1/scgi;\n"
                         "  sendfile on;\n"
                         "  server { listen 127.0.0.1:%2; root %1/www; }\n"
                         "}\n")
                     .arg(dir)
                     .arg(port)
                     .toUtf8());
    return true;
}

// Probes with a one-byte range request up to 200 times, 25 ms apart, each allowed 2 s. It returns
// false if no probe exits with 0.
bool WaitForListener(quint16 port) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        QProcess probe;
        probe.start("curl", {"-s", "-o", "/dev/null", "-r", "0-0",
                             QString("http://127.0.0.1:%1/body").arg(port)});
        if (probe.waitForFinished(2000) && probe.exitCode() == 0)
            return true;
        QThread::msleep(25);
    }
    return false;
}

void Print(const char* who, const Run& run) {
    // 268435456 bytes in 0.5 s give about 537 MB/s.
    const double mbPerSecond = static_cast<double>(run.bytes) / run.seconds / 1e6;
    std::printf("  %-22s %8.0f MB/s  %6.2f s  cpu %5.2f s", who, mbPerSecond, run.seconds,
                run.usage.cpu);
    // The window-thread figures are printed only when nonzero, which in practice is the hand-off
    // run; curl's Run leaves them at 0.
    if (run.windowEvents > 0 || run.windowThread.switches > 0)
        std::printf("  window thread: %ld events, %ld wake-ups, cpu %.3f s", run.windowEvents,
                    run.windowThread.switches, run.windowThread.cpu);
    std::printf("%s\n", run.ok ? "" : "  FAILED");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty())
        sizes = {256, 1024};

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir(dir.path()).mkdir("www"))
        return 1;
    // nginx's worker runs as an unprivileged user when started as root.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther);
    const quint16 port = UnusedLoopbackPort();
    if (!WriteNginxConfig(dir.path(), port))
        return 1;
    QProcess nginx;
    nginx.start("nginx", {"-p", dir.path(), "-e", dir.path() + "/error.log", "-c",
                          dir.path() + "/nginx.conf", "-g", "daemon off;"});
    EventCounter counter;
    app.installEventFilter(&counter);
    int status = 0;
    for (const qint64 mib : sizes) {
        // A sparse file: both readers get the same bytes from the page cache.
        QFile body(dir.path() + "/www/body");
        // mib << 20 converts MiB to bytes; 256 gives 268435456.
        if (!body.open(QIODevice::WriteOnly) || !body.resize(mib << 20))
            return 1;
        body.close();
        // Checked for each size; the first check also waits for nginx to start listening.
        if (!WaitForListener(port)) {
            std::fprintf(stderr, "nginx did not start\n");
            status = 1;
            break;
        }
        std::printf("%lld MiB from nginx on 127.0.0.1, %d KiB reads\n", mib, kBlock / 1024);
        // curl runs first and the hand-off second, both on the same file.
        const Run curl = ReadWithCurl(port);
        const Run worker = ReadThroughHandOff(port, counter);
        Print("curl -o /dev/null", curl);
        Print("hand-off worker", worker);
        // Ratio of bytes per second; above 1 means the worker was faster.
        std::printf("  worker/curl throughput %.2f\n",
                    (static_cast<double>(worker.bytes) / worker.seconds) /
                        (static_cast<double>(curl.bytes) / curl.seconds));
        // Status 1 if either run failed or the worker's byte count differs from the file's size.
        if (!curl.ok || !worker.ok || worker.bytes != (mib << 20))
            status = 1;
    }
    // Stops nginx and waits up to 5000 ms for it to exit.
    nginx.terminate();
    nginx.waitForFinished(5000);
    return status;
}
