/*
 * Runs a proxy handshake between the owner's connect or listen call and the data that follows.
 * Connect or Listen records the target and connects to the proxy instead. OnConnect sends the
 * first message. Each OnReceive then collects a reply and either sends the next message, advancing
 * m_nStep, or ends through FinishHandshake or FailHandshake. Both of those post the owner's
 * connect or accept event and clear the operation. While m_nOperation is set, Send and Receive
 * refuse with WSAEWOULDBLOCK and IsOpen is false, so the owner never sees handshake bytes.
 */
#include "CProxySocketLayer.h"

#include "CAsyncSocketEx.h"
#include "WinsockErrors.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

using namespace Winsock;

namespace {

// Collected as a fixed eight bytes: ReceiveSocks4 reads the version at 0, the code at 1, the port
// at 2 and the address at 4.
constexpr int kSocks4ReplySize = 8;
constexpr int kSocks5MethodReplySize = 2;
// Version, reply, reserved, address type and the address's first byte.
constexpr int kSocks5ReplyHead = 5;
// Four head bytes, a four-byte address and a two-byte port; the IPv6 size is the same with a
// sixteen-byte address.
constexpr int kSocks5Ipv4ReplySize = 10;
constexpr int kSocks5Ipv6ReplySize = 22;
// Head, the rest of a name of the length in the head's last byte, the port.
constexpr int kSocks5NameReplyOverhead = kSocks5ReplyHead + 2;
// Values of the reply's fourth byte, m_reply[3], which CollectSocks5Reply uses to size the reply.
enum Socks5AddressType { Ipv4Address = 1, DomainName = 3, Ipv6Address = 4 };
// HttpRequest returns an empty request when a limit is reached, and OnConnect turns that into a
// failed handshake.
constexpr int kRequestBufferSize = 4096;
constexpr int kBase64BufferSize = 2048;
constexpr int kCredentialsBufferSize = 512;

bool Fail(int error) {
    SetLastError(error);
    return false;
}

const char* Socks4Failure(int code) {
    switch (code) {
    case 91:
        return "Request rejected or failed";
    case 92:
        return "Failed to connect to 'identd'";
    case 93:
        return "'identd' user-id error";
    default:
        return nullptr;
    }
}

const char* Socks5Failure(int code) {
    static const char* const texts[] = {nullptr,
                                        "General SOCKS server failure",
                                        "Connection not allowed by ruleset",
                                        "Network unreachable",
                                        "Host unreachable",
                                        "Connection refused",
                                        "TTL expired",
                                        "Command not supported",
                                        "Address type not supported"};
    return code >= 1 && code <= 8 ? texts[code] : nullptr;
}

// A reply's known failure text, or the prefix with the number it carried.
QByteArray FailureText(const char* known, const char* prefix, int number) {
    return known ? QByteArray(known) : QByteArray(prefix) + QByteArray::number(number);
}

} // namespace

void CProxySocketLayer::SetProxy(ProxyType type) {
    m_nProxyType = type;
}

void CProxySocketLayer::SetProxy(ProxyType type, const QString& host, unsigned port) {
    m_nProxyType = type;
    m_strProxyHost = host;
    m_nProxyPort = port;
    m_bUseLogin = false;
}

void CProxySocketLayer::SetProxy(ProxyType type, const QString& host, unsigned port,
                                 const QString& user, const QString& password) {
    // The order matters: the two-field overload clears m_bUseLogin, so the login is switched on
    // only after it.
    SetProxy(type, host, port);
    m_strUser = user;
    m_strPassword = password;
    m_bUseLogin = true;
}

void CProxySocketLayer::Reset() {
    m_nStep = 0;
    m_nOperation = NoOperation;
}

void CProxySocketLayer::FreeBuffers() {
    m_reply.clear();
    m_response.clear();
}

// FinishHandshake and FailHandshake read this before Reset clears the operation, since a listen
// ends with an accept event and a connect with a connect event.
int CProxySocketLayer::OperationEvent() const {
    return m_nOperation == ListenOperation ? FD_ACCEPT : FD_CONNECT;
}

