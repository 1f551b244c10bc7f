/*
 * Loads web pages on one background thread. Navigate, Submit and Click become a Request, which
 * Enqueue stamps with a new generation number and puts in a single pending slot, replacing any
 * request not yet started. LoaderLoop takes it, and Load fetches it with one libcurl handle reused
 * for every page, so cookies carry over, and then parses it. The result replaces the current
 * document only if no newer request arrived meanwhile. m_mutex guards the slot, the busy flag, the
 * proxy and the document, while the progress callback reads the atomic generation without it.
 */
#include "MiniBrowser.h"

#include "PageDecoder.h"
#include "Version.h"

#include <curl/curl.h>

namespace {

// Pages larger than this are not pages.
constexpr qsizetype kMaxPageBytes = 32 * 1024 * 1024;
// A server that sends nothing for this long has gone away.
constexpr long kStallSeconds = 60;
constexpr long kConnectSeconds = 30;
constexpr auto kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) Melodex/" MELODEX_VERSION;

struct Transfer {
    QByteArray body;
    const std::atomic<quint64>* latestGeneration;
    quint64 generation;
};

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Going past kMaxPageBytes returns a short count, which makes libcurl end the transfer with an
    // error; Load then gives the unreachable-server page.
    if (transfer->body.size() + static_cast<qsizetype>(bytes) > kMaxPageBytes)
        return 0;
    transfer->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// Abandons a load as soon as a newer navigation has replaced it.
int CheckAbandoned(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<Transfer*>(user);
    // Any new Enqueue, or the destructor's increment, changes the latest number, and a non-zero
    // return aborts the transfer at libcurl's next progress call.
    return transfer->latestGeneration->load() != transfer->generation ? 1 : 0;
}

long CurlProxyType(ProxyType type) {
    switch (type) {
    case ProxyType::Socks4:
        return CURLPROXY_SOCKS4;
    case ProxyType::Socks4A:
        return CURLPROXY_SOCKS4A;
    case ProxyType::Socks5:
        return CURLPROXY_SOCKS5_HOSTNAME;
    case ProxyType::Http10:
        return CURLPROXY_HTTP_1_0;
    // Http and any other value use a plain HTTP proxy; None never reaches here because Load checks
    // for it first.
    default:
        return CURLPROXY_HTTP;
    }
}

} // namespace

QString MiniBrowser::ServerNotFoundTitle() {
    return QStringLiteral("找不到服务器");
}

MiniBrowser::MiniBrowser(QObject* parent) : QObject(parent) {
    // libcurl must be set up once before threads use it.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(curlReady);
    // Document() is never null, because until the first load finishes it returns an empty
    // about:blank page.
    m_document = HtmlDocument::Empty(QUrl(QStringLiteral("about:blank")), QString());
    m_loader = std::thread([this] { LoaderLoop(); });
}

MiniBrowser::~MiniBrowser() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Bumping the generation makes CheckAbandoned abort a transfer in flight, so join does not
        // wait out a slow server.
        ++m_generation;
    }
    m_wake.notify_all();
    m_loader.join();
}

void MiniBrowser::SetProxy(const Proxy& proxy) {
    std::lock_guard lock(m_mutex);
    m_proxy = proxy;
}

void MiniBrowser::Navigate(const QString& address) {
    const QUrl base = LocationURL();
    QUrl url = base.resolved(QUrl(address.trimmed()));
    Enqueue(Request{url, "GET", {}, base, 0});
}

void MiniBrowser::Submit(const HtmlDocument::Submission& submission) {
    Enqueue(Request{submission.url, submission.method, submission.body, LocationURL(), 0});
}

bool MiniBrowser::Click(const HtmlElement& element) {
    const std::shared_ptr<const HtmlDocument> document = Document();
    if (element.IsInputButton() && (element.Type() == u"submit" || element.Type() == u"image")) {
        const auto submission = document->SubmissionFor(element);
        if (!submission)
            return false;
        Submit(*submission);
        return true;
    }
    if (element.IsLink()) {
        Navigate(element.Href().toString());
        return true;
    }
    return false;
}

