/*
 * Fetches the online notice on a worker thread, parses it there, and posts the result back to the
 * reader's thread, where noticeRead is emitted. The atomic cancel flag is handed to the fetch, so
 * the destructor can stop a read in progress before it joins the thread.
 */
#include "NoticeReader.h"

#include "HttpFetch.h"

NoticeReader::NoticeReader(QObject* parent) : QObject(parent) {}

NoticeReader::~NoticeReader() {
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void NoticeReader::Start(const QString& url) {
    // A started thread stays joinable until destruction, so every later call returns here.
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this, url] { Run(url); });
}

void NoticeReader::Run(const QString& url) {
    QByteArray bytes;
    HttpFetch::Options options;
    options.limit = OnlineNotice::kMaxBytes;
    options.cancel = &m_cancel;
    const bool read = HttpFetch::Get(
        url,
        [&bytes](const char* data, qsizetype size) {
            bytes.append(data, size);
            return true;
        },
        options);
    if (!read)
        return;
    std::optional<OnlineNotice> notice = OnlineNotice::Parse(bytes);
    if (!notice)
        return;
    // Queued to this object, so the signal is emitted on the thread that owns the reader; the
    // parsed notice is moved into the call.
    QMetaObject::invokeMethod(
        this, [this, notice = std::move(*notice)] { emit noticeRead(notice); },
        Qt::QueuedConnection);
}
