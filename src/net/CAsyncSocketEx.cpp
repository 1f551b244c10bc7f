/*
 * Runs the program's non-blocking IPv4 TCP sockets on POSIX descriptors while reporting results
 * and errors in Winsock style. Every thread that makes sockets shares one context from a
 * process-wide list, holding a helper and a use count. Adopt registers a new descriptor with that
 * helper and wires two QSocketNotifiers whose activations name the socket by table index and
 * Handle. ReadableEvent and WritableEvent turn an activation into an event, and DeliverToOwner
 * maps that event to a virtual handler. Public calls go to the first layer when layers exist,
 * while the Raw methods make the system calls; after HandOff, reading moves to ReceiveWait on a
 * worker, guarded by m_ioLock and the shared Descriptor.
 */
#include "CAsyncSocketEx.h"

#include "CSocketHelperWindow.h"
#include "CSocketLayer.h"

#include <QSocketNotifier>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace Winsock;

namespace {

// The thread contexts of the process, one per thread that made sockets.
std::mutex g_contextsLock;
// A std::list keeps element addresses stable as other threads' contexts come and go, which the
// SocketThreadData pointers held by sockets and lookup threads rely on.
std::list<SocketThreadData> g_contexts;

// Serials start at 1, so a default Handle (serial 0) never matches a live registration, and a
// reused descriptor number still gets a new serial.
std::atomic<quint64> g_nextSerial = 1;
// Starts at 1 because an m_lookup of 0 means no lookup is pending.
std::atomic<quint64> g_nextLookup = 1;

// Only the first IPv4 result is used; EAI_AGAIN becomes WSATRY_AGAIN, and every other failure,
// including an empty result, becomes WSAHOST_NOT_FOUND.
std::optional<in_addr_t> SystemResolve(const QString& host, int& error) {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int status = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &result);
    if (status != 0 || !result) {
        error = status == EAI_AGAIN ? WSATRY_AGAIN : WSAHOST_NOT_FOUND;
        return std::nullopt;
    }
    const in_addr_t address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return address;
}

// A function-local static, so SetResolver can replace it before any socket exists; each lookup
// copies it when it starts, so a later replacement leaves running lookups alone.
CAsyncSocketEx::Resolver& CurrentResolver() {
    static CAsyncSocketEx::Resolver resolver = SystemResolve;
    return resolver;
}

// Lets bool-returning methods write "return Fail(x)" or "ok || Fail(x)" while recording the
// reason.
bool Fail(int error) {
    SetLastError(error);
    return false;
}

int FailCount(int error) {
    SetLastError(error);
    return SOCKET_ERROR;
}

// The count is also changed by AttachThreadContext and ReleaseContext, so every change happens
// under the same lock.
void RetainContext(SocketThreadData* context) {
    std::lock_guard lock(g_contextsLock);
    ++context->instanceCount;
}

// The last user of a thread's context lets the helper go. The helper may be
// dispatching the very call that ends its last socket, and a lookup thread
// lets go from elsewhere: it goes once its thread is back in its loop.
void ReleaseContext(SocketThreadData* context) {
    std::lock_guard lock(g_contextsLock);
    if (--context->instanceCount > 0)
        return;
    // release() detaches the helper from the unique_ptr, so erasing the entry on the next line
    // does not delete it at once; deleteLater deletes it later on its own thread.
    context->helper.release()->deleteLater();
    g_contexts.remove_if([context](const SocketThreadData& entry) { return &entry == context; });
}

sockaddr_in Ipv4Address(in_addr_t address, unsigned port) {
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<quint16>(port));
    target.sin_addr.s_addr = address;
    return target;
}

} // namespace

// Closes the number only when the last shared_ptr goes, so a poll in ReceiveWait or a queued
// notifier release never sees it closed and reused underneath.
struct CAsyncSocketEx::Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() { ::close(fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

void CAsyncSocketEx::SetResolver(Resolver resolver) {
    // An empty function restores the system resolver instead of leaving no resolver.
    CurrentResolver() = resolver ? std::move(resolver) : SystemResolve;
}

std::optional<in_addr_t> CAsyncSocketEx::DottedAddress(const QString& host) {
    in_addr address = {};
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &address) != 1)
        return std::nullopt;
    return address.s_addr;
}

CAsyncSocketEx::CAsyncSocketEx() = default;

CAsyncSocketEx::~CAsyncSocketEx() {
    Close();
    ReleaseThreadContext();
}