void MiniBrowser::Enqueue(Request request) {
    {
        std::lock_guard lock(m_mutex);
        // A pending request that has not been taken yet is overwritten, so only the latest of
        // several quick navigations is loaded.
        request.generation = ++m_generation;
        m_pending = std::move(request);
        m_busy = true;
    }
    m_wake.notify_all();
}

bool MiniBrowser::IsBusy() const {
    std::lock_guard lock(m_mutex);
    return m_busy;
}

std::shared_ptr<const HtmlDocument> MiniBrowser::Document() const {
    std::lock_guard lock(m_mutex);
    return m_document;
}

QString MiniBrowser::LocationName() const {
    const auto document = Document();
    const QString title = document->Title();
    return title.isEmpty() ? document->Url().toString() : title;
}

QUrl MiniBrowser::LocationURL() const {
    return Document()->Url();
}

void MiniBrowser::LoaderLoop() {
    CURL* curl = curl_easy_init();
    // An empty cookie file turns the cookie engine on without reading anything.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            // Stopping is checked before the pending slot, so a request still waiting at shutdown
            // is dropped.
            m_wake.wait(lock, [this] { return m_stopping || m_pending.has_value(); });
            if (m_stopping)
                break;
            request = std::move(*m_pending);
            m_pending.reset();
        }
        const std::shared_ptr<const HtmlDocument> page = Load(curl, request);
        bool current = false;
        {
            std::lock_guard lock(m_mutex);
            // A page that finishes after a newer request was queued is thrown away, and busy stays
            // set for the newer request.
            current = request.generation == m_generation;
            if (current) {
                m_document = page;
                m_busy = false;
            }
        }
        if (current)
            emit documentComplete();
    }
    curl_easy_cleanup(curl);
}

std::shared_ptr<const HtmlDocument> MiniBrowser::Load(void* handle, const Request& request) {
    CURL* curl = static_cast<CURL*>(handle);
    Proxy proxy;
    {
        std::lock_guard lock(m_mutex);
        proxy = m_proxy;
    }
    Transfer transfer{{}, &m_generation, request.generation};

    const QByteArray url = request.url.toEncoded();
    // Only http and https pages are sent as the referer, so about:blank or a local page sends
    // none.
    const QByteArray referer =
        request.referer.isValid() && request.referer.scheme().startsWith("http")
            ? request.referer.toEncoded()
            : QByteArray();
    const QByteArray proxyHost = proxy.host.toUtf8();
    const QByteArray proxyUser = proxy.user.toUtf8();
    const QByteArray proxyPassword = proxy.password.toUtf8();

    // The reused handle keeps its options between loads, so every option that can vary, including
    // referer, method and proxy, is set on every call; a null value clears a string option.
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_REFERER, referer.isEmpty() ? nullptr : referer.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckAbandoned);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy POSTFIELDS, so it reads the body straight from request, which
        // lives until perform returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    if (proxy.type != ProxyType::None && !proxy.host.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxyHost.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, CurlProxyType(proxy.type));
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME,
                         proxy.user.isEmpty() ? nullptr : proxyUser.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD,
                         proxy.user.isEmpty() ? nullptr : proxyPassword.constData());
    } else {
        // An empty proxy string turns proxying off, including proxies set through environment
        // variables.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }

    const CURLcode result = curl_easy_perform(curl);
    // Every failure, including an abandoned load or an oversized page, gives an empty page with
    // the unreachable-server title; LoaderLoop drops an abandoned one anyway.
    if (result != CURLE_OK)
        return HtmlDocument::Empty(request.url, ServerNotFoundTitle());
    char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    const PageDecoder::Decoded decoded =
        PageDecoder::Decode(transfer.body, QByteArray(contentType ? contentType : ""));
    // The address after redirects becomes the document's URL, so relative links resolve against
    // the page that was actually served.
    const QUrl finalUrl = effective ? QUrl::fromEncoded(effective) : request.url;
    return HtmlDocument::Parse(decoded.text, finalUrl, decoded.charset);
}
