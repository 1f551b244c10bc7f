#pragma once

#include "ProxyServer.h"

#include <QByteArray>
#include <QTemporaryDir>

// nginx from the system's packages, serving a folder of the test's own on
// 127.0.0.1, as a real file server with ranges.
class NginxServer {
public:
    // Starts nginx; false with the reason in Problem().
    bool Start();
    // A file to serve; returns its address.
    QString AddFile(const QString& name, const QByteArray& data);
    quint16 Port() const { return m_server.Port(); }
    QString Problem() const { return m_server.Problem(); }

private:
    QTemporaryDir m_root;
    ProxyServer m_server;
};
