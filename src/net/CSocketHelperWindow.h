#pragma once

#include "CAsyncSocketEx.h"

#include <QObject>
#include <QSocketNotifier>

#include <condition_variable>
#include <mutex>
#include <vector>

// One per thread that creates sockets: the table of the thread's sockets and
// the dispatch of their notifications, posted layer events and host lookups,
// all on that thread. A socket is found in the table under the lock and its
// handler runs without it; a Close from another thread waits for a handler
// of its socket that is running, so no event reaches a socket once its Close
// has returned, whichever thread closed it.
class CSocketHelperWindow : public QObject {
    Q_OBJECT
public:
    static constexpr int kInitialTableSize = 512;
    static constexpr int kTableGrowth = 512;
    // Keeps every notification number (0x503 + index) at or below 0xBFFF.
    static constexpr int kMaxTableSize = 47869;

    CSocketHelperWindow();
    ~CSocketHelperWindow() override;

    int TableSize() const;
    int SocketCount() const;

    // The socket notification of table slot `index` (message 0x503 + index).
    void DispatchNotification(int index, CAsyncSocketEx::Handle handle, int event, int error);
    // A layer event posted for a socket (message 0x501); target may be null
    // for the owner itself.
    void PostLayerEvent(CAsyncSocketEx* owner, CSocketLayer* target, int event, int error);
    // A finished host lookup (message 0x502).
    void DispatchLookup(quint64 lookup, int error, in_addr_t address);

private:
    friend class CAsyncSocketEx;

    bool Register(CAsyncSocketEx* socket);
    void Unregister(CAsyncSocketEx* socket);
    // From another thread: lets the socket's next read or write
    // notification through, on this thread.
    void RequestNotification(CAsyncSocketEx* socket, QSocketNotifier::Type type);
    void OnReadable(int index, CAsyncSocketEx::Handle handle);
    void OnWritable(int index, CAsyncSocketEx::Handle handle);
    void PostNotification(int index, CAsyncSocketEx::Handle handle, int event);
    // Runs a handler of the socket without the lock, marked as running.
    template <class F>
    void RunHandler(CAsyncSocketEx* socket, std::unique_lock<std::mutex>& lock, F&& handler);
    // The socket in a slot, if it is still the one the handle names.
    CAsyncSocketEx* Lookup(int index, CAsyncSocketEx::Handle handle) const;
    void DispatchLayerEvent(int index, CAsyncSocketEx::Handle handle, CSocketLayer* target,
                            int event, int error);

    mutable std::mutex m_lock;
    // Signalled when a handler ends.
    std::condition_variable m_handlerDone;
    CAsyncSocketEx* m_running = nullptr; // whose handler runs now
    std::vector<CAsyncSocketEx*> m_table;
    int m_nextSearch = 0;
    int m_count = 0;
};

// What a thread's sockets share: the helper and how many sockets use it.
struct SocketThreadData {
    std::unique_ptr<CSocketHelperWindow> helper;
    int instanceCount = 0;
    Qt::HANDLE threadId = nullptr;
};
