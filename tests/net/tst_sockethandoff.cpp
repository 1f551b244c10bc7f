#include "CAsyncSocketEx.h"
#include "StreamingPeer.h"

#include <QTest>

#include <atomic>
#include <future>
#include <random>
#include <thread>

using namespace Winsock;

namespace {

constexpr qint64 kStreamSize = 4 << 20;
constexpr int kSocketsPerRound = 4;

// A socket that hands itself to a worker as soon as it is connected, the way
// a transfer hands its body over. The worker reads the stream, checks every
// byte, closes at a chosen moment and deletes the socket on its own thread.
// With closeFromWindow the window's thread closes it instead, while the
// worker may be reading or waiting, and the worker deletes it afterwards.
class HandedOffSocket : public CAsyncSocketEx {
public:
    struct Outcome {
        std::atomic<int> finished = 0;
        std::atomic<int> faults = 0;
    };

    HandedOffSocket(Outcome& outcome, qint64 stopAt, bool closeFromWindow)
        : m_outcome(outcome), m_stopAt(stopAt), m_closeFromWindow(closeFromWindow) {}

    // Window thread: closes a socket whose worker has read enough.
    bool CloseIfDue() {
        if (!m_closeFromWindow || m_windowClosed.load() || m_position.load() < m_stopAt)
            return false;
        Close();
        m_windowClosed = true;
        // The worker deletes the socket as soon as it hears: the promise
        // lives on here until the telling is over.
        const std::shared_ptr<std::promise<void>> closed = m_closed;
        closed->set_value();
        return true;
    }

    void OnConnect(int error) override {
        if (error != 0 || !HandOff()) {
            ++m_outcome.faults;
            Finish();
            return;
        }
        std::thread([this] { Read(); }).detach();
    }

private:
    void Read() {
        std::vector<char> buffer(64 * 1024);
        qint64 position = 0;
        int n = 0;
        while (m_closeFromWindow || position < m_stopAt) {
            n = ReceiveWait(buffer.data(), static_cast<int>(buffer.size()), 10000);
            if (n <= 0)
                break;
            if (!StreamingPeer::MatchesPattern(buffer.data(), n, position))
                ++m_outcome.faults;
            position += n;
            m_position = position;
        }
        const bool expected =
            m_closeFromWindow ? n == SOCKET_ERROR && LastError() == WSAESHUTDOWN : true;
        if (m_closeFromWindow)
            m_closed->get_future().wait();
        if (!expected || (!m_closeFromWindow && n == SOCKET_ERROR))
            ++m_outcome.faults;
        Finish();
    }

    void Finish() {
        Outcome& outcome = m_outcome;
        Close();
        delete this;
        ++outcome.finished;
    }

    Outcome& m_outcome;
    const qint64 m_stopAt;
    const bool m_closeFromWindow;
    std::atomic<qint64> m_position = 0;
    std::atomic<bool> m_windowClosed = false;
    std::shared_ptr<std::promise<void>> m_closed = std::make_shared<std::promise<void>>();
};

} // namespace

class TestSocketHandOff : public QObject {
    Q_OBJECT
private slots:
    void workersCloseAndDeleteWhileDataFlows();
};

void TestSocketHandOff::workersCloseAndDeleteWhileDataFlows() {
    const int rounds = qEnvironmentVariableIntValue("MELODEX_HANDOFF_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("MELODEX_HANDOFF_ROUNDS")
                           : 200;
    StreamingPeer peer(kStreamSize, StreamingPeer::StallAfterStream);
    std::mt19937 random(20261213);
    std::uniform_int_distribution<qint64> stopAt(0, kStreamSize);
    for (int round = 0; round < rounds; ++round) {
        HandedOffSocket::Outcome outcome;
        std::vector<HandedOffSocket*> windowClosed;
        for (int i = 0; i < kSocketsPerRound; ++i) {
            // One socket of each round is closed by the window's thread.
            const bool fromWindow = i == round % kSocketsPerRound;
            auto* socket = new HandedOffSocket(outcome, stopAt(random), fromWindow);
            QVERIFY(socket->Create());
            socket->Connect("127.0.0.1", peer.Port());
            if (fromWindow)
                windowClosed.push_back(socket);
        }
        QDeadlineTimer deadline(60000);
        while (outcome.finished < kSocketsPerRound && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            std::erase_if(windowClosed,
                          [](HandedOffSocket* socket) { return socket->CloseIfDue(); });
        }
        QCOMPARE(outcome.finished.load(), kSocketsPerRound);
        QCOMPARE(outcome.faults.load(), 0);
    }
}

QTEST_GUILESS_MAIN(TestSocketHandOff)
#include "tst_sockethandoff.moc"