CSocketHelperWindow* CAsyncSocketEx::Helper() const {
    return m_pThreadContext ? m_pThreadContext->helper.get() : nullptr;
}

// Finds the context by the current thread id; the thread's first socket creates the helper here,
// so the helper belongs to this thread. Any exception, such as a failed allocation, becomes a
// false result.
bool CAsyncSocketEx::AttachThreadContext() {
    if (m_pThreadContext)
        return true;
    try {
        std::lock_guard lock(g_contextsLock);
        const Qt::HANDLE thread = QThread::currentThreadId();
        for (SocketThreadData& context : g_contexts) {
            if (context.threadId == thread) {
                ++context.instanceCount;
                m_pThreadContext = &context;
                return true;
            }
        }
        g_contexts.push_front(SocketThreadData{std::make_unique<CSocketHelperWindow>(), 1, thread});
        m_pThreadContext = &g_contexts.front();
        return true;
    } catch (...) {
        return false;
    }
}

void CAsyncSocketEx::ReleaseThreadContext() {
    if (!m_pThreadContext)
        return;
    ReleaseContext(m_pThreadContext);
    m_pThreadContext = nullptr;
}

// A socket that already has a descriptor gives WSAEALREADY. With layers, creation starts at the
// first layer instead of RawCreate.
bool CAsyncSocketEx::Create(unsigned port, int type, long events, const char* address, bool reuse) {
    if (m_handle.fd >= 0)
        return Fail(WSAEALREADY);
    if (!AttachThreadContext())
        return Fail(WSANOTINITIALISED);
    if (m_pFirstLayer)
        return m_pFirstLayer->Create(port, type, events, address);
    return RawCreate(port, type, events, address, reuse);
}

bool CAsyncSocketEx::RawCreate(unsigned port, int type, long events, const char* address,
                               bool reuse) {
    if (!AttachThreadContext())
        return Fail(WSANOTINITIALISED);
    // The type is ORed with the non-blocking and close-on-exec flags, so the descriptor never
    // blocks the thread.
    const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail(FromErrno(errno));
    // Adopted before binding, so a failed bind is undone by Close like any open socket.
    Adopt(fd, events);
    if (reuse) {
        const int yes = 1;
        SetSockOpt(SO_REUSEADDR, &yes, sizeof yes);
    }
    if (!Bind(port, address)) {
        // The bind error is saved first so that the teardown in Close cannot replace it.
        const int error = LastError();
        Close();
        return Fail(error);
    }
    return true;
}

// The handle and descriptor change together under m_ioLock, so a worker or another thread's Close
// sees both or neither. Register runs before StartNotifiers, whose lambdas capture m_nSocketIndex.
void CAsyncSocketEx::Adopt(int fd, long events) {
    {
        std::lock_guard lock(m_ioLock);
        m_descriptor = std::make_shared<Descriptor>(fd);
        m_handle = Handle{fd, g_nextSerial++};
    }
    Helper()->Register(this);
    StartNotifiers();
    AsyncSelect(events);
}

