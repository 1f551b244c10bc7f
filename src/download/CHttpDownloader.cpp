/*
 * One transfer of a download job. It connects to one address, through a proxy layer when one is
 * set, and sends a GET that asks for a Range when it continues a segment. It reads the response
 * head on the socket thread through notifications, then hands the socket to a worker thread that
 * writes body bytes into the job's temporary file at the segment's position. A candidate's first
 * answer goes to the manager, while a continuing transfer checks status and range itself. Job
 * fields are touched only under the manager's lock, and nLayout stamps let a transfer notice that
 * the segments were redrawn and leave them alone.
 */
#include "CHttpDownloader.h"

#include "CDownloadManager.h"
#include "CProxySocketLayer.h"
#include "DownloadJob.h"
#include "FinishedFileMover.h"

#include <QFile>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace Winsock;

namespace {

// The wait of one empty read, and how many of them a body survives.
constexpr int kEmptyReadMs = 50;
// The body gives up on the 401st timed-out wait of 50 ms, about 20 s of waiting in all.
constexpr int kMaxEmptyReads = 400;
// Shared by all transfers and set by SetAnswerTimeout; a change reaches only deadlines armed after
// it.
std::atomic<int> g_answerTimeoutMs = 60 * 1000;
// Blocks read at once on either side.
constexpr int kHeadBlock = 4096;
// Each worker allocates this buffer on the heap rather than on its stack.
constexpr int kBodyBlock = 256 * 1024;

} // namespace

// The proxy layer always exists, but it joins the socket only when SetProxy appends it.
CHttpDownloader::CHttpDownloader(CDownloadManager& manager, std::shared_ptr<DownloadJob> job,
                                 int segment, bool continuing)
    : m_manager(manager), m_job(std::move(job)), m_nSegment(segment), m_bContinuing(continuing),
      m_proxyLayer(std::make_unique<CProxySocketLayer>()) {}

// The worker is joined before Close, so no body read is still running when the socket closes.
CHttpDownloader::~CHttpDownloader() {
    JoinWorker();
    Close();
}

// With ProxyType::None no layer is appended. Login is sent only for SOCKS5 and above, and only
// when both user and password are given.
void CHttpDownloader::SetProxy(ProxyType type, int port, const QString& host, const QString& user,
                               const QString& password) {
    if (type == ProxyType::None)
        return;
    // SOCKS4 and SOCKS4A have no login.
    const bool login = !user.isEmpty() && !password.isEmpty() && type >= ProxyType::Socks5;
    if (login)
        m_proxyLayer->SetProxy(type, host, port, user, password);
    else
        m_proxyLayer->SetProxy(type, host, port);
    AppendLayer(m_proxyLayer.get());
}

void CHttpDownloader::OpenUrl(const QString& url) {
    m_strUrl = url;
    {
        std::lock_guard lock(m_manager.Lock());
        m_nLayout = m_job->nLayout;
        m_strUserAgent = m_job->strUserAgent;
        m_strConnection = m_job->strConnection;
    }
    const QUrl parsed(url);
    m_strHost = parsed.host();
    m_nPort = parsed.port(80);
    m_path = parsed.path(QUrl::FullyEncoded).toLatin1();
    if (m_path.isEmpty())
        m_path = "/";
    if (parsed.hasQuery())
        m_path += '?' + parsed.query(QUrl::FullyEncoded).toLatin1();
    // The deadline is armed before connecting, so a connect that never completes still ends the
    // transfer.
    WatchForAnswer();
    // An address that does not parse (a port out of range, say) names no server.
    if (!Create() || !parsed.isValid() || parsed.scheme() != "http" || m_strHost.isEmpty()) {
        OnConnect(WSAEINVAL);
        return;
    }
    // WSAEWOULDBLOCK means the connect is pending, and OnConnect arrives later as a notification.
    if (!Connect(m_strHost, m_nPort) && LastError() != WSAEWOULDBLOCK)
        OnConnect(LastError());
}

void CHttpDownloader::SetAnswerTimeout(int milliseconds) {
    g_answerTimeoutMs = milliseconds;
}

// The timer's context object is m_answerDeadline. Replacing it, resetting it in StartBody, or
// destroying the transfer drops the pending call, so the lambda never runs on a dead transfer.
void CHttpDownloader::WatchForAnswer() {
    m_answerDeadline = std::make_unique<QObject>();
    QTimer::singleShot(g_answerTimeoutMs.load(), m_answerDeadline.get(), [this] { OnNoAnswer(); });
}

void CHttpDownloader::OnNoAnswer() {
    // Once the body has started or the transfer is over, the deadline has nothing to end.
    if (m_bBody || m_bOver)
        return;
    FreeSegment();
    m_manager.CountFailure(*m_job, false,
                           QStringLiteral("no answer from %1:%2 within %3 ms")
                               .arg(m_strHost)
                               .arg(m_nPort)
                               .arg(g_answerTimeoutMs.load()));
    End();
}

