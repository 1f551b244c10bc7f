#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <limits>

// The record behind every row of the result and download lists. In the
// download list it is a download job; in the result list it carries the
// row's search result (speed level and the five texts).
class DownloadJob {
public:
    enum State { Queued = 0, Downloading = 1, Completed = 2, Stopped = 3, Failed = 4 };

    static constexpr int kMaxSegments = 6;
    static constexpr int kSegmentCount = 4;
    // The five result texts are kept to this many GB18030 bytes.
    static constexpr int kMaxTextBytes = 399;
    static constexpr auto kUserAgent = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";
    static constexpr auto kConnection = "Keep-Alive";
    // The end of the one segment of a stream whose length is not known.
    static constexpr qint64 kOpenEnd = std::numeric_limits<qint64>::max();

    struct Segment {
        QString url;
        qint64 start = 0; // the next byte to write; advances
        qint64 end = 0;   // exclusive
        qint64 received = 0;
        int taken = 0; // 1 while a transfer works on it
        bool IsComplete() const { return start == end; }
    };

    virtual ~DownloadJob() = default;

    // Result texts, each cut to kMaxTextBytes without splitting a character.
    void SetResultTexts(const QString& title, const QString& artist, const QString& album,
                        const QString& size, const QString& type);

    // Divides the job into its segments once the total size is known; the
    // last segment takes the remainder.
    void SplitSegments();
    // Recomputes the percent after bytes were written; true when it changed,
    // so the row needs repainting.
    bool UpdateProgress();
    void SetDisplayPercent(int percent) { nDisplayPercent = percent; }

    int nFailures = 0;
    int nSpeedLevel = 0;
    QString strTitle, strArtist, strAlbum, strSize, strType;
    QStringList candidateUrls;
    std::array<Segment, kMaxSegments> segments;
    QString strTempPath;
    QString strFinalPath;
    QString strUserAgent = kUserAgent;
    QString strConnection = kConnection;
    QString strActualUrl;
    qint64 nTotalSize = 0;
    qint64 nDownloaded = 0;
    int nSegmentCount = kSegmentCount;
    int nId = 0;
    int nLastPercent = 0;
    int nDisplayPercent = 0;
    int nState = Stopped;

    // Kept in memory only. The fields a body worker reads or writes (segment
    // positions and counts, nDownloaded, nState, nLayout, bFinishing) are
    // guarded by the download manager's lock.
    bool bSized = false;     // the first answer has fixed nTotalSize (0 is a size)
    bool bStreamed = false;  // no usable length or ranges: one stream from the start
    int nLayout = 0;         // raised whenever the segments are laid out anew
    bool bFinishing = false; // a worker has taken the finishing of the job
    int nTransfers = 0;      // transfers in flight for the job (socket thread only)
    QString strFailure;      // why the job failed, for the command line
};