// A pending connect (WSAEWOULDBLOCK) counts as success, and the handshake starts later in
// OnConnect. Any other error is reported as ProxyConnectFailed and left as the last error.
bool CProxySocketLayer::ConnectToProxy() {
    if (CSocketLayer::Connect(m_strProxyHost, m_nProxyPort) || LastError() == WSAEWOULDBLOCK)
        return true;
    const int error = LastError();
    NotifyOwner(kLayerSpecific, ProxyConnectFailed, error, nullptr);
    return Fail(error);
}

// SOCKS messages carry a name's length in one byte, hence the 255-byte limits. The login lengths
// are checked only when m_bUseLogin is set.
bool CProxySocketLayer::CheckRequest(const QByteArray& target) {
    const char* problem = nullptr;
    if (target.size() > kMaxNameLength)
        problem = "Target name longer than 255 bytes";
    else if (target.contains('\r') || target.contains('\n') || target.contains('\0'))
        problem = "Target name with a line break or a zero byte";
    else if (m_bUseLogin && (m_strUser.toUtf8().size() > kMaxNameLength ||
                             m_strPassword.toUtf8().size() > kMaxNameLength))
        problem = "User name or password longer than 255 bytes";
    if (!problem)
        return true;
    NotifyOwner(kLayerSpecific, HandshakeFailed, WSAEINVAL, problem);
    return Fail(WSAEINVAL);
}

// A dotted IPv4 string goes straight to the address overload. Any other name starts a local lookup
// and returns false with WSAEWOULDBLOCK, the usual result for a pending connect, and
// OnTargetLookedUp carries on from there.
bool CProxySocketLayer::Connect(const QString& host, unsigned port) {
    if (m_nProxyType == ProxyType::None)
        return CSocketLayer::Connect(host, port);
    const QByteArray name = host.toUtf8();
    if (!CheckRequest(name))
        return false;
    if (const std::optional<in_addr_t> address = CAsyncSocketEx::DottedAddress(host)) {
        const sockaddr_in target = CAsyncSocketEx::Ipv4Address(*address, port);
        const bool connected = Connect(reinterpret_cast<const sockaddr*>(&target), sizeof target);
        // The name is set after the call because the address overload clears m_targetName.
        if (connected || LastError() == WSAEWOULDBLOCK)
            m_targetName = name;
        return connected;
    }
    // A name the local resolver knows goes to the proxy as an address.
    if (!StartLookup(host,
                     [this](int error, in_addr_t address) { OnTargetLookedUp(error, address); }))
        return false;
    // Kept in network order because the request builders copy these bytes as they stand; for
    // example, port 1080 is stored as the bytes 0x04 0x38.
    m_nTargetPort = htons(static_cast<quint16>(port));
    m_nTargetAddress = 0;
    m_targetName = name;
    m_nOperation = ConnectOperation;
    SetState(Connecting);
    return Fail(WSAEWOULDBLOCK);
}

// SOCKS4 can only carry an address, so a failed lookup ends the connect with WSAEINVAL. For the
// other types the address stays 0, which makes their requests send the name instead.
void CProxySocketLayer::OnTargetLookedUp(int error, in_addr_t address) {
    if (error != 0 && m_nProxyType == ProxyType::Socks4) {
        NotifyOwner(kLayerSpecific, CannotResolveTarget, 0, nullptr);
        PostEvent(FD_CONNECT, WSAEINVAL, true);
        Reset();
        return;
    }
    // Otherwise the proxy resolves the name itself.
    m_nTargetAddress = error == 0 ? address : 0;
    if (!ConnectToProxy()) {
        PostEvent(FD_CONNECT, LastError(), true);
        Reset();
    }
}