bool CAsyncSocketEx::Bind(unsigned port, const char* address) {
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<quint16>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Without an address the socket binds to every interface; a non-numeric address fails with
    // WSAEINVAL and is never looked up.
    if (address) {
        const auto dotted = DottedAddress(QString::fromLatin1(address));
        if (!dotted)
            return Fail(WSAEINVAL);
        local.sin_addr.s_addr = *dotted;
    }
    if (::bind(m_handle.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return Fail(FromErrno(errno));
    return true;
}

bool CAsyncSocketEx::AppendLayer(CSocketLayer* layer) {
    // Layers can only be added while no descriptor exists; each new layer goes at the network end,
    // and the first layer stays the one that receives calls.
    if (!layer || m_handle.fd >= 0)
        return false;
    layer->m_pOwnerSocket = this;
    if (!m_pLastLayer) {
        m_pFirstLayer = m_pLastLayer = layer;
    } else {
        m_pLastLayer->m_pNextLayer = layer;
        layer->m_pPrevLayer = m_pLastLayer;
        m_pLastLayer = layer;
    }
    return true;
}

void CAsyncSocketEx::DetachAllLayers() {
    // The layers live on (their creator owns them) but no longer know this socket.
    for (CSocketLayer* layer = m_pFirstLayer; layer;) {
        CSocketLayer* next = layer->m_pNextLayer;
        layer->m_pOwnerSocket = nullptr;
        layer->m_pNextLayer = layer->m_pPrevLayer = nullptr;
        layer = next;
    }
    m_pFirstLayer = nullptr;
    m_pLastLayer = nullptr;
}

bool CAsyncSocketEx::AsyncSelect(long events) {
    // The mask is kept even without a descriptor, so it applies at Adopt, but the call still
    // reports WSAENOTSOCK.
    m_lEvent = events;
    if (m_handle.fd < 0)
        return Fail(WSAENOTSOCK);
    // Reads selected again are reported again if bytes wait, as the
    // interface does; reads deselected stop waking the thread.
    if (m_readNotifier)
        m_readNotifier->setEnabled(WantsReadNotifications());
    return true;
}

long CAsyncSocketEx::WatchedEvents() const {
    // With any layer present every event is watched, whatever mask the owner selected.
    return m_pLastLayer ? long(FD_ALL_EVENTS) : m_lEvent;
}

bool CAsyncSocketEx::WantsReadNotifications() const {
    // While listening, read readiness means a pending connection; otherwise reads are watched only
    // once connected and only if FD_READ or FD_CLOSE is wanted.
    if (m_bListening)
        return WatchedEvents() & FD_ACCEPT;
    return m_bConnected && (WatchedEvents() & (FD_READ | FD_CLOSE));
}

bool CAsyncSocketEx::SetSockOpt(int option, const void* value, socklen_t length, int level) {
    return ::setsockopt(m_handle.fd, level, option, value, length) == 0 || Fail(FromErrno(errno));
}

bool CAsyncSocketEx::IOCtl(long command, unsigned long* argument) {
    // The ioctl fills an int, which is then widened into the caller's unsigned long.
    int value = 0;
    if (::ioctl(m_handle.fd, command, &value) != 0)
        return Fail(FromErrno(errno));
    *argument = static_cast<unsigned long>(value);
    return true;
}

bool CAsyncSocketEx::Connect(const QString& host, unsigned port) {
    if (m_pFirstLayer)
        return m_pFirstLayer->Connect(host, port);
    // Numeric hosts connect at once; a name starts a lookup, and the call then returns true with
    // WSAEWOULDBLOCK, so the outcome comes later through OnConnect.
    if (const auto dotted = DottedAddress(host)) {
        const sockaddr_in target = Ipv4Address(*dotted, port);
        return Connect(reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
    if (m_handle.fd < 0)
        return Fail(WSAENOTSOCK);
    StartLookup(host,
                [this, port](int error, in_addr_t address) { OnLookupDone(port, error, address); });
    SetLastError(WSAEWOULDBLOCK);
    return true;
}

void CAsyncSocketEx::StartLookup(const QString& host, LookupDone done) {
    const quint64 lookup = g_nextLookup++;
    m_lookup = lookup;
    m_lookupDone = std::move(done);
    // The lookup thread keeps the helper it answers to alive until it has
    // posted the answer, however soon the socket goes.
    SocketThreadData* context = m_pThreadContext;
    RetainContext(context);
    CSocketHelperWindow* helper = context->helper.get();
    // The thread captures copies of everything it needs and never touches the socket, which may be
    // gone by the time it answers; the answer is queued to the helper's thread with its lookup
    // serial, and the context is released only after posting.
    std::thread([context, helper, lookup, host, resolver = CurrentResolver()] {
        // Stays WSAHOST_NOT_FOUND when the resolver fails without setting an error.
        int error = WSAHOST_NOT_FOUND;
        const std::optional<in_addr_t> address = resolver(host, error);
        const int result = address ? 0 : error;
        const in_addr_t found = address.value_or(0);
        QMetaObject::invokeMethod(
            helper,
            [helper, lookup, result, found] { helper->DispatchLookup(lookup, result, found); },
            Qt::QueuedConnection);
        ReleaseContext(context);
    }).detach();
}

void CAsyncSocketEx::CancelLookup() {
    // Clearing the serial and callback means a lookup answer that arrives after Close or HandOff
    // has nothing to run.
    m_lookup = 0;
    m_lookupDone = nullptr;
}

void CAsyncSocketEx::OnLookupDone(unsigned port, int error, in_addr_t address) {
    // A failed lookup is reported as a failed connect; after a successful one, WSAEWOULDBLOCK
    // means the connect is still under way and its result comes as a write event.
    if (error != 0) {
        OnConnect(error);
        return;
    }
    const sockaddr_in target = Ipv4Address(address, port);
    if (!Connect(reinterpret_cast<const sockaddr*>(&target), sizeof target) &&
        LastError() != WSAEWOULDBLOCK)
        OnConnect(LastError());
}

bool CAsyncSocketEx::Connect(const sockaddr* address, socklen_t length) {
    if (m_pFirstLayer)
        return m_pFirstLayer->Connect(address, length);
    return RawConnect(address, length);
}

bool CAsyncSocketEx::RawConnect(const sockaddr* address, socklen_t length) {
    if (m_handle.fd < 0)
        return Fail(WSAENOTSOCK);
    const bool connected = ::connect(m_handle.fd, address, length) == 0;
    const int error = connected ? 0 : FromErrno(errno);
    // Connected at once (loopback may) or under way: the event comes either way.
    if (connected || error == WSAEWOULDBLOCK) {
        // Marking the socket as connecting makes the next write notification report FD_CONNECT
        // instead of FD_WRITE.
        m_bConnecting = true;
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(true);
    }
    return connected || Fail(error);
}

int CAsyncSocketEx::Receive(void* buffer, int size, int flags) {
    // m_ioLock is recursive because RawReceive locks it again on the same thread, and the layers'
    // calls end in RawReceive too.
    std::lock_guard lock(m_ioLock);
    if (m_pFirstLayer)
        return m_pFirstLayer->Receive(buffer, size, flags);
    return RawReceive(buffer, size, flags);
}

int CAsyncSocketEx::RawReceive(void* buffer, int size, int flags) {
    std::lock_guard lock(m_ioLock);
    if (m_handle.fd < 0)
        return FailCount(WSAENOTSOCK);
    const ssize_t received = ::recv(m_handle.fd, buffer, static_cast<size_t>(size), flags);
    // Reading lets the next read event through.
    RearmRead();
    if (received < 0)
        return FailCount(FromErrno(errno));
    return static_cast<int>(received);
}

int CAsyncSocketEx::Send(const void* data, int length, int flags) {
    std::lock_guard lock(m_ioLock);
    if (m_pFirstLayer)
        return m_pFirstLayer->Send(data, length, flags);
    return RawSend(data, length, flags);
}

int CAsyncSocketEx::RawSend(const void* data, int length, int flags) {
    std::lock_guard lock(m_ioLock);
    if (m_handle.fd < 0)
        return FailCount(WSAENOTSOCK);
    const ssize_t sent =
        ::send(m_handle.fd, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
    if (sent < 0) {
        const int error = FromErrno(errno);
        // A full buffer: a write event follows once there is room again.
        if (error == WSAEWOULDBLOCK && !m_bHandedOff)
            Helper()->RequestNotification(this, QSocketNotifier::Write);
        return FailCount(error);
    }
    return static_cast<int>(sent);
}

bool CAsyncSocketEx::Listen(int backlog) {
    if (m_pFirstLayer)
        return m_pFirstLayer->Listen(backlog);
    return RawListen(backlog);
}

bool CAsyncSocketEx::RawListen(int backlog) {
    // Needs Create first, because the read notifier is used right after the listen succeeds.
    if (::listen(m_handle.fd, backlog) != 0)
        return Fail(FromErrno(errno));
    m_bListening = true;
    m_readNotifier->setEnabled(WantsReadNotifications());
    return true;
}

bool CAsyncSocketEx::Accept(CAsyncSocketEx& socket, sockaddr* address, socklen_t* length) {
    if (m_pFirstLayer)
        return m_pFirstLayer->Accept(socket, address, length);
    // The target socket must be unopened; it receives the new descriptor and the listener's event
    // mask.
    if (socket.m_handle.fd >= 0)
        return Fail(WSAEALREADY);
    const int fd = ::accept4(m_handle.fd, address, length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Rearmed whether or not accept4 succeeded, so the next pending connection still wakes the
    // thread.
    RearmRead();
    if (fd < 0)
        return Fail(FromErrno(errno));
    if (!socket.AttachThreadContext()) {
        ::close(fd);
        return Fail(WSANOTINITIALISED);
    }
    // An accepted socket is connected: it reads from the start.
    socket.m_bConnected = true;
    socket.Adopt(fd, m_lEvent);
    return true;
}

bool CAsyncSocketEx::GetPeerName(QString& address, unsigned& port) {
    sockaddr_in peer = {};
    socklen_t length = sizeof peer;
    if (::getpeername(m_handle.fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return Fail(FromErrno(errno));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    address = QString::fromLatin1(text);
    port = ntohs(peer.sin_port);
    return true;
}

bool CAsyncSocketEx::ShutDown(int how) {
    if (m_pFirstLayer)
        return m_pFirstLayer->ShutDown(how);
    return ::shutdown(m_handle.fd, how) == 0 || Fail(FromErrno(errno));
}

bool CAsyncSocketEx::HandOff() {
    CSocketHelperWindow* helper = Helper();
    // Only the helper's thread can hand off, because only there can nothing of this socket be
    // mid-delivery except the caller itself.
    if (!helper || QThread::currentThread() != helper->thread())
        return Fail(WSAEINVAL);
    std::lock_guard lock(m_ioLock);
    if (m_bHandedOff || !IsConnected())
        return Fail(WSAENOTCONN);
    // On the helper's thread nothing of this socket is being delivered but
    // the caller itself; what is queued names the socket by its
    // registration and finds nothing once it is gone.
    helper->Unregister(this);
    ReleaseNotifiers();
    CancelLookup();
    m_bHandedOff = true;
    return true;
}

bool CAsyncSocketEx::IsConnected() const {
    // A listening socket never counts as connected; with layers, the first layer must also report
    // itself open.
    if (!m_bConnected || m_bListening)
        return false;
    return !m_pFirstLayer || m_pFirstLayer->IsOpen();
}

int CAsyncSocketEx::ReceiveWait(void* buffer, int size, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a wake that yields no data polls again only for the time
    // left: with 500 ms and a would-block after 200 ms, the next poll waits about 300 ms.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::shared_ptr<Descriptor> descriptor;
        {
            std::lock_guard lock(m_ioLock);
            if (!m_descriptor)
                return FailCount(WSAESHUTDOWN);
            if (!m_bHandedOff)
                return FailCount(WSAEINVAL);
            if (m_pFirstLayer && m_pFirstLayer->HoldsData())
                return m_pFirstLayer->Receive(buffer, size, 0);
            // Holding a share keeps the number ours while the lock is not held.
            descriptor = m_descriptor;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd waiting = {descriptor->fd, POLLIN, 0};
        // A passed deadline is clamped to 0, so poll only checks readiness.
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<qint64>(left.count(), 0)));
        // An interrupted poll is not an error; it goes on to a read attempt, and a would-block
        // there loops back.
        if (ready < 0 && errno != EINTR)
            return FailCount(FromErrno(errno));
        if (ready == 0)
            return FailCount(WSAETIMEDOUT);
        std::lock_guard lock(m_ioLock);
        // A Close from another thread shut the descriptor down to wake us.
        if (m_descriptor != descriptor)
            return FailCount(WSAESHUTDOWN);
        const int received =
            m_pFirstLayer ? m_pFirstLayer->Receive(buffer, size, 0) : RawReceive(buffer, size, 0);
        if (received != SOCKET_ERROR || LastError() != WSAEWOULDBLOCK)
            return received;
    }
}

void CAsyncSocketEx::Close() {
    // First out of the table, so that no event reaches the socket: from
    // another thread this waits for a handler of this socket that runs now.
    if (CSocketHelperWindow* helper = Helper())
        helper->Unregister(this);
    std::lock_guard lock(m_ioLock);
    if (m_pFirstLayer)
        m_pFirstLayer->Close();
    if (m_descriptor) {
        // A worker may wait on the descriptor: it wakes, and the number
        // stays taken until it has let go.
        if (m_bHandedOff)
            ::shutdown(m_descriptor->fd, SHUT_RDWR);
        ReleaseNotifiers();
        m_descriptor.reset();
        // The cleared handle lets Create run again on this object and makes stale notifications
        // unmatched.
        m_handle = Handle{};
    }
    DetachAllLayers();
    CancelLookup();
    m_bConnecting = false;
    m_bConnected = false;
    m_bListening = false;
    m_bHandedOff = false;
}

void CAsyncSocketEx::StartNotifiers() {
    CSocketHelperWindow* helper = Helper();
    // Parented to the helper, so the notifiers live on its thread and its deletion deletes them
    // too.
    m_readNotifier = new QSocketNotifier(m_handle.fd, QSocketNotifier::Read, helper);
    m_writeNotifier = new QSocketNotifier(m_handle.fd, QSocketNotifier::Write, helper);
    // An unconnected socket has nothing to report: reading starts with the
    // connection (or the listening).
    m_readNotifier->setEnabled(WantsReadNotifications());
    // Writes are watched only while a connect is under way or after a send found the buffer full.
    m_writeNotifier->setEnabled(false);
    // The activations name the socket by its registration: one that fires
    // after the socket went finds nothing.
    const int index = m_nSocketIndex;
    const Handle handle = m_handle;
    QObject::connect(m_readNotifier, &QSocketNotifier::activated, helper,
                     [helper, index, handle] { helper->OnReadable(index, handle); });
    QObject::connect(m_writeNotifier, &QSocketNotifier::activated, helper,
                     [helper, index, handle] { helper->OnWritable(index, handle); });
}

void CAsyncSocketEx::ReleaseNotifiers() {
    QSocketNotifier* read = std::exchange(m_readNotifier, nullptr);
    QSocketNotifier* write = std::exchange(m_writeNotifier, nullptr);
    // Without a read notifier there is nothing to release: the notifiers were never started or
    // were already released.
    if (!read)
        return;
    // The notifiers belong to the helper's thread and may be handling their
    // own event: disabled, they never look at the descriptor again, and they
    // go later, on that thread. The descriptor is closed after them.
    const auto release = [read, write, descriptor = m_descriptor] {
        for (QSocketNotifier* notifier : {read, write}) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    };
    CSocketHelperWindow* helper = Helper();
    if (QThread::currentThread() == helper->thread())
        release();
    else
        QMetaObject::invokeMethod(helper, release, Qt::QueuedConnection);
}

void CAsyncSocketEx::RearmRead() {
    if (m_bHandedOff)
        return;
    // On the helper's thread the notifier is toggled directly; any other thread asks the helper,
    // since the notifiers belong to its thread.
    if (QThread::currentThread() == Helper()->thread()) {
        if (m_readNotifier)
            m_readNotifier->setEnabled(WantsReadNotifications());
    } else {
        Helper()->RequestNotification(this, QSocketNotifier::Read);
    }
}

int CAsyncSocketEx::ReadableEvent(int& error) {
    error = 0;
    // Like the events of the interface it stands in for, one read event waits
    // for a Receive before the next can come.
    m_readNotifier->setEnabled(false);
    if (m_bListening)
        return FD_ACCEPT;
    unsigned long waiting = 0;
    if (IOCtl(FIONREAD, &waiting) && waiting > 0)
        return FD_READ;
    // Nothing counted: the peer closed, or bytes came in since the count.
    char probe;
    // Peeking separates the cases: one byte means data, 0 means the peer closed (FD_CLOSE with no
    // error), and any error other than would-block is an FD_CLOSE carrying that error.
    const ssize_t peeked = ::recv(m_handle.fd, &probe, 1, MSG_PEEK);
    if (peeked > 0)
        return FD_READ;
    error = peeked < 0 ? FromErrno(errno) : 0;
    // A would-block means the wake was spurious, so reads are watched again and nothing is
    // delivered.
    if (error == WSAEWOULDBLOCK) {
        m_readNotifier->setEnabled(WantsReadNotifications());
        return 0;
    }
    return FD_CLOSE;
}

int CAsyncSocketEx::WritableEvent(int& error) {
    error = 0;
    m_writeNotifier->setEnabled(false);
    // Outside a connect, write readiness only means there is room to send again.
    if (!m_bConnecting)
        return FD_WRITE;
    m_bConnecting = false;
    int status = 0;
    socklen_t length = sizeof status;
    ::getsockopt(m_handle.fd, SOL_SOCKET, SO_ERROR, &status, &length);
    error = FromErrno(status);
    if (status == 0) {
        m_bConnected = true;
        m_readNotifier->setEnabled(WantsReadNotifications());
    }
    return FD_CONNECT;
}

void CAsyncSocketEx::DeliverToOwner(int event, int error) {
    switch (event) {
    case FD_READ:
    // FD_FORCEREAD is delivered as an ordinary receive; unknown events are dropped.
    case FD_FORCEREAD:
        OnReceive(error);
        break;
    case FD_WRITE:
        OnSend(error);
        break;
    case FD_ACCEPT:
        OnAccept(error);
        break;
    case FD_CONNECT:
        OnConnect(error);
        break;
    case FD_CLOSE:
        OnClose(error);
        break;
    default:
        break;
    }
}

// The default handlers ignore every event; owners override the ones they need.
void CAsyncSocketEx::OnAccept(int) {}
void CAsyncSocketEx::OnClose(int) {}
void CAsyncSocketEx::OnConnect(int) {}
void CAsyncSocketEx::OnReceive(int) {}
void CAsyncSocketEx::OnSend(int) {}

int CAsyncSocketEx::OnLayerNotify(CSocketLayer*, int, int, int, const char*) {
    return 1;
}
