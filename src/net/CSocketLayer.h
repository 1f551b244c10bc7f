#pragma once

#include <QString>

#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>

class CAsyncSocketEx;

// A layer between a socket's public operations and the network: it sees the
// calls going down and the events coming up. Each operation goes on to the
// next layer; the last layer performs it on the owner's socket. Events come
// up the chain to the owner.
class CSocketLayer {
public:
    enum LayerState {
        NotASocket = 0,
        Unconnected = 1,
        Connecting = 2,
        Listening = 3,
        Connected = 4,
        Closed = 5,
        Aborted = 6
    };

    CSocketLayer() = default;
    // A layer that goes first takes the whole chain with it: the socket must
    // never call into a layer that no longer exists.
    virtual ~CSocketLayer();
    CSocketLayer(const CSocketLayer&) = delete;
    CSocketLayer& operator=(const CSocketLayer&) = delete;

    LayerState State() const { return m_nState; }
    int Error() const { return m_nError; }

    // Events arriving from below; by default they go on up.
    virtual void OnAccept(int error);
    virtual void OnClose(int error);
    virtual void OnConnect(int error);
    virtual void OnReceive(int error);
    virtual void OnSend(int error);

    // Operations going down.
    virtual bool Accept(CAsyncSocketEx& socket, sockaddr* address, socklen_t* length);
    virtual void Close();
    virtual bool Connect(const sockaddr* address, socklen_t length);
    virtual bool Connect(const QString& host, unsigned port);
    virtual bool Create(unsigned port, int type, long events, const char* address);
    virtual bool GetPeerName(QString& address, unsigned& port);
    virtual bool GetPeerName(sockaddr* address, socklen_t* length);
    virtual bool Listen(int backlog);
    virtual int Receive(void* buffer, int size, int flags = 0);
    virtual int Send(const void* data, int length, int flags = 0);
    virtual bool ShutDown(int how);

    // An event from the network (or a posted one) for this layer.
    void DispatchEvent(int event, int error);

    // Connected, and letting data through, down to the network.
    virtual bool IsOpen() const;
    // Holds bytes for the owner that the network no longer has.
    virtual bool HoldsData() const;

protected:
    // Raises an event for the layer above (passThrough) or for this one, later,
    // on the socket's thread. False when the owner has no socket.
    bool PostEvent(int event, int error, bool passThrough);
    void SetState(LayerState state);
    // Reports to the owner's OnLayerNotify.
    int NotifyOwner(int type, int value1, int value2, const char* text);
    bool IsLast() const { return m_pNextLayer == nullptr; }
    // Connects this layer (and those below) to an address, network order.
    bool ConnectTo(in_addr_t address, unsigned port);
    // Looks a name up off the socket's thread; done runs on that thread
    // unless the socket is closed first. False (WSAENOTSOCK) without a socket.
    bool StartLookup(const QString& host, std::function<void(int error, in_addr_t address)> done);
    CAsyncSocketEx* Owner() const { return m_pOwnerSocket; }
    // Refuses data calls in the wrong state with the matching error.
    bool CheckDataState() const;

private:
    void PassUp(void (CSocketLayer::*layerHandler)(int), void (CAsyncSocketEx::*ownerHandler)(int),
                int event, int error);

    friend class CAsyncSocketEx;

    CAsyncSocketEx* m_pOwnerSocket = nullptr;
    LayerState m_nState = NotASocket;
    int m_nError = 0;
    CSocketLayer* m_pNextLayer = nullptr;
    CSocketLayer* m_pPrevLayer = nullptr;
};
