#pragma once

#include "CAsyncSocketEx.h"
#include "ChunkedDecoder.h"
#include "HttpResponseHead.h"
#include "ProxyType.h"

#include <QString>

#include <memory>
#include <thread>

class CDownloadManager;
class CProxySocketLayer;
class DownloadJob;
class QObject;

// One HTTP/1.1 GET for one segment of a download job. Connect, request and
// the response head run on the socket's thread; the body is read by a worker
// thread of the transfer's own, which writes it into the job's temporary
// file at the segment's position. The manager owns every transfer and
// deletes it once it reports that it is over.
class CHttpDownloader : public CAsyncSocketEx {
public:
    // How a transfer ended, for the manager.
    enum class Outcome { Open, Ended, Finished, FinishFailed };

    // continuing: serves a sized job (a ranged request); otherwise a
    // candidate of a new job, answered without a range.
    CHttpDownloader(CDownloadManager& manager, std::shared_ptr<DownloadJob> job, int segment,
                    bool continuing);
    ~CHttpDownloader() override;

    // type as the proxy setting: 0 none, 1 SOCKS4, 2 SOCKS4A, 3 SOCKS5, 4 and 5 HTTP/1.1.
    // How long a connection, its proxy handshake and the response head may
    // take before the transfer gives up (60 s; tests shorten it).
    static void SetAnswerTimeout(int milliseconds);

    void SetProxy(ProxyType type, int port, const QString& host, const QString& user,
                  const QString& password);
    void OpenUrl(const QString& url);

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;

    // Takes the body: from now on a worker reads it (the manager, for a
    // candidate that won, or the transfer itself for a segment).
    void StartBody();
    // Ends the transfer without a body and reports it over.
    void End();
    // Closes the connection (from any thread); a body worker wakes and ends.
    void Abort();
    // Waits for the worker's return; only after it reported the transfer over.
    void JoinWorker();

    DownloadJob& Job() const { return *m_job; }
    const std::shared_ptr<DownloadJob>& SharedJob() const { return m_job; }
    int Segment() const { return m_nSegment; }
    bool Continuing() const { return m_bContinuing; }
    const QString& Url() const { return m_strUrl; }
    const HttpResponseHead& Head() const { return m_head; }
    Outcome Result() const { return m_outcome; }
    bool HadBody() const { return m_bBody; }
    qint64 BodyBytes() const { return m_nBodyBytes; }
    // The body ended by the network (closed, stalled, error), not by the job.
    bool CutShort() const { return m_bCutShort; }
    const QString& FinalPath() const { return m_strFinalPath; }
    const QString& Error() const { return m_strError; }

private:
    void SendRequest(bool ranged);
    // A server or proxy that takes a connection and never answers would hold
    // the segment and the job's slot for good.
    void WatchForAnswer();
    void OnNoAnswer();
    void HeadArrived();
    void OnSegmentResponse();
    // A 200 where a range was asked: the job goes on as one stream from the start.
    // Whether a 206 answer's Content-Range begins where the request asked.
    bool RangeStartsAt(qint64 start) const;
    bool TakeOverAsOneStream();
    void FreeSegment();
    void ReportOver();

    // Worker side.
    void ReceiveBody(QByteArray surplus);
    // Writes received bytes (decoded, clipped) at the segment's position;
    // false when the job no longer wants them.
    bool Consume(int fd, const char* data, qsizetype size);
    bool WriteSegmentBytes(int fd, const char* data, qsizetype size);
    void EndBody(bool streamComplete);

    CDownloadManager& m_manager;
    std::shared_ptr<DownloadJob> m_job;
    int m_nSegment;
    bool m_bContinuing;
    std::unique_ptr<CProxySocketLayer> m_proxyLayer;
    // Lives while the response head is awaited; its timer ends a silent transfer.
    std::unique_ptr<QObject> m_answerDeadline;
    QString m_strUrl;
    QString m_strHost;
    QByteArray m_path;
    quint16 m_nPort = 80;
    QString m_strUserAgent;
    QString m_strConnection;
    bool m_bRanged = false;
    qint64 m_nAskedStart = 0; // the first byte of the range asked for
    HttpResponseHead m_head;
    bool m_bChunked = false;
    ChunkedDecoder m_chunks;
    int m_nLayout = 0; // the job's segment layout this transfer serves
    bool m_bBody = false;
    bool m_bOver = false;
    qint64 m_nBodyBytes = 0;
    int m_nPercentShown = -1; // the percent last reported to the manager
    bool m_bCutShort = false;
    Outcome m_outcome = Outcome::Open;
    QString m_strFinalPath;
    QString m_strError;
    std::thread m_worker;
};
