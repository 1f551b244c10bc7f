#include "CAsyncSocketEx.h"

#include "CSocketHelperWindow.h"
#include "CSocketLayer.h"

#include <QSocketNotifier>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netdb.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace Winsock;

namespace {

// The thread contexts of the process, one per thread that made sockets.
std::mutex g_contextsLock;
std::list<SocketThreadData> g_contexts;

std::atomic<quint64> g_nextSerial = 1;
std::atomic<quint64> g_nextLookup = 1;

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

CAsyncSocketEx::Resolver& CurrentResolver() {
    static CAsyncSocketEx::Resolver resolver = SystemResolve;
    return resolver;
}

std::optional<in_addr_t> DottedAddress(const QString& host) {
    in_addr address = {};
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &address) != 1)
        return std::nullopt;
    return address.s_addr;
}

bool Fail(int error) {
    SetLastError(error);
    return false;
}

int FailCount(int error) {
    SetLastError(error);
    return SOCKET_ERROR;
}

} // namespace

void CAsyncSocketEx::SetResolver(Resolver resolver) {
    CurrentResolver() = resolver ? std::move(resolver) : SystemResolve;
}

std::optional<in_addr_t> CAsyncSocketEx::Resolve(const QString& host, int& error) {
    if (const auto dotted = DottedAddress(host))
        return dotted;
    return CurrentResolver()(host, error);
}

CAsyncSocketEx::CAsyncSocketEx() = default;

CAsyncSocketEx::~CAsyncSocketEx() {
    Close();
    ReleaseThreadContext();
}

CSocketHelperWindow* CAsyncSocketEx::Helper() const {
    return m_pThreadContext ? m_pThreadContext->helper.get() : nullptr;
}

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
    std::lock_guard lock(g_contextsLock);
    if (--m_pThreadContext->instanceCount == 0) {
        // The helper may be dispatching the very call that ends its last
        // socket: it goes once that call is over.
        m_pThreadContext->helper.release()->deleteLater();
        const SocketThreadData* released = m_pThreadContext;
        g_contexts.remove_if(
            [released](const SocketThreadData& context) { return &context == released; });
    }
    m_pThreadContext = nullptr;
}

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
    const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail(FromErrno(errno));
    Adopt(fd, events);
    if (reuse) {
        const int yes = 1;
        SetSockOpt(SO_REUSEADDR, &yes, sizeof yes);
    }
    if (!Bind(port, address)) {
        const int error = LastError();
        Close();
        return Fail(error);
    }
    return true;
}

void CAsyncSocketEx::Adopt(int fd, long events) {
    m_handle = Handle{fd, g_nextSerial++};
    Helper()->Register(this);
    AsyncSelect(events);
    StartNotifiers();
}

bool CAsyncSocketEx::Bind(unsigned port, const char* address) {
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<quint16>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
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
    m_lEvent = events;
    return m_handle.fd >= 0 || Fail(WSAENOTSOCK);
}

bool CAsyncSocketEx::SetSockOpt(int option, const void* value, socklen_t length, int level) {
    return ::setsockopt(m_handle.fd, level, option, value, length) == 0 || Fail(FromErrno(errno));
}

bool CAsyncSocketEx::IOCtl(long command, unsigned long* argument) {
    int value = 0;
    if (::ioctl(m_handle.fd, command, &value) != 0)
        return Fail(FromErrno(errno));
    *argument = static_cast<unsigned long>(value);
    return true;
}

