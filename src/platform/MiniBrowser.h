#pragma once

#include "HtmlDocument.h"
#include "ProxyType.h"

#include <QObject>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The program's own small web browser, for driving a search engine's pages:
// it loads a page on a thread of its own (redirects followed, cookies kept
// for its life, through the configured proxy), decodes and parses it, and
// keeps the loaded document for anyone to walk. Forms are submitted as a
// browser submits them. Every member may be called from any thread.
class MiniBrowser : public QObject {
    Q_OBJECT
public:
    struct Proxy {
        ProxyType type = ProxyType::None;
        QString host;
        int port = 0;
        QString user;
        QString password;
    };

    // The location name of a page whose server could not be reached.
    static QString ServerNotFoundTitle();

    explicit MiniBrowser(QObject* parent = nullptr);
    ~MiniBrowser() override;

    void SetProxy(const Proxy& proxy);

    // Loads an address, absolute or relative to the current page. A load in
    // progress is abandoned.
    void Navigate(const QString& address);
    // Sends a form.
    void Submit(const HtmlDocument::Submission& submission);
    // What a click does: a submit button sends its form, a link follows its
    // address; false when the element does neither.
    bool Click(const HtmlElement& element);

    // True from a navigation until its page is in place.
    bool IsBusy() const;
    std::shared_ptr<const HtmlDocument> Document() const;
    // The page's title ("找不到服务器" when the server could not be reached),
    // or its address when it has no title.
    QString LocationName() const;
    QUrl LocationURL() const;

signals:
    // A page is in place; emitted on the loader's thread.
    void documentComplete();

private:
    struct Request {
        QUrl url;
        QByteArray method;
        QByteArray body;
        QUrl referer;
        quint64 generation = 0;
    };

    void Enqueue(Request request);
    void LoaderLoop();
    std::shared_ptr<const HtmlDocument> Load(void* curl, const Request& request);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    // Counts navigations; a load whose number is no longer the latest is abandoned.
    std::atomic<quint64> m_generation = 0;
    bool m_busy = false;
    bool m_stopping = false;
    Proxy m_proxy;
    std::shared_ptr<const HtmlDocument> m_document;
    std::thread m_loader;
};
