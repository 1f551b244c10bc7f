#pragma once

#include "CAsyncSocketEx.h"
#include "CSocketLayer.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A socket that writes down every event and layer report it gets, and can
// send a request once connected and collect what comes back.
class RecordingSocket : public CAsyncSocketEx {
public:
    struct Event {
        int event;
        int error;
        bool operator==(const Event&) const = default;
    };
    struct Report {
        int type, value1, value2;
        QByteArray text;
    };

    QList<Event> events;
    QList<Report> reports;
    QByteArray received;
    QByteArray sendOnConnect;
    bool throwOnReceive = false;
    int lastErrorSeenAfterReport = -1;

    int Count(int event) const {
        return static_cast<int>(std::count_if(
            events.begin(), events.end(), [event](const Event& e) { return e.event == event; }));
    }

    void OnConnect(int error) override {
        events << Event{Winsock::FD_CONNECT, error};
        if (error == 0 && !sendOnConnect.isEmpty())
            Send(sendOnConnect.constData(), static_cast<int>(sendOnConnect.size()));
    }
    void OnReceive(int error) override {
        events << Event{Winsock::FD_READ, error};
        if (throwOnReceive)
            throw std::runtime_error("handler failure");
        char buffer[65536];
        int n;
        while ((n = Receive(buffer, sizeof buffer)) > 0)
            received.append(buffer, n);
    }
    void OnSend(int error) override { events << Event{Winsock::FD_WRITE, error}; }
    void OnClose(int error) override { events << Event{Winsock::FD_CLOSE, error}; }
    void OnAccept(int error) override { events << Event{Winsock::FD_ACCEPT, error}; }
    int OnLayerNotify(CSocketLayer*, int type, int value1, int value2, const char* text) override {
        reports << Report{type, value1, value2,
                          text && type == 1 && value1 != 8 ? QByteArray(text) : QByteArray()};
        // A handler that disturbs the last error must not change what the caller reads.
        Winsock::SetLastError(4242);
        return 1;
    }
};