bool CAsyncSocketEx::Connect(const QString& host, unsigned port) {
    if (m_pFirstLayer)
        return m_pFirstLayer->Connect(host, port);
    if (const auto dotted = DottedAddress(host)) {
        sockaddr_in target = {};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<quint16>(port));
        target.sin_addr.s_addr = *dotted;
        return Connect(reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
    if (m_handle.fd < 0)
        return Fail(WSAENOTSOCK);
    // The name is looked up on a thread of its own; the answer comes back
    // through the helper, as OnConnect when it failed.
    const quint64 lookup = g_nextLookup++;
    m_lookup = lookup;
    m_nLookupPort = port;
    CSocketHelperWindow* helper = Helper();
    const Resolver resolver = CurrentResolver();
    std::thread([helper, lookup, host, resolver] {
        int error = WSAHOST_NOT_FOUND;
        const std::optional<in_addr_t> address = resolver(host, error);
        QMetaObject::invokeMethod(
            helper,
            [helper, lookup, error, address] {
                helper->DispatchLookup(lookup, address ? 0 : error, address.value_or(0));
            },
            Qt::QueuedConnection);
    }).detach();
    SetLastError(WSAEWOULDBLOCK);
    return true;
}

void CAsyncSocketEx::OnLookupDone(int error, in_addr_t address) {
    m_lookup = 0;
    if (error != 0) {
        OnConnect(error);
        return;
    }
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<quint16>(m_nLookupPort));
    target.sin_addr.s_addr = address;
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
    if (::connect(m_handle.fd, address, length) == 0) {
        // Connected at once (loopback may): the event still comes, as it would.
        m_bConnecting = true;
        if (m_writeNotifier)
            m_writeNotifier.load()->setEnabled(true);
        return true;
    }
    const int error = FromErrno(errno);
    if (error == WSAEWOULDBLOCK) {
        m_bConnecting = true;
        if (m_writeNotifier)
            m_writeNotifier.load()->setEnabled(true);
    }
    return Fail(error);
}

int CAsyncSocketEx::Receive(void* buffer, int size, int flags) {
    if (m_pFirstLayer)
        return m_pFirstLayer->Receive(buffer, size, flags);
    return RawReceive(buffer, size, flags);
}

int CAsyncSocketEx::RawReceive(void* buffer, int size, int flags) {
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
    if (m_pFirstLayer)
        return m_pFirstLayer->Send(data, length, flags);
    return RawSend(data, length, flags);
}

