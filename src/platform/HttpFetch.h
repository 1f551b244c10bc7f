#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// Reads one address over HTTP or HTTPS with libcurl, as a browser would: the
// desktop's proxy variables apply, redirects are followed (to HTTP and HTTPS
// only), and the HTTP status plays no part, so an error page is a body like
// any other. Only the transport can fail.
class HttpFetch {
public:
    // Receives the body block by block; returning false stops the transfer.
    using Sink = std::function<bool(const char* data, qsizetype size)>;

    struct Options {
        // Stop once this many bytes have arrived; the sink never sees more.
        // Negative: the whole body.
        qint64 limit = -1;
        // Checked while the transfer waits; true stops it as a failure.
        const std::atomic_bool* cancel = nullptr;
    };

    // True when the body was read to its end (or to the limit, or until the
    // sink asked to stop); false on a transport failure or a cancel.
    static bool Get(const QString& url, const Sink& sink, const Options& options);
    static bool Get(const QString& url, const Sink& sink) { return Get(url, sink, Options{}); }
};