// Reads the target as a sockaddr_in. CheckRequest gets an empty name here, so only the login
// lengths are checked. A pending connect returns false with WSAEWOULDBLOCK and is not reported as
// a failure.
bool CProxySocketLayer::Connect(const sockaddr* address, socklen_t length) {
    if (m_nProxyType == ProxyType::None)
        return CSocketLayer::Connect(address, length);
    if (!CheckRequest({}))
        return false;
    const auto* target = reinterpret_cast<const sockaddr_in*>(address);
    m_nTargetAddress = target->sin_addr.s_addr;
    m_nTargetPort = target->sin_port;
    m_targetName.clear();
    m_nOperation = ConnectOperation;
    if (CSocketLayer::Connect(m_strProxyHost, m_nProxyPort))
        return true;
    const int error = LastError();
    if (error != WSAEWOULDBLOCK)
        NotifyOwner(kLayerSpecific, ProxyConnectFailed, error, nullptr);
    return Fail(error);
}

// Port 0 and peerAddress are what the SOCKS requests send with the listen command.
bool CProxySocketLayer::Listen(int peerAddress) {
    if (m_nProxyType == ProxyType::None)
        return CSocketLayer::Listen(peerAddress);
    if (!ConnectToProxy())
        return false;
    m_nTargetPort = 0;
    m_nTargetAddress = static_cast<quint32>(peerAddress);
    m_nOperation = ListenOperation;
    return true;
}

// No new socket is made and the socket argument is left untouched. The peer is reached over this
// layer's own connection, so only the address is filled in.
bool CProxySocketLayer::Accept(CAsyncSocketEx& socket, sockaddr* address, socklen_t* length) {
    if (m_nProxyType == ProxyType::None)
        return CSocketLayer::Accept(socket, address, length);
    // The proxied connection is this layer's own socket.
    return !address || GetPeerName(address, length);
}

