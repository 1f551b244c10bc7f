/*
 * Helpers on the job record: clipping the result texts, laying out the segments once the size is
 * known, and tracking the whole percent so the row is repainted only when it changes.
 */
#include "DownloadJob.h"

#include "CodePage.h"

void DownloadJob::SetResultTexts(const QString& title, const QString& artist, const QString& album,
                                 const QString& size, const QString& type) {
    strTitle = CodePage::truncateToBytes(title, kMaxTextBytes);
    strArtist = CodePage::truncateToBytes(artist, kMaxTextBytes);
    strAlbum = CodePage::truncateToBytes(album, kMaxTextBytes);
    strSize = CodePage::truncateToBytes(size, kMaxTextBytes);
    strType = CodePage::truncateToBytes(type, kMaxTextBytes);
}

void DownloadJob::SplitSegments() {
    // Requires nSegmentCount from 1 to kMaxSegments. With total 10 and 4 segments, per is 2,
    // giving [0,2), [2,4), [4,6) and [6,10).
    const qint64 per = nTotalSize / nSegmentCount;
    for (int i = 0; i < nSegmentCount; ++i) {
        Segment& segment = segments[i];
        segment.start = i * per;
        segment.end = (i + 1) * per;
        segment.taken = 0;
        segment.url = strActualUrl;
    }
    segments[nSegmentCount - 1].end = nTotalSize;
}

bool DownloadJob::UpdateProgress() {
    // The percent is floored: 999 of 1000 bytes gives 99. A zero total reports 0.
    const int percent = nTotalSize > 0 ? static_cast<int>(nDownloaded * 100 / nTotalSize) : 0;
    if (percent == nLastPercent)
        return false;
    nLastPercent = percent;
    return true;
}