void CHttpDownloader::OnConnect(int error) {
    if (m_bOver)
        return;
    if (error != 0) {
        FreeSegment();
        m_manager.CountFailure(*m_job, false,
                               QStringLiteral("cannot connect to %1:%2 (error %3)")
                                   .arg(m_strHost)
                                   .arg(m_nPort)
                                   .arg(error));
        End();
        return;
    }
    // A candidate for segment 0 asks for the whole file without a Range. Continuing transfers and
    // later segments always send one.
    SendRequest(m_bContinuing || m_nSegment != 0);
}

void CHttpDownloader::SendRequest(bool ranged) {
    m_bRanged = ranged;
    QByteArray request = "GET " + m_path + " HTTP/1.1\r\n";
    // A port other than HTTP's own belongs in Host, or virtual hosts go astray.
    request += "Host: " + m_strHost.toUtf8() +
               (m_nPort == 80 ? QByteArray() : ':' + QByteArray::number(m_nPort)) + "\r\n";
    request += "Accept: */*\r\n";
    request += "User-Agent: " + m_strUserAgent.toUtf8() + "\r\n";
    if (ranged) {
        std::lock_guard lock(m_manager.Lock());
        const DownloadJob::Segment& segment = m_job->segments[m_nSegment];
        // Remembered so RangeStartsAt can check the server's Content-Range. For example, start
        // 1000 and end 2000 send "bytes=1000-2000", while an open end sends "bytes=1000-".
        m_nAskedStart = segment.start;
        // The end is exclusive, so one byte more than the segment is asked
        // for; the surplus is never written.
        request += "Range: bytes=" + QByteArray::number(segment.start) + '-' +
                   (segment.end == DownloadJob::kOpenEnd ? QByteArray()
                                                         : QByteArray::number(segment.end)) +
                   "\r\n";
    }
    request += "Connection: " + m_strConnection.toUtf8() + "\r\n\r\n";
    Send(request.constData(), static_cast<int>(request.size()));
}

// Reads 4 KiB blocks until no more bytes are waiting. The head parser keeps any bytes past the
// head as surplus for the body.
void CHttpDownloader::OnReceive(int error) {
    if (m_bBody || m_bOver)
        return;
    if (error != 0) {
        OnClose(error);
        return;
    }
    char block[kHeadBlock];
    for (;;) {
        const int received = Receive(block, sizeof block);
        if (received == 0) {
            OnClose(0);
            return;
        }
        if (received < 0)
            return; // nothing more for now
        switch (m_head.Feed(block, received)) {
        case HttpResponseHead::Progress::NeedMore:
            continue;
        case HttpResponseHead::Progress::TooLong:
            FreeSegment();
            // The failure is final only for a continuing transfer; a candidate's overlong head
            // leaves the job to other candidates.
            m_manager.CountFailure(*m_job, m_bContinuing, QStringLiteral("response head too long"));
            End();
            return;
        case HttpResponseHead::Progress::Complete:
            HeadArrived();
            return;
        }
    }
}

// After StartBody the worker owns the socket, so closes are ignored here.
void CHttpDownloader::OnClose(int error) {
    if (m_bBody || m_bOver)
        return;
    // Closed before the head was complete.
    FreeSegment();
    m_manager.CountFailure(*m_job, false,
                           QStringLiteral("%1 closed the connection without an answer (error %2)")
                               .arg(m_strHost)
                               .arg(error));
    End();
}

// A candidate's answer is judged by the manager, which picks the job's address. A continuing
// transfer checks its own response.
void CHttpDownloader::HeadArrived() {
    m_bChunked = m_head.IsChunked();
    if (!m_bContinuing)
        m_manager.OnFirstAnswer(this);
    else
        OnSegmentResponse();
}

// The checks run in order. A non-2xx status fails for good, and a 206 at the wrong offset fails. A
// 200 to a ranged request turns the job into one stream. Anything else starts the body.
void CHttpDownloader::OnSegmentResponse() {
    if (m_head.StatusClass() != 2) {
        FreeSegment();
        m_manager.CountFailure(*m_job, true,
                               QStringLiteral("%1 answered %2 for a part of the file")
                                   .arg(m_strUrl)
                                   .arg(m_head.StatusCode()));
        End();
        return;
    }
    if (m_head.StatusCode() == 206 && !RangeStartsAt(m_nAskedStart)) {
        // Bytes from elsewhere in the file would be written at this position.
        FreeSegment();
        m_manager.CountFailure(
            *m_job, true,
            QStringLiteral("%1 sent another range than the one asked for").arg(m_strUrl));
        End();
        return;
    }
    // A failed takeover means another transfer already changed the layout; this transfer's segment
    // index is stale, so it ends without counting a failure.
    if (m_head.StatusCode() != 206 && m_bRanged && !TakeOverAsOneStream()) {
        End();
        return;
    }
    StartBody();
}

