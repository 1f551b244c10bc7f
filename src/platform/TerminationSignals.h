#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (log-out, kill, Ctrl+C in a terminal) into
// a signal on the event loop of the thread that created the object, so the
// program leaves through its ordinary shutdown and keeps its unfinished
// downloads. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

private:
    void drainPipe();

    QSocketNotifier* m_notifier = nullptr;
};
