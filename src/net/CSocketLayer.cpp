/*
 * Implements the layer chain. Each operation walks down m_pNextLayer until the last layer, which
 * calls the owner's raw socket functions. Each event climbs m_pPrevLayer until the first layer
 * hands it to the owner, and only if the owner's m_lEvent asked for it. Every layer keeps its own
 * state and its first error; DispatchEvent lets an event in only in the state it fits, and
 * SetState reports each change to the owner. Errors travel in the thread's last-error slot, so a
 * caller reads LastError right after a false or SOCKET_ERROR return.
 */
#include "CSocketLayer.h"

#include "CAsyncSocketEx.h"
#include "CSocketHelperWindow.h"
#include "WinsockErrors.h"

using namespace Winsock;

namespace {
// Stores the error as this thread's last error and returns false, so a failing path is a single
// return statement.
bool Fail(int error) {
    SetLastError(error);
    return false;
}
} // namespace

// Detaches the owner from the whole chain, not just this layer, and the other layers are left as
// they are.
CSocketLayer::~CSocketLayer() {
    if (m_pOwnerSocket) {
        m_pOwnerSocket->m_pFirstLayer = nullptr;
        m_pOwnerSocket->m_pLastLayer = nullptr;
        // A lookup answer would come back to this layer.
        m_pOwnerSocket->CancelLookup();
    }
}

// Open only when this layer and every layer below it are Connected; the last layer decides alone.
bool CSocketLayer::IsOpen() const {
    return m_nState == Connected && (IsLast() || m_pNextLayer->IsOpen());
}

// This layer keeps no bytes itself, so it answers for the layers below; a last layer answers
// false.
bool CSocketLayer::HoldsData() const {
    return !IsLast() && m_pNextLayer->HoldsData();
}

// The member-pointer pair lets all five event handlers share this routing. Example: OnReceive on
// the first layer, with FD_READ missing from the owner's m_lEvent, drops the event.
void CSocketLayer::PassUp(void (CSocketLayer::*layerHandler)(int),
                          void (CAsyncSocketEx::*ownerHandler)(int), int event, int error) {
    // To the layer above, or from the first layer to the owner if it asked for the event.
    if (m_pPrevLayer)
        (m_pPrevLayer->*layerHandler)(error);
    else if (m_pOwnerSocket->m_lEvent & event)
        (m_pOwnerSocket->*ownerHandler)(error);
}

void CSocketLayer::OnAccept(int error) {
    PassUp(&CSocketLayer::OnAccept, &CAsyncSocketEx::OnAccept, FD_ACCEPT, error);
}
void CSocketLayer::OnClose(int error) {
    PassUp(&CSocketLayer::OnClose, &CAsyncSocketEx::OnClose, FD_CLOSE, error);
}
void CSocketLayer::OnConnect(int error) {
    PassUp(&CSocketLayer::OnConnect, &CAsyncSocketEx::OnConnect, FD_CONNECT, error);
}
void CSocketLayer::OnReceive(int error) {
    PassUp(&CSocketLayer::OnReceive, &CAsyncSocketEx::OnReceive, FD_READ, error);
}
void CSocketLayer::OnSend(int error) {
    PassUp(&CSocketLayer::OnSend, &CAsyncSocketEx::OnSend, FD_WRITE, error);
}

// The recursion reaches the last layer first, and that layer creates the socket. The states are
// then set bottom-up as the calls return, so every layer ends Unconnected.
bool CSocketLayer::Create(unsigned port, int type, long events, const char* address) {
    if (!IsLast()) {
        if (!m_pNextLayer->Create(port, type, events, address))
            return false;
    } else {
        // Every layer sees every event; the owner's own choice filters at the top.
        if (!m_pOwnerSocket->RawCreate(port, type, FD_ALL_EVENTS, address, false))
            return false;
        m_pOwnerSocket->m_lEvent = events;
    }
    SetState(Unconnected);
    return true;
}