int CAsyncSocketEx::RawSend(const void* data, int length, int flags) {
    if (m_handle.fd < 0)
        return FailCount(WSAENOTSOCK);
    const ssize_t sent =
        ::send(m_handle.fd, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
    if (sent < 0) {
        const int error = FromErrno(errno);
        // A full buffer: a write event follows once there is room again.
        QSocketNotifier* writer = m_writeNotifier.load();
        if (error == WSAEWOULDBLOCK && writer)
            QMetaObject::invokeMethod(writer, [writer] { writer->setEnabled(true); });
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
    if (::listen(m_handle.fd, backlog) != 0)
        return Fail(FromErrno(errno));
    m_bListening = true;
    m_readNotifier.load()->setEnabled(true);
    return true;
}

bool CAsyncSocketEx::Accept(CAsyncSocketEx& socket, sockaddr* address, socklen_t* length) {
    if (m_pFirstLayer)
        return m_pFirstLayer->Accept(socket, address, length);
    if (socket.m_handle.fd >= 0)
        return Fail(WSAEALREADY);
    const int fd = ::accept4(m_handle.fd, address, length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    RearmRead();
    if (fd < 0)
        return Fail(FromErrno(errno));
    if (!socket.AttachThreadContext()) {
        ::close(fd);
        return Fail(WSANOTINITIALISED);
    }
    socket.Adopt(fd, m_lEvent);
    // An accepted socket is connected: it reads from the start.
    socket.m_readNotifier.load()->setEnabled(true);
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

void CAsyncSocketEx::Close() {
    if (m_pFirstLayer)
        m_pFirstLayer->Close();
    if (m_handle.fd >= 0) {
        if (CSocketHelperWindow* helper = Helper())
            helper->Unregister(this);
        StopNotifiers();
        m_handle = Handle{};
    }
    DetachAllLayers();
    m_lookup = 0;
    m_bConnecting = false;
    m_bListening = false;
}

void CAsyncSocketEx::StartNotifiers() {
    CSocketHelperWindow* helper = Helper();
    m_readNotifier = new QSocketNotifier(m_handle.fd, QSocketNotifier::Read, helper);
    m_writeNotifier = new QSocketNotifier(m_handle.fd, QSocketNotifier::Write, helper);
    // An unconnected socket has nothing to report: reading starts with the
    // connection (or the listening).
    m_readNotifier.load()->setEnabled(false);
    m_writeNotifier.load()->setEnabled(false);
    QObject::connect(m_readNotifier.load(), &QSocketNotifier::activated, helper,
                     [this] { OnReadable(); });
    QObject::connect(m_writeNotifier.load(), &QSocketNotifier::activated, helper,
                     [this] { OnWritable(); });
}

void CAsyncSocketEx::StopNotifiers() {
    // The notifiers belong to the helper's thread: there they go at once;
    // from another thread they go (and the descriptor is closed) on it.
    const int fd = m_handle.fd;
    QSocketNotifier* read = m_readNotifier.exchange(nullptr);
    QSocketNotifier* write = m_writeNotifier.exchange(nullptr);
    CSocketHelperWindow* helper = Helper();
    // Disabled first, so a notifier that is handling its own event can go
    // later and never sees the descriptor again once it is closed.
    const auto release = [fd, read, write] {
        for (QSocketNotifier* notifier : {read, write}) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        ::close(fd);
    };
    if (!helper || QThread::currentThread() == helper->thread())
        release();
    else
        QMetaObject::invokeMethod(helper, release, Qt::QueuedConnection);
}

void CAsyncSocketEx::RearmRead() {
    QSocketNotifier* notifier = m_readNotifier.load();
    if (!notifier)
        return;
    if (QThread::currentThread() == notifier->thread())
        notifier->setEnabled(true);
    else
        QMetaObject::invokeMethod(
            notifier, [notifier] { notifier->setEnabled(true); }, Qt::QueuedConnection);
}

void CAsyncSocketEx::OnReadable() {
    // Like the events of the interface it stands in for, one read event waits
    // for a Receive before the next can come.
    m_readNotifier.load()->setEnabled(false);
    const Handle handle = m_handle;
    const int index = m_nSocketIndex;
    CSocketHelperWindow* helper = Helper();
    if (m_bListening) {
        helper->DispatchNotification(index, handle, FD_ACCEPT, 0);
        return;
    }
    unsigned long waiting = 0;
    IOCtl(FIONREAD, &waiting);
    if (waiting > 0) {
        helper->DispatchNotification(index, handle, FD_READ, 0);
        return;
    }
    // Readable with nothing to read: the peer closed, gracefully or not.
    char probe;
    const ssize_t peeked = ::recv(handle.fd, &probe, 1, MSG_PEEK);
    const int error = peeked < 0 ? FromErrno(errno) : 0;
    if (error == WSAEWOULDBLOCK) {
        m_readNotifier.load()->setEnabled(true);
        return;
    }
    helper->DispatchNotification(index, handle, FD_CLOSE, error);
}

void CAsyncSocketEx::OnWritable() {
    m_writeNotifier.load()->setEnabled(false);
    const Handle handle = m_handle;
    const int index = m_nSocketIndex;
    CSocketHelperWindow* helper = Helper();
    if (!m_bConnecting) {
        helper->DispatchNotification(index, handle, FD_WRITE, 0);
        return;
    }
    m_bConnecting = false;
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(handle.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    // A connected socket can be written to: that event follows the connect,
    // through the helper, so that nothing here runs after a handler that
    // may have closed or deleted the socket.
    if (error == 0)
        m_readNotifier.load()->setEnabled(true);
    if (error == 0)
        QMetaObject::invokeMethod(
            helper,
            [helper, index, handle] { helper->DispatchNotification(index, handle, FD_WRITE, 0); },
            Qt::QueuedConnection);
    helper->DispatchNotification(index, handle, FD_CONNECT, FromErrno(error));
}

void CAsyncSocketEx::DeliverToOwner(int event, int error) {
    switch (event) {
    case FD_READ:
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

void CAsyncSocketEx::OnAccept(int) {}
void CAsyncSocketEx::OnClose(int) {}
void CAsyncSocketEx::OnConnect(int) {}
void CAsyncSocketEx::OnReceive(int) {}
void CAsyncSocketEx::OnSend(int) {}

int CAsyncSocketEx::OnLayerNotify(CSocketLayer*, int, int, int, const char*) {
    return 1;
}