// For example, "bytes 1000-1999/5000" gives "1000" before the dash, which matches a start of 1000.
// A missing header becomes empty and fails.
bool CHttpDownloader::RangeStartsAt(qint64 start) const {
    // Content-Range: bytes <first>-<last>/<length or *>
    const QByteArray value = m_head.Value("Content-Range").value_or(QByteArray()).trimmed();
    if (!value.startsWith("bytes "))
        return false;
    bool ok = false;
    const qint64 first = value.mid(6).trimmed().split('-').value(0).toLongLong(&ok);
    return ok && first == start;
}

// The layout is compared and bumped under one lock, so only one transfer can take over. The bump
// makes every other transfer's writes and segment releases fail their layout check.
bool CHttpDownloader::TakeOverAsOneStream() {
    std::lock_guard lock(m_manager.Lock());
    DownloadJob& job = *m_job;
    if (job.nLayout != m_nLayout)
        return false;
    // The server sends the whole file from its first byte: whatever the other
    // segments hold is dropped and this transfer fetches everything.
    ++job.nLayout;
    m_nLayout = job.nLayout;
    job.bStreamed = true;
    job.nSegmentCount = 1;
    // Segment 0 now spans the whole file, from 0 to the total size or to an open end when the size
    // is unknown.
    job.segments[0] = DownloadJob::Segment{
        job.strActualUrl, 0, job.nTotalSize < 0 ? DownloadJob::kOpenEnd : job.nTotalSize, 0, 1};
    job.nDownloaded = 0;
    m_nSegment = 0;
    return true;
}

// After a redraw this index may name another transfer's segment, so it is released only under the
// layout it was taken in.
void CHttpDownloader::FreeSegment() {
    if (!m_bContinuing)
        return; // a candidate holds no segment
    std::lock_guard lock(m_manager.Lock());
    if (m_job->nLayout == m_nLayout)
        m_job->segments[m_nSegment].taken = 0;
}

void CHttpDownloader::StartBody() {
    m_bBody = true;
    // Dropping the deadline object cancels the no-answer timeout.
    m_answerDeadline.reset();
    // From here no notification reaches this transfer: the worker owns reading.
    if (!HandOff()) {
        m_strError = QStringLiteral("the connection to %1 was lost").arg(m_strHost);
        End();
        return;
    }
    {
        std::lock_guard lock(m_manager.Lock());
        // The worker compares against the layout current when the body starts.
        m_nLayout = m_job->nLayout;
    }
    // The surplus holds body bytes that arrived with the head; it is copied into the thread and
    // written first.
    m_worker = std::thread([this, surplus = m_head.Surplus()] { ReceiveBody(surplus); });
}

// Repeated calls do nothing, so a failure met on several paths is reported once.
void CHttpDownloader::End() {
    if (m_bOver)
        return;
    m_bOver = true;
    m_outcome = Outcome::Ended;
    ReportOver();
}

// The queued call makes OnTransferDone run later on the manager's thread, after the current
// handler or the worker has returned. It arrives from either thread.
void CHttpDownloader::ReportOver() {
    CDownloadManager* manager = &m_manager;
    QMetaObject::invokeMethod(
        manager, [manager, this] { manager->OnTransferDone(this); }, Qt::QueuedConnection);
}

void CHttpDownloader::Abort() {
    Close();
}

void CHttpDownloader::JoinWorker() {
    if (m_worker.joinable())
        m_worker.join();
}

// The disk write happens between two lock sections, so disk I/O never holds the manager's lock.
// The size is clipped to the segment: with start 1900, end 2000 and 256 bytes received, 100 are
// written and the rest dropped. False stops the worker.
bool CHttpDownloader::WriteSegmentBytes(int fd, const char* data, qsizetype size) {
    qint64 position;
    {
        std::lock_guard lock(m_manager.Lock());
        const DownloadJob::Segment& segment = m_job->segments[m_nSegment];
        if (m_job->nLayout != m_nLayout || m_job->nState != DownloadJob::Downloading)
            return false;
        position = segment.start;
        size = std::min<qint64>(size, segment.end - segment.start);
    }
    // The bytes are in the file before the position says so: a saved
    // position never runs ahead of the data.
    qsizetype written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(fd, data + written, size - written, position + written);
        // A write interrupted by a signal is retried; a write of zero bytes counts as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_strError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        written += n;
    }
    int percent = 0;
    {
        std::lock_guard lock(m_manager.Lock());
        // If the layout changed during the write, the bytes stay in the file but are not counted.
        if (m_job->nLayout != m_nLayout)
            return false;
        DownloadJob::Segment& segment = m_job->segments[m_nSegment];
        segment.start += size;
        segment.received += size;
        m_job->nDownloaded += size;
        // For example, 1,500,000 of 3,000,000 bytes gives 50; an unknown or zero size gives 0. A
        // progress call is posted only when the percent changes.
        percent = m_job->nTotalSize > 0 ? int(m_job->nDownloaded * 100 / m_job->nTotalSize) : 0;
    }
    m_nBodyBytes += size;
    // The record's percent is the manager's to change: it is read for painting.
    if (percent != m_nPercentShown) {
        m_nPercentShown = percent;
        CDownloadManager* manager = &m_manager;
        DownloadJob* job = m_job.get();
        QMetaObject::invokeMethod(
            manager, [manager, job] { manager->OnProgress(job); }, Qt::QueuedConnection);
    }
    return true;
}

