/*
 * Keeps a table of registered sockets and runs their readiness events, posted layer events and
 * finished lookups as handlers on the helper's thread. Queued work names a socket by slot and
 * handle. Lookup drops that work when the slot is empty or holds another handle. m_lock guards the
 * table and each socket's index. RunHandler releases the lock around a handler and records the
 * socket in m_running, which Unregister waits on from other threads.
 */
#include "CSocketHelperWindow.h"

#include "CSocketLayer.h"

#include <QThread>

#include <cstdio>
#include <exception>
#include <sys/ioctl.h>

CSocketHelperWindow::CSocketHelperWindow() : m_table(kInitialTableSize, nullptr) {}

CSocketHelperWindow::~CSocketHelperWindow() = default;

int CSocketHelperWindow::TableSize() const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_table.size());
}

int CSocketHelperWindow::SocketCount() const {
    std::lock_guard lock(m_lock);
    return m_count;
}

// A socket that already has a slot keeps it. The table grows by kTableGrowth, capped at
// kMaxTableSize, once the count reaches size minus 10. The search starts after the last slot
// handed out instead of at slot 0.
bool CSocketHelperWindow::Register(CAsyncSocketEx* socket) {
    std::lock_guard lock(m_lock);
    if (socket->m_nSocketIndex != -1)
        return true;
    const int size = static_cast<int>(m_table.size());
    if (m_count >= size - 10 && size < kMaxTableSize)
        m_table.resize(std::min(size + kTableGrowth, kMaxTableSize), nullptr);
    const int slotCount = static_cast<int>(m_table.size());
    for (int step = 0; step < slotCount; ++step) {
        const int index = (m_nextSearch + step) % slotCount;
        if (m_table[index])
            continue;
        m_table[index] = socket;
        socket->m_nSocketIndex = index;
        m_nextSearch = (index + 1) % slotCount;
        ++m_count;
        return true;
    }
    // A full table leaves the socket without events.
    return false;
}

void CSocketHelperWindow::Unregister(CAsyncSocketEx* socket) {
    std::unique_lock lock(m_lock);
    const int index = socket->m_nSocketIndex;
    if (index < 0 || index >= static_cast<int>(m_table.size()) || m_table[index] != socket)
        return;
    m_table[index] = nullptr;
    --m_count;
    // Out of the table, no new handler starts; one may run on the helper's
    // thread right now (on that thread it is the caller itself), and it may
    // still read the socket's registration.
    if (QThread::currentThread() != thread())
        m_handlerDone.wait(lock, [this, socket] { return m_running != socket; });
    // The index is cleared only after the wait, with the lock held again, because a running
    // handler may still read it.
    socket->m_nSocketIndex = -1;
}

// The caller must hold m_lock. Comparing handles rejects a slot that now holds a different socket
// or handle.
CAsyncSocketEx* CSocketHelperWindow::Lookup(int index, CAsyncSocketEx::Handle handle) const {
    if (index < 0 || index >= static_cast<int>(m_table.size()) || handle.fd < 0)
        return nullptr;
    CAsyncSocketEx* socket = m_table[index];
    return socket && socket->m_handle == handle ? socket : nullptr;
}

// The lock is released while the handler runs, so the handler may call Register or Unregister.
// Restoring the previous m_running keeps nested handlers correct, and each end wakes any waiter in
// Unregister.
template <class F>
void CSocketHelperWindow::RunHandler(CAsyncSocketEx* socket, std::unique_lock<std::mutex>& lock,
                                     F&& handler) {
    CAsyncSocketEx* const outer = std::exchange(m_running, socket);
    lock.unlock();
    // Whatever a handler throws stays here.
    try {
        handler();
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "melodex: a socket handler failed: %s\n", exception.what());
    } catch (...) {
        std::fprintf(stderr, "melodex: a socket handler failed\n");
    }
    lock.lock();
    m_running = outer;
    m_handlerDone.notify_all();
}

// Only queues work, so any thread may call this. The notifier is changed later on the helper's
// thread, after Lookup confirms the socket is still registered.
void CSocketHelperWindow::RequestNotification(CAsyncSocketEx* socket, QSocketNotifier::Type type) {
    int index;
    CAsyncSocketEx::Handle handle;
    {
        std::lock_guard lock(m_lock);
        index = socket->m_nSocketIndex;
        handle = socket->m_handle;
    }
    QMetaObject::invokeMethod(
        this,
        [this, index, handle, type] {
            std::lock_guard lock(m_lock);
            CAsyncSocketEx* target = Lookup(index, handle);
            if (!target || !target->m_readNotifier)
                return;
            if (type == QSocketNotifier::Write)
                target->m_writeNotifier->setEnabled(true);
            else
                target->m_readNotifier->setEnabled(target->WantsReadNotifications());
        },
        Qt::QueuedConnection);
}

