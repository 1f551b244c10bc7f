#pragma once

#include "OnlineNotice.h"

#include <QObject>

#include <atomic>
#include <thread>

// Reads the online notice on a thread of its own, once, and hands a notice it
// could read to the thread that owns this object; nothing is reported when
// the notice cannot be read. Destroying the reader stops the read and waits
// for the thread, which never waits for anyone.
class NoticeReader : public QObject {
    Q_OBJECT
public:
    explicit NoticeReader(QObject* parent = nullptr);
    ~NoticeReader() override;

    // Starts the read; a reader reads once.
    void Start(const QString& url);

signals:
    void noticeRead(const OnlineNotice& notice);

private:
    void Run(const QString& url);

    std::atomic_bool m_cancel = false;
    std::thread m_thread;
};