// Upper layers pass the name down unchanged. They become Connecting on success or when the layer
// below would block. Only the last layer resolves names: a dotted address connects at once, and
// any other name starts a lookup and returns false with WSAEWOULDBLOCK.
bool CSocketLayer::Connect(const QString& host, unsigned port) {
    if (!IsLast()) {
        const bool connected = m_pNextLayer->Connect(host, port);
        if (connected || LastError() == WSAEWOULDBLOCK)
            SetState(Connecting);
        return connected;
    }
    if (const std::optional<in_addr_t> address = CAsyncSocketEx::DottedAddress(host))
        return ConnectTo(*address, port);
    // A failure of the lookup arrives as the connect event.
    const bool started = StartLookup(host, [this, port](int error, in_addr_t address) {
        // A connect that finishes or would block counts as started. Otherwise the connect event
        // carries the lookup's error, or the connect's own error when the lookup worked.
        // DispatchEvent accepts it because the state is still Connecting from the outer call.
        if (error == 0 && (ConnectTo(address, port) || LastError() == WSAEWOULDBLOCK))
            return;
        DispatchEvent(FD_CONNECT, error ? error : LastError());
    });
    if (!started)
        return false;
    SetState(Connecting);
    return Fail(WSAEWOULDBLOCK);
}

bool CSocketLayer::StartLookup(const QString& host,
                               std::function<void(int error, in_addr_t address)> done) {
    // Refused with WSAENOTSOCK when there is no owner or the owner's IsBound is false.
    if (!m_pOwnerSocket || !m_pOwnerSocket->IsBound())
        return Fail(WSAENOTSOCK);
    m_pOwnerSocket->StartLookup(host, std::move(done));
    return true;
}