// The event is decided under the lock. The handler runs after the lock is released, through
// DispatchNotification, which looks the socket up again.
void CSocketHelperWindow::OnReadable(int index, CAsyncSocketEx::Handle handle) {
    int event = 0;
    int error = 0;
    {
        std::lock_guard lock(m_lock);
        if (CAsyncSocketEx* socket = Lookup(index, handle))
            event = socket->ReadableEvent(error);
    }
    if (event)
        DispatchNotification(index, handle, event, error);
}

void CSocketHelperWindow::OnWritable(int index, CAsyncSocketEx::Handle handle) {
    int event = 0;
    int error = 0;
    {
        std::lock_guard lock(m_lock);
        if (CAsyncSocketEx* socket = Lookup(index, handle))
            event = socket->WritableEvent(error);
    }
    if (!event)
        return;
    // A connected socket can be written to: that event follows the connect,
    // queued, so that nothing runs here after a handler that may have
    // closed or deleted the socket.
    if (event == Winsock::FD_CONNECT && error == 0)
        PostNotification(index, handle, Winsock::FD_WRITE);
    DispatchNotification(index, handle, event, error);
}

void CSocketHelperWindow::PostNotification(int index, CAsyncSocketEx::Handle handle, int event) {
    QMetaObject::invokeMethod(
        this, [this, index, handle, event] { DispatchNotification(index, handle, event, 0); },
        Qt::QueuedConnection);
}

// For a read event, the pending byte count is checked first, and a failed IOCtl becomes the
// event's error.
void CSocketHelperWindow::DispatchNotification(int index, CAsyncSocketEx::Handle handle, int event,
                                               int error) {
    std::unique_lock lock(m_lock);
    CAsyncSocketEx* socket = Lookup(index, handle);
    if (!socket)
        return;
    if (event == Winsock::FD_READ) {
        unsigned long waiting = 0;
        if (!socket->IOCtl(FIONREAD, &waiting))
            error = Winsock::LastError();
        if (waiting == 0 && error == 0) {
            // Someone read the bytes first: the next ones are reported again.
            if (socket->m_readNotifier)
                socket->m_readNotifier->setEnabled(socket->WantsReadNotifications());
            return;
        }
    }
    RunHandler(socket, lock, [socket, event, error] {
        // A layered socket gets the event through its last layer. Other sockets get it only if
        // their m_lEvent mask asks for it, with FD_FORCEREAD tested as FD_READ.
        if (socket->m_pLastLayer)
            socket->m_pLastLayer->DispatchEvent(event, error);
        else if (socket->m_lEvent & (event == Winsock::FD_FORCEREAD ? Winsock::FD_READ : event))
            socket->DeliverToOwner(event, error);
    });
}

void CSocketHelperWindow::PostLayerEvent(CAsyncSocketEx* owner, CSocketLayer* target, int event,
                                         int error) {
    // The record names the socket by slot and handle, not by pointer: if the
    // socket is closed (or gone) by the time it arrives, it is dropped.
    const int index = owner->m_nSocketIndex;
    const CAsyncSocketEx::Handle handle = owner->m_handle;
    QMetaObject::invokeMethod(
        this,
        [this, index, handle, target, event, error] {
            DispatchLayerEvent(index, handle, target, event, error);
        },
        Qt::QueuedConnection);
}

// A null target sends the event straight to the owner if its mask asks for it.
void CSocketHelperWindow::DispatchLayerEvent(int index, CAsyncSocketEx::Handle handle,
                                             CSocketLayer* target, int event, int error) {
    std::unique_lock lock(m_lock);
    CAsyncSocketEx* socket = Lookup(index, handle);
    if (!socket)
        return;
    RunHandler(socket, lock, [socket, target, event, error] {
        if (target)
            target->DispatchEvent(event, error);
        else if (socket->m_lEvent & event)
            socket->DeliverToOwner(event, error);
    });
}

// The callback is moved out and the id cleared under the lock, so it runs at most once. The loop
// stops at the first match because the table may change while the lock is released.
void CSocketHelperWindow::DispatchLookup(quint64 lookup, int error, in_addr_t address) {
    std::unique_lock lock(m_lock);
    for (CAsyncSocketEx* socket : m_table) {
        if (socket && socket->m_lookup == lookup) {
            CAsyncSocketEx::LookupDone done = std::exchange(socket->m_lookupDone, nullptr);
            socket->m_lookup = 0;
            RunHandler(socket, lock, [&done, error, address] { done(error, address); });
            return;
        }
    }
}