int CProxySocketLayer::Receive(void* buffer, int size, int flags) {
    if (m_nOperation != NoOperation) {
        SetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    // Held bytes are served alone: with 3 held and size 10, the call returns 3, and the socket
    // itself is read on the next call. MSG_PEEK leaves the held bytes in place.
    if (m_held.isEmpty() || size <= 0)
        return CSocketLayer::Receive(buffer, size, flags);
    const int count = std::min(size, static_cast<int>(m_held.size()));
    memcpy(buffer, m_held.constData(), static_cast<size_t>(count));
    if (!(flags & MSG_PEEK))
        m_held.remove(0, count);
    return count;
}

bool CProxySocketLayer::IsOpen() const {
    return m_nOperation == NoOperation && CSocketLayer::IsOpen();
}

bool CProxySocketLayer::HoldsData() const {
    return !m_held.isEmpty() || CSocketLayer::HoldsData();
}

int CProxySocketLayer::Send(const void* data, int length, int flags) {
    if (m_nOperation != NoOperation) {
        SetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    return CSocketLayer::Send(data, length, flags);
}

// Reports the target rather than the proxy. It takes the proxy's address from the layer below,
// then overwrites the address and port with the stored target. It fails with WSAENOTCONN while
// connecting, or when the target address or port is 0.
bool CProxySocketLayer::GetPeerName(sockaddr* address, socklen_t* length) {
    if (m_nProxyType == ProxyType::None)
        return CSocketLayer::GetPeerName(address, length);
    if (State() == NotASocket)
        return Fail(WSAENOTSOCK);
    if (State() != Connected || !m_nTargetAddress || !m_nTargetPort)
        return Fail(WSAENOTCONN);
    if (!CSocketLayer::GetPeerName(address, length))
        return false;
    auto* peer = reinterpret_cast<sockaddr_in*>(address);
    peer->sin_addr.s_addr = m_nTargetAddress;
    peer->sin_port = m_nTargetPort;
    return true;
}

bool CProxySocketLayer::GetPeerName(QString& address, unsigned& port) {
    if (m_nProxyType == ProxyType::None)
        return CSocketLayer::GetPeerName(address, port);
    sockaddr_in peer = {};
    socklen_t length = sizeof peer;
    if (!GetPeerName(reinterpret_cast<sockaddr*>(&peer), &length))
        return false;
    const auto* bytes = reinterpret_cast<const quint8*>(&peer.sin_addr.s_addr);
    address = QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
    port = ntohs(peer.sin_port);
    return true;
}

// Clears the proxy host, user and password; the proxy type and m_bUseLogin stay as they were.
void CProxySocketLayer::Close() {
    m_strProxyHost.clear();
    m_strUser.clear();
    m_strPassword.clear();
    m_targetName.clear();
    m_held.clear();
    FreeBuffers();
    Reset();
    CSocketLayer::Close();
}

void CProxySocketLayer::OnAccept(int error) {
    PostEvent(FD_ACCEPT, error, true);
}

void CProxySocketLayer::OnClose(int error) {
    // The owner is still waiting for its connect: that is what ends.
    if (m_nOperation != NoOperation) {
        FailHandshake(HandshakeFailed, error ? error : WSAECONNABORTED,
                      "Connection closed by the proxy");
        return;
    }
    PostEvent(FD_CLOSE, error, true);
}

void CProxySocketLayer::OnSend(int error) {
    // During the handshake the owner is still connecting: the write event it
    // gets is the one that finishes the handshake.
    if (m_nOperation != NoOperation && error == 0)
        return;
    PostEvent(FD_WRITE, error, true);
}

// A short write fails the handshake, because a handshake message is never resent on a later write
// event. For the same reason, WSAEWOULDBLOCK becomes WSAECONNABORTED.
bool CProxySocketLayer::SendStep(const QByteArray& message) {
    const int sent = CSocketLayer::Send(message.constData(), static_cast<int>(message.size()));
    if (sent == static_cast<int>(message.size()))
        return true;
    if (sent == SOCKET_ERROR) {
        const int error = LastError();
        FailHandshake(HandshakeFailed, error == WSAEWOULDBLOCK ? WSAECONNABORTED : error);
    } else {
        FailHandshake(HandshakeFailed, WSAECONNABORTED);
    }
    return false;
}

// Events that arrive with no operation running are ignored. m_nStep 0 means nothing has been sent
// yet, so a repeated connect event cannot send the first message twice.
void CProxySocketLayer::OnConnect(int error) {
    if (m_nProxyType == ProxyType::None) {
        PostEvent(FD_CONNECT, error, true);
        return;
    }
    if (m_nOperation == NoOperation)
        return;
    if (error) {
        NotifyOwner(kLayerSpecific, ProxyConnectFailed, error, nullptr);
        PostEvent(OperationEvent(), error, true);
        Reset();
        FreeBuffers();
        return;
    }
    if (m_nStep != 0)
        return;
    FreeBuffers();
    QByteArray first;
    switch (m_nProxyType) {
    case ProxyType::Socks4:
    case ProxyType::Socks4A:
        first = Socks4Request();
        break;
    case ProxyType::Socks5:
        // The SOCKS5 greeting offers the login method only when m_bUseLogin is set. ReceiveSocks5
        // then checks which method the proxy picks.
        first = m_bUseLogin ? QByteArray("\x05\x02\x02\x00", 4) : QByteArray("\x05\x01\x00", 3);
        break;
    default:
        first = HttpRequest();
        if (first.isEmpty()) {
            FailHandshake(HandshakeFailed, WSAECONNABORTED);
            return;
        }
        break;
    }
    if (SendStep(first))
        m_nStep = 1;
}

void CProxySocketLayer::FinishHandshake() {
    const int event = OperationEvent();
    Reset();
    FreeBuffers();
    // The extra read and write make the owner look at the connection at once.
    PostEvent(event, 0, true);
    PostEvent(FD_READ, 0, true);
    PostEvent(FD_WRITE, 0, true);
}

// Drops all handshake state. Any later bytes from the proxy find NoOperation and reach the owner
// as plain read events.
void CProxySocketLayer::FailHandshake(int report, int error, const QByteArray& text) {
    NotifyOwner(kLayerSpecific, report, error, text.isEmpty() ? nullptr : text.constData());
    PostEvent(OperationEvent(), error ? error : WSAECONNABORTED, true);
    Reset();
    FreeBuffers();
}

void CProxySocketLayer::OnReceive(int error) {
    if (m_nOperation == NoOperation) {
        PostEvent(FD_READ, error, true);
        return;
    }
    // A read error is passed to the owner, and the step handler below still runs.
    if (error)
        PostEvent(FD_READ, error, true);
    if (m_nStep == 0)
        return;
    switch (m_nProxyType) {
    case ProxyType::Socks4:
    case ProxyType::Socks4A:
        ReceiveSocks4();
        break;
    case ProxyType::Socks5:
        ReceiveSocks5();
        break;
    default:
        ReceiveHttp();
        break;
    }
}

// m_reply keeps what earlier calls received, and each read asks only for the missing bytes. For
// example, with size 8 and 3 bytes held, it reads at most 5. WSAEWOULDBLOCK returns false without
// failing, so a reply split across packets is assembled over several OnReceive calls.
bool CProxySocketLayer::CollectReply(int size) {
    // Exactly the reply, never the target's bytes behind it.
    while (m_reply.size() < size) {
        const int have = static_cast<int>(m_reply.size());
        m_reply.resize(size);
        const int received = CSocketLayer::Receive(m_reply.data() + have, size - have);
        m_reply.resize(have + std::max(received, 0));
        if (received == SOCKET_ERROR) {
            const int error = LastError();
            if (error != WSAEWOULDBLOCK)
                FailHandshake(HandshakeFailed, error);
            return false;
        }
        if (received == 0) {
            FailHandshake(HandshakeFailed, WSAECONNABORTED, "Connection closed by the proxy");
            return false;
        }
    }
    return true;
}

// The five head bytes come first: the fourth gives the address type and, for a name, the fifth
// gives its length. For example, a 9-byte name needs 7 + 9 = 16 bytes in all.
bool CProxySocketLayer::CollectSocks5Reply() {
    if (!CollectReply(kSocks5ReplyHead))
        return false;
    switch (static_cast<quint8>(m_reply[3])) {
    case Ipv4Address:
        return CollectReply(kSocks5Ipv4ReplySize);
    case DomainName:
        return CollectReply(kSocks5NameReplyOverhead + static_cast<quint8>(m_reply[4]));
    case Ipv6Address:
        return CollectReply(kSocks5Ipv6ReplySize);
    default:
        // A failure reply may carry no usable address: its code still tells.
        return true;
    }
}

// Command 2 is sent for a listen and 1 for a connect, followed by the stored port. A known address
// is sent followed by a zero byte. Without one, the fixed five bytes are followed by the
// zero-terminated name.
QByteArray CProxySocketLayer::Socks4Request() const {
    QByteArray request;
    request += char(4);
    request += char(m_nOperation == ListenOperation ? 2 : 1);
    request.append(reinterpret_cast<const char*>(&m_nTargetPort), 2);
    if (m_nTargetAddress) {
        request.append(reinterpret_cast<const char*>(&m_nTargetAddress), 4);
        request += char(0);
    } else {
        request.append("\x00\x00\x00\x01\x00", 5);
        request += m_targetName;
        request += char(0);
    }
    return request;
}

// The first byte must be 0 and the code must be 90. For a listen, the first good reply (step 1)
// gives where the proxy listens. The owner receives that as six bytes, address then port in
// network order. Step 2 then waits for a second reply, which finishes the handshake.
void CProxySocketLayer::ReceiveSocks4() {
    if (!CollectReply(kSocks4ReplySize))
        return;
    const auto version = static_cast<quint8>(m_reply[0]);
    const auto code = static_cast<quint8>(m_reply[1]);
    if (version != 0) {
        FailHandshake(HandshakeFailed, 0,
                      FailureText(nullptr, "Unknown protocol version: ", version));
        return;
    }
    if (code != 90) {
        FailHandshake(HandshakeFailed, 0,
                      FailureText(Socks4Failure(code), "Unknown command: ", code));
        return;
    }
    if (m_nOperation == ListenOperation && m_nStep == 1) {
        quint32 address = 0;
        memcpy(&address, m_reply.constData() + 4, 4);
        // A zero address in the reply is replaced by the proxy's own address, taken from the layer
        // below.
        if (address == 0) {
            sockaddr_in proxy = {};
            socklen_t length = sizeof proxy;
            if (!CSocketLayer::GetPeerName(reinterpret_cast<sockaddr*>(&proxy), &length)) {
                FailHandshake(HandshakeFailed);
                return;
            }
            address = proxy.sin_addr.s_addr;
        }
        char where[6];
        memcpy(where, &address, 4);
        memcpy(where + 4, m_reply.constData() + 2, 2);
        // m_reply is cleared so the next reply is collected from its first byte.
        m_nStep = 2;
        m_reply.clear();
        NotifyOwner(kLayerSpecific, Listening, 0, where);
        return;
    }
    FinishHandshake();
}

// A name is written after its one-byte length. CheckRequest has already refused names over 255
// bytes, so the length cannot wrap.
QByteArray CProxySocketLayer::Socks5Request() const {
    QByteArray request("\x05", 1);
    request += char(m_nOperation == ListenOperation ? 2 : 1);
    request += char(0);
    if (m_nTargetAddress) {
        request += char(1);
        request.append(reinterpret_cast<const char*>(&m_nTargetAddress), 4);
    } else {
        request += char(3);
        request += char(m_targetName.size());
        request += m_targetName;
    }
    request.append(reinterpret_cast<const char*>(&m_nTargetPort), 2);
    return request;
}

// Steps 1 and 2 read a two-byte answer. After the greeting, the first byte must be 5; method 0
// leads straight to the request, and method 2 sends the login if one is set. After the login, only
// the second byte is checked, and anything but 0 is LoginRejected. Step 3 and later read a full
// reply.
void CProxySocketLayer::ReceiveSocks5() {
    if (m_nStep == 1 || m_nStep == 2) {
        if (!CollectReply(kSocks5MethodReplySize))
            return;
        const auto first = static_cast<quint8>(m_reply[0]);
        const auto second = static_cast<quint8>(m_reply[1]);
        if (m_nStep == 1 && first != 5) {
            FailHandshake(HandshakeFailed);
            return;
        }
        if (m_nStep == 2 && second != 0) {
            FailHandshake(LoginRejected);
            return;
        }
        if (m_nStep == 1 && second != 0) {
            if (second == 2 && !m_bUseLogin)
                FailHandshake(LoginRequired);
            else if (second != 2)
                FailHandshake(UnknownAuthenticationMethod);
            else {
                const QByteArray user = m_strUser.toUtf8();
                const QByteArray password = m_strPassword.toUtf8();
                // For example, user "ab" with password "xyz" gives 01 02 "ab" 03 "xyz", which is 8
                // bytes.
                QByteArray login("\x01", 1);
                login += char(user.size());
                login += user;
                login += char(password.size());
                login += password;
                FreeBuffers();
                if (SendStep(login))
                    m_nStep = 2;
            }
            return;
        }
        FreeBuffers();
        if (SendStep(Socks5Request()))
            m_nStep = 3;
        return;
    }
    if (!CollectSocks5Reply())
        return;
    const auto version = static_cast<quint8>(m_reply[0]);
    const auto code = static_cast<quint8>(m_reply[1]);
    // The code is checked before the address type, because CollectSocks5Reply accepts any type for
    // a failure reply.
    if (version != 5 || code != 0) {
        FailHandshake(HandshakeFailed, 0,
                      FailureText(Socks5Failure(code), "Unknown reply: ", code));
        return;
    }
    const auto addressType = static_cast<quint8>(m_reply[3]);
    if (addressType != Ipv4Address && addressType != DomainName && addressType != Ipv6Address) {
        FailHandshake(HandshakeFailed, 0, "Unexpected ATYP received");
        return;
    }
    // For a listen, the reply to the request gives the listening address, and only IPv4 fits the
    // six-byte form. Step 4 waits for the next reply, which finishes the handshake.
    if (m_nOperation == ListenOperation && m_nStep == 3) {
        if (addressType != Ipv4Address) {
            FailHandshake(HandshakeFailed, 0, "Unexpected ATYP received");
            return;
        }
        char where[6];
        memcpy(where, m_reply.constData() + 4, 6);
        m_nStep = 4;
        m_reply.clear();
        NotifyOwner(kLayerSpecific, Listening, 0, where);
        return;
    }
    FinishHandshake();
}

QByteArray CProxySocketLayer::HttpRequest() const {
    QByteArray target = m_targetName;
    if (target.isEmpty()) {
        const auto* bytes = reinterpret_cast<const quint8*>(&m_nTargetAddress);
        target = QByteArray::number(bytes[0]) + '.' + QByteArray::number(bytes[1]) + '.' +
                 QByteArray::number(bytes[2]) + '.' + QByteArray::number(bytes[3]);
    }
    const QByteArray where = target + ':' + QByteArray::number(ntohs(m_nTargetPort));
    QByteArray request = "CONNECT " + where;
    request += m_nProxyType == ProxyType::Http10 ? " HTTP/1.0\r\n"
                                                 : " HTTP/1.1\r\nHost: " + where + "\r\n";
    if (m_bUseLogin) {
        const QByteArray credentials = m_strUser.toUtf8() + ':' + m_strPassword.toUtf8();
        const QByteArray code = credentials.toBase64();
        // The message buffers of the protocol: what does not fit fails the handshake.
        if (credentials.size() >= kCredentialsBufferSize || code.size() >= kBase64BufferSize)
            return {};
        request +=
            "Authorization: Basic " + code + "\r\nProxy-Authorization: Basic " + code + "\r\n";
    }
    request += "\r\n";
    return request.size() < kRequestBufferSize ? request : QByteArray();
}

// Reads everything available into m_response; WSAEWOULDBLOCK leaves the rest for the next
// OnReceive. Only the status code decides the result: 200 finishes, 407 reports
// AuthenticationRequired, and anything else fails with the first line as its text.
void CProxySocketLayer::ReceiveHttp() {
    for (;;) {
        char buffer[kMaxHttpHeader];
        const int received = CSocketLayer::Receive(buffer, sizeof buffer);
        if (received == SOCKET_ERROR) {
            const int error = LastError();
            if (error != WSAEWOULDBLOCK)
                FailHandshake(HandshakeFailed, error);
            return;
        }
        if (received == 0) {
            FailHandshake(HandshakeFailed, WSAECONNABORTED, "Connection closed by the proxy");
            return;
        }
        m_response.append(buffer, received);
        const qsizetype blankLine = m_response.indexOf("\r\n\r\n");
        // For example, "HTTP/1.1 200 OK" followed by CR LF CR LF and "abc" has the blank line at
        // 15. The header is then 19 bytes, and "abc" is held for the owner.
        const qsizetype headerSize = blankLine < 0 ? m_response.size() : blankLine + 4;
        if (headerSize > kMaxHttpHeader) {
            FailHandshake(HandshakeFailed, WSAECONNABORTED,
                          "Invalid HTTP response - Header size exceeds limit");
            return;
        }
        if (blankLine < 0)
            continue;
        if (!m_response.startsWith("HTTP")) {
            FailHandshake(HandshakeFailed, WSAECONNABORTED, "Invalid HTTP response");
            return;
        }
        // "HTTP/%*u.%*u %u"
        int status = 0;
        // A first line that sscanf cannot parse leaves status at 0, which takes the failure
        // branch.
        std::sscanf(m_response.constData(), "HTTP/%*u.%*u %d", &status);
        if (status == 200) {
            // The target may have spoken already: its bytes are the owner's.
            m_held = m_response.mid(headerSize);
            FinishHandshake();
        } else if (status == 407) {
            FailHandshake(AuthenticationRequired, WSAECONNABORTED);
        } else {
            const QByteArray firstLine = m_response.left(m_response.indexOf("\r\n"));
            FailHandshake(HandshakeFailed, WSAECONNABORTED, firstLine);
        }
        return;
    }
}