// The port is turned to network order here; the address must already be in network order.
bool CSocketLayer::ConnectTo(in_addr_t address, unsigned port) {
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<quint16>(port));
    target.sin_addr.s_addr = address;
    // This layer's own connect, not an override that would start over.
    return CSocketLayer::Connect(reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

// Each layer on the way down becomes Connecting when the call succeeded or would block, so the
// FD_CONNECT that comes later passes DispatchEvent's state test.
bool CSocketLayer::Connect(const sockaddr* address, socklen_t length) {
    const bool connected = IsLast() ? m_pOwnerSocket->RawConnect(address, length)
                                    : m_pNextLayer->Connect(address, length);
    if (connected || LastError() == WSAEWOULDBLOCK)
        SetState(Connecting);
    return connected;
}

// A recorded error wins over the state. Connected and Closed pass when no error is recorded, so
// bytes left after a clean close can still be read.
bool CSocketLayer::CheckDataState() const {
    if (m_nError != 0)
        return Fail(m_nError);
    if (m_nState == NotASocket)
        return Fail(WSAENOTSOCK);
    if (m_nState == Unconnected || m_nState == Connecting || m_nState == Listening)
        return Fail(WSAENOTCONN);
    return true;
}

// Each layer checks its own state before passing the call down. A layer that is not yet Connected
// refuses data even when the layers below it are connected.
int CSocketLayer::Receive(void* buffer, int size, int flags) {
    if (!CheckDataState())
        return SOCKET_ERROR;
    return IsLast() ? m_pOwnerSocket->RawReceive(buffer, size, flags)
                    : m_pNextLayer->Receive(buffer, size, flags);
}

int CSocketLayer::Send(const void* data, int length, int flags) {
    if (!CheckDataState())
        return SOCKET_ERROR;
    return IsLast() ? m_pOwnerSocket->RawSend(data, length, flags)
                    : m_pNextLayer->Send(data, length, flags);
}

// The last layer shuts down the owner's descriptor directly and turns errno into a Winsock code.
bool CSocketLayer::ShutDown(int how) {
    if (!CheckDataState())
        return false;
    return IsLast() ? ::shutdown(m_pOwnerSocket->m_handle.fd, how) == 0 || Fail(FromErrno(errno))
                    : m_pNextLayer->ShutDown(how);
}

// Only when the whole chain below succeeded does a layer become Listening; a failure leaves every
// state unchanged.
bool CSocketLayer::Listen(int backlog) {
    const bool listening =
        IsLast() ? m_pOwnerSocket->RawListen(backlog) : m_pNextLayer->Listen(backlog);
    if (listening)
        SetState(Listening);
    return listening;
}

bool CSocketLayer::Accept(CAsyncSocketEx& socket, sockaddr* address, socklen_t* length) {
    if (!IsLast())
        return m_pNextLayer->Accept(socket, address, length);
    // The owner's own accept, past its layers.
    CSocketLayer* first = m_pOwnerSocket->m_pFirstLayer;
    // The owner's first-layer pointer is cleared only for this call and restored afterwards,
    // whether the accept succeeded or not.
    m_pOwnerSocket->m_pFirstLayer = nullptr;
    const bool accepted = m_pOwnerSocket->Accept(socket, address, length);
    m_pOwnerSocket->m_pFirstLayer = first;
    return accepted;
}

bool CSocketLayer::GetPeerName(QString& address, unsigned& port) {
    return IsLast() ? m_pOwnerSocket->GetPeerName(address, port)
                    : m_pNextLayer->GetPeerName(address, port);
}

bool CSocketLayer::GetPeerName(sockaddr* address, socklen_t* length) {
    if (!IsLast())
        return m_pNextLayer->GetPeerName(address, length);
    return ::getpeername(m_pOwnerSocket->m_handle.fd, address, length) == 0 ||
           Fail(FromErrno(errno));
}

// Goes top-down. Clearing m_nError lets DispatchEvent accept events again once the layer is
// created anew. The owner's socket itself is not closed here.
void CSocketLayer::Close() {
    SetState(NotASocket);
    m_nError = 0;
    if (!IsLast())
        m_pNextLayer->Close();
}

// The first nonzero error is final: once m_nError is set, every later event is dropped until
// Close. The error is recorded before the state test, so an error event that arrives in the wrong
// state still blocks the events after it. Example: FD_CONNECT with 10061 while Connecting moves to
// Aborted and calls OnConnect(10061).
void CSocketLayer::DispatchEvent(int event, int error) {
    if (m_nError != 0)
        return;
    m_nError = error;
    switch (event) {
    case FD_READ:
    // A forced read is handled the same as a network read.
    case FD_FORCEREAD:
        if (m_nState != Connected)
            return;
        if (error)
            SetState(Aborted);
        OnReceive(error);
        break;
    case FD_WRITE:
        if (m_nState != Connected)
            return;
        if (error)
            SetState(Aborted);
        OnSend(error);
        break;
    case FD_CONNECT:
        if (m_nState != Connecting)
            return;
        SetState(error ? Aborted : Connected);
        OnConnect(error);
        break;
    case FD_ACCEPT:
        if (m_nState != Listening)
            return;
        SetState(error ? Aborted : Connected);
        OnAccept(error);
        break;
    case FD_CLOSE:
        if (m_nState != Connected)
            return;
        SetState(error ? Aborted : Closed);
        OnClose(error);
        break;
    default:
        break;
    }
}

// The close state, a failed connect's state and their errors are set now, before the event is
// queued, so calls made in between already see the outcome. The helper delivers the event later on
// the owner's thread.
bool CSocketLayer::PostEvent(int event, int error, bool passThrough) {
    if (!m_pOwnerSocket || m_pOwnerSocket->m_handle.fd < 0)
        return false;
    if (event == FD_CLOSE) {
        SetState(error ? Aborted : Closed);
        if (error)
            m_nError = error;
    } else if (event == FD_CONNECT && error) {
        SetState(Aborted);
        m_nError = error;
    }
    CSocketLayer* target = passThrough ? m_pPrevLayer : this;
    m_pOwnerSocket->Helper()->PostLayerEvent(m_pOwnerSocket, target, event, error);
    return true;
}

// A repeated state is not reported. Each change goes to the owner as notify type 0, with the new
// state first and then the old one.
void CSocketLayer::SetState(LayerState state) {
    if (state == m_nState)
        return;
    const LayerState old = m_nState;
    m_nState = state;
    NotifyOwner(0, state, old, nullptr);
}

// Returns 0 when there is no owner.
int CSocketLayer::NotifyOwner(int type, int value1, int value2, const char* text) {
    if (!m_pOwnerSocket)
        return 0;
    // The owner's handler must not disturb the error the caller is about to read.
    const int saved = LastError();
    const int result = m_pOwnerSocket->OnLayerNotify(this, type, value1, value2, text);
    SetLastError(saved);
    return result;
}
