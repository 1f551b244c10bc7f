#pragma once

#include "CSocketLayer.h"
#include "ProxyType.h"

#include <QByteArray>
#include <QString>

// Makes a socket reach its target through a proxy: SOCKS4, SOCKS4A, SOCKS5
// (with or without a login) or an HTTP proxy's CONNECT (HTTP/1.0 or 1.1,
// with or without Basic authentication). The owner connects to its target
// as usual; this layer connects to the proxy, runs the handshake, then
// reports the connect and lets the data through unchanged. Failures reach
// the owner as a connect event with an error; the detail goes to
// OnLayerNotify.
class CProxySocketLayer : public CSocketLayer {
public:
    enum Operation { NoOperation = 0, ConnectOperation = 1, ListenOperation = 2 };
    // OnLayerNotify type 1 codes.
    enum Report {
        ProxyConnectFailed = 1,
        HandshakeFailed = 2,
        AuthenticationRequired = 3,
        UnknownAuthenticationMethod = 4,
        LoginRejected = 5,
        LoginRequired = 6,
        CannotResolveTarget = 7,
        Listening = 8,
    };
    static constexpr int kLayerSpecific = 1;
    static constexpr int kMaxHttpHeader = 4096;
    // The longest name or login a SOCKS message can carry (one length byte).
    static constexpr int kMaxNameLength = 255;

    void SetProxy(ProxyType type);
    void SetProxy(ProxyType type, const QString& host, unsigned port);
    void SetProxy(ProxyType type, const QString& host, unsigned port, const QString& user,
                  const QString& password);

    int Step() const { return m_nStep; }

    bool Connect(const QString& host, unsigned port) override;
    bool Connect(const sockaddr* address, socklen_t length) override;
    // Asks a SOCKS proxy to accept one connection from peerAddress (network order).
    bool Listen(int peerAddress) override;
    bool Accept(CAsyncSocketEx& socket, sockaddr* address, socklen_t* length) override;
    int Receive(void* buffer, int size, int flags = 0) override;
    int Send(const void* data, int length, int flags = 0) override;
    bool GetPeerName(QString& address, unsigned& port) override;
    bool GetPeerName(sockaddr* address, socklen_t* length) override;
    void Close() override;

    void OnAccept(int error) override;
    void OnClose(int error) override;
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;

    bool IsOpen() const override;
    bool HoldsData() const override;

private:
    // Refuses what the proxy's messages cannot carry, with a report saying why.
    bool CheckRequest(const QByteArray& target);
    void OnTargetLookedUp(int error, in_addr_t address);
    bool ConnectToProxy();
    void Reset();
    void FreeBuffers();
    // Sends one handshake message; false (and the handshake failed) when it did not go whole.
    bool SendStep(const QByteArray& message);
    void FinishHandshake();
    void FailHandshake(int report, int error = 0, const QByteArray& text = {});
    // The event that tells the owner how the operation ended.
    int OperationEvent() const;
    // Collects exactly `size` reply bytes; false until they are all there.
    bool CollectReply(int size);
    // Collects a SOCKS5 reply, whose length its address type gives.
    bool CollectSocks5Reply();

    void ReceiveSocks4();
    void ReceiveSocks5();
    void ReceiveHttp();
    QByteArray Socks4Request() const;
    QByteArray Socks5Request() const;
    QByteArray HttpRequest() const;

    QByteArray m_reply;    // the SOCKS reply being collected
    QByteArray m_response; // the HTTP proxy's response being collected
    QByteArray m_held;     // the target's first bytes, read with the proxy's answer
    int m_nStep = 0;
    int m_nOperation = NoOperation;
    quint16 m_nTargetPort = 0;    // network order
    quint32 m_nTargetAddress = 0; // network order; 0 when only a name is known
    ProxyType m_nProxyType = ProxyType::None;
    QString m_strProxyHost;
    unsigned m_nProxyPort = 0;
    QString m_strUser;
    QString m_strPassword;
    bool m_bUseLogin = false;
    QByteArray m_targetName;
};