// Chunked bodies are decoded first. A feed that yields only chunk framing succeeds without
// writing.
bool CHttpDownloader::Consume(int fd, const char* data, qsizetype size) {
    if (!m_bChunked)
        return WriteSegmentBytes(fd, data, size);
    QByteArray decoded;
    if (m_chunks.Feed(data, size, decoded) == ChunkedDecoder::Result::Malformed) {
        m_strError = QStringLiteral("malformed chunked body");
        return false;
    }
    return decoded.isEmpty() || WriteSegmentBytes(fd, decoded.constData(), decoded.size());
}

// Runs on the worker thread. Without O_CREAT, the temporary file must already exist, and a missing
// one ends the body with its error.
void CHttpDownloader::ReceiveBody(QByteArray surplus) {
    // The file is this program's own: a link put in its place is not followed.
    const int fd = ::open(QFile::encodeName(m_job->strTempPath).constData(),
                          O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    bool closedByPeer = false;
    if (fd < 0) {
        m_strError = QString::fromLocal8Bit(std::strerror(errno));
    } else if (surplus.isEmpty() || Consume(fd, surplus.constData(), surplus.size())) {
        std::vector<char> buffer(kBodyBlock);
        int emptyReads = 0;
        // Each round rechecks under the lock: a stopped job, a new layout or a complete segment
        // ends the loop.
        for (;;) {
            {
                std::lock_guard lock(m_manager.Lock());
                const DownloadJob::Segment& segment = m_job->segments[m_nSegment];
                if (m_job->nState != DownloadJob::Downloading || m_job->nLayout != m_nLayout ||
                    segment.IsComplete())
                    break;
            }
            if (m_bChunked && m_chunks.IsDone())
                break;
            // A timed-out wait counts toward kMaxEmptyReads, while any other read error ends the
            // body at once.
            const int received = ReceiveWait(buffer.data(), kBodyBlock, kEmptyReadMs);
            if (received > 0) {
                if (!Consume(fd, buffer.data(), received))
                    break;
                continue;
            }
            if (received == 0) {
                closedByPeer = true;
                m_bCutShort = true;
                break;
            }
            if (LastError() != WSAETIMEDOUT || ++emptyReads > kMaxEmptyReads) {
                m_bCutShort = true;
                break;
            }
        }
    }
    if (fd >= 0)
        ::close(fd);
    // A chunked stream is complete when the decoder saw its last chunk, and a plain stream when
    // the peer closed the connection.
    EndBody(m_bChunked ? m_chunks.IsDone() : closedByPeer);
}

void CHttpDownloader::EndBody(bool streamComplete) {
    bool finish = false;
    {
        std::lock_guard lock(m_manager.Lock());
        DownloadJob& job = *m_job;
        if (job.nLayout == m_nLayout) {
            DownloadJob::Segment& segment = job.segments[m_nSegment];
            // A stream of unknown length is complete when it ends cleanly.
            if (segment.end == DownloadJob::kOpenEnd && streamComplete) {
                segment.end = segment.start;
                job.nTotalSize = job.nDownloaded;
            }
            // An unfinished segment is released so another transfer can take it.
            if (!segment.IsComplete())
                segment.taken = 0;
            finish = job.nState == DownloadJob::Downloading && !job.bFinishing &&
                     job.nTotalSize >= 0 && job.nDownloaded == job.nTotalSize;
            // bFinishing lets only one transfer move the file when several segments end together.
            job.bFinishing = job.bFinishing || finish;
        }
    }
    if (finish) {
        // The move runs on the worker thread, outside the lock.
        const FinishedFileMover::Result moved =
            FinishedFileMover::Move(m_job->strTempPath, m_job->strFinalPath);
        m_outcome = moved.ok ? Outcome::Finished : Outcome::FinishFailed;
        m_strFinalPath = moved.path;
        m_strError = moved.error;
    } else {
        m_outcome = Outcome::Ended;
    }
    m_bOver = true;
    ReportOver();
}
