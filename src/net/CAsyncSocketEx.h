#pragma once

#include "WinsockErrors.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>

class CSocketHelperWindow;
class CSocketLayer;
class QSocketNotifier;
struct SocketThreadData;

// The program's non-blocking TCP socket. Its events (connect, read, write,
// close, accept) arrive as virtual calls on the thread that created it,
// through that thread's helper, which keeps a table of the thread's sockets.
// A chain of layers (the proxy negotiation) may sit between the socket's
// calls and the network. Results follow the socket interface it was written
// against: nonzero or a byte count for success, 0 or -1 for failure, with the
// reason in Winsock::LastError().
//
// A connected socket can be handed off: it then leaves event delivery for
// good and one worker thread owns reading with ReceiveWait, while Send and
// Close stay usable. Close is safe from any thread.
class CAsyncSocketEx {
public:
    // A socket as the helper knows it: the descriptor and the registration it
    // belongs to, so that a notification for a closed socket whose slot and
    // descriptor were reused is recognised as stale.
    struct Handle {
        int fd = -1;
        quint64 serial = 0;
        bool operator==(const Handle&) const = default;
    };

    // Resolves a host name to an IPv4 address (network order), or gives an
    // error; replaceable so that tests never ask an outside resolver.
    using Resolver = std::function<std::optional<in_addr_t>(const QString& host, int& error)>;
    static void SetResolver(Resolver resolver);
    // The address a dotted numeric host text names, if it is one.
    static std::optional<in_addr_t> DottedAddress(const QString& host);

    CAsyncSocketEx();
    virtual ~CAsyncSocketEx();
    CAsyncSocketEx(const CAsyncSocketEx&) = delete;
    CAsyncSocketEx& operator=(const CAsyncSocketEx&) = delete;

    bool Create(unsigned port = 0, int type = SOCK_STREAM, long events = Winsock::FD_ALL_EVENTS,
                const char* address = nullptr, bool reuse = false);
    // Adds a layer at the network end of the chain; only before Create.
    bool AppendLayer(CSocketLayer* layer);

    virtual bool Accept(CAsyncSocketEx& socket, sockaddr* address = nullptr,
                        socklen_t* length = nullptr);
    virtual void Close();
    virtual bool Connect(const sockaddr* address, socklen_t length);
    virtual bool Connect(const QString& host, unsigned port);
    virtual int Receive(void* buffer, int size, int flags = 0);
    virtual int Send(const void* data, int length, int flags = 0);
    bool Listen(int backlog = 5);
    bool Bind(unsigned port, const char* address);
    bool AsyncSelect(long events);
    bool SetSockOpt(int option, const void* value, socklen_t length, int level = SOL_SOCKET);
    // FIONREAD: bytes waiting.
    bool IOCtl(long command, unsigned long* argument);
    bool GetPeerName(QString& address, unsigned& port);
    bool ShutDown(int how);

    // Socket's thread. Takes the connected socket out of event delivery for
    // good: when it returns, no notification for this socket (or its layers)
    // is queued for delivery or in flight, and none will come. From then on
    // one worker owns reading with ReceiveWait. False, and nothing changed,
    // when the socket is not connected (or already handed off).
    bool HandOff();
    // The worker that owns reading after HandOff. Waits up to timeoutMs for
    // bytes (bytes a layer already holds come first, without waiting) and
    // reads up to size of them through the layers. The count (>0), 0 when
    // the peer closed, -1 on error: WSAETIMEDOUT after a wait without data,
    // WSAESHUTDOWN after a Close from another thread woke it.
    int ReceiveWait(void* buffer, int size, int timeoutMs);

    virtual void OnAccept(int error);
    virtual void OnClose(int error);
    virtual void OnConnect(int error);
    virtual void OnReceive(int error);
    virtual void OnSend(int error);
    virtual int OnLayerNotify(CSocketLayer* layer, int type, int value1, int value2,
                              const char* text);
    // Forgets the layers (deletes none).
    virtual void DetachAllLayers();

    Handle SocketHandle() const { return m_handle; }
    int TableIndex() const { return m_nSocketIndex; }
    long EventMask() const { return m_lEvent; }
    CSocketHelperWindow* Helper() const;

private:
    friend class CSocketHelperWindow;
    friend class CSocketLayer;
    struct Descriptor;
    using LookupDone = std::function<void(int error, in_addr_t address)>;

    bool AttachThreadContext();
    void ReleaseThreadContext();
    // The socket operations themselves, used by the last layer too.
    bool RawCreate(unsigned port, int type, long events, const char* address, bool reuse);
    bool RawConnect(const sockaddr* address, socklen_t length);
    int RawReceive(void* buffer, int size, int flags);
    int RawSend(const void* data, int length, int flags);
    bool RawListen(int backlog);
    // Takes a new descriptor: registered with the helper, its events selected.
    void Adopt(int fd, long events);
    void StartNotifiers();
    // Lets the notifiers and this socket's share of the descriptor go.
    void ReleaseNotifiers();
    // The events the notifiers watch for: all of them under layers, which
    // filter for the owner themselves.
    long WatchedEvents() const;
    bool WantsReadNotifications() const;
    // Lets the next read notification through after a read.
    void RearmRead();
    // The event a read (write) notification stands for, and its error;
    // 0 when there is none to deliver. Called under the helper's lock.
    int ReadableEvent(int& error);
    int WritableEvent(int& error);
    // Whether the socket and every layer have finished connecting.
    bool IsConnected() const;
    bool IsBound() const { return m_handle.fd >= 0; }
    // Looks the name up off this thread; done runs on the socket's thread
    // unless the socket is closed first.
    void StartLookup(const QString& host, LookupDone done);
    void CancelLookup();
    void OnLookupDone(unsigned port, int error, in_addr_t address);
    // Delivers an event to the owner's handler (no layers, or from the first layer).
    void DeliverToOwner(int event, int error);

    Handle m_handle;
    int m_nSocketIndex = -1;
    long m_lEvent = 0;
    quint64 m_lookup = 0; // the pending host lookup; 0 when none
    LookupDone m_lookupDone;
    SocketThreadData* m_pThreadContext = nullptr;
    CSocketLayer* m_pFirstLayer = nullptr;
    CSocketLayer* m_pLastLayer = nullptr;
    // Used on the socket's thread only, under the helper's lock.
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    // Serialises the data calls and Close between the socket's thread and a
    // worker: the descriptor and the layers change under it.
    std::recursive_mutex m_ioLock;
    // Shared with whoever may still be inside a call on the descriptor: the
    // number is closed when the last of them lets go.
    std::shared_ptr<Descriptor> m_descriptor;
    bool m_bConnecting = false;
    bool m_bConnected = false;
    bool m_bListening = false;
    bool m_bHandedOff = false;
};
