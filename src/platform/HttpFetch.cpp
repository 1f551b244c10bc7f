/*
 * Streams one HTTP or HTTPS body through libcurl into a caller's sink. Get configures an easy
 * handle, OnBody feeds each block to the sink and enforces the byte limit, and OnProgress polls
 * the cancel flag. Both callbacks share one Transfer on Get's stack, and its stoppedByUs flag lets
 * Get tell a stop it asked for from a real write failure.
 */
#include "HttpFetch.h"

#include <curl/curl.h>

#include <memory>

namespace {

// A transfer that moves no byte for this long has failed.
constexpr long kStallSeconds = 60;
constexpr long kConnectSeconds = 30;
constexpr long kMaxRedirects = 10;

struct Transfer {
    const HttpFetch::Sink* sink;
    qint64 limit;
    qint64 received = 0;
    // The transfer was stopped on purpose (limit reached or the sink said so).
    bool stoppedByUs = false;
    const std::atomic_bool* cancel;
};

size_t OnBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    // With limit 100 and 90 bytes already received, a 32-byte block is cut to 10, so the sink
    // never sees more than the limit. A limit of 0 gives take 0, and the sink is never called.
    qint64 take = qint64(bytes);
    if (transfer->limit >= 0)
        take = std::min(take, transfer->limit - transfer->received);
    if (take > 0 && !(*transfer->sink)(data, take)) {
        transfer->stoppedByUs = true;
        return 0;
    }
    transfer->received += take;
    // Reaching the limit stops at once instead of waiting for the next block, so a body of exactly
    // limit bytes also ends with stoppedByUs set.
    if (transfer->limit >= 0 && transfer->received >= transfer->limit) {
        // A short count makes libcurl stop reading.
        transfer->stoppedByUs = true;
        return 0;
    }
    return bytes;
}

int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<Transfer*>(context);
    // A non-zero return makes libcurl abort the transfer, and Get reports that as a failure
    // because stoppedByUs stays false.
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

void EnsureGlobalInit() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(initialised);
}

} // namespace

bool HttpFetch::Get(const QString& url, const Sink& sink, const Options& options) {
    EnsureGlobalInit();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return false;
    Transfer transfer{&sink, options.limit, 0, false, options.cancel};
    const QByteArray address = url.toUtf8();
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    // Less than one byte per second for kStallSeconds counts as a stall and ends the transfer.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Always the server's copy: a proxy or cache on the way must not answer
    // with a notice or an update list it kept.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                        curl_slist_free_all);
    for (const char* header : {"Cache-Control: no-cache", "Pragma: no-cache"}) {
        curl_slist* appended = curl_slist_append(headers.get(), header);
        if (!appended)
            return false;
        // Once the list is non-empty, curl_slist_append returns the same head, so ownership is
        // released before reset to keep that head from being freed. On failure the old list is
        // still owned and is freed on return.
        headers.release();
        headers.reset(appended);
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode result = curl_easy_perform(handle);
    // A limit or sink stop surfaces as CURLE_WRITE_ERROR because OnBody returned a short count;
    // only that case, with stoppedByUs set, counts as success.
    return result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer.stoppedByUs);
}
