#pragma once

#include "WinsockErrors.h"

#include <QString>

#include <atomic>
#include <functional>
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
    static std::optional<in_addr_t> Resolve(const QString& host, int& error);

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
    void StopNotifiers();
    void OnReadable();
    void OnWritable();
    void RearmRead();
    void OnLookupDone(int error, in_addr_t address);
    // Delivers an event to the owner's handler (no layers, or from the first layer).
    void DeliverToOwner(int event, int error);

    Handle m_handle;
    int m_nSocketIndex = -1;
    long m_lEvent = 0;
    quint64 m_lookup = 0; // the pending host lookup; 0 when none
    unsigned m_nLookupPort = 0;
    SocketThreadData* m_pThreadContext = nullptr;
    CSocketLayer* m_pFirstLayer = nullptr;
    CSocketLayer* m_pLastLayer = nullptr;
    // Read by transfers on worker threads while the socket's thread may close it.
    std::atomic<QSocketNotifier*> m_readNotifier = nullptr;
    std::atomic<QSocketNotifier*> m_writeNotifier = nullptr;
    bool m_bConnecting = false;
    bool m_bListening = false;
};
