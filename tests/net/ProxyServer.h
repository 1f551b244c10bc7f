#pragma once

#include "LoopbackPort.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real proxy server from the system's packages, run by a test on a port of
// its own on 127.0.0.1, from a configuration file of its own.
class ProxyServer {
public:
    // Starts the program; false (with the reason in Problem()) when it is not
    // installed or does not come up.
    bool Start(const QString& program, const QStringList& arguments);
    // A configuration file in the server's own folder.
    QString WriteFile(const QString& name, const QString& text);
    quint16 Port() const { return m_port; }
    QString Problem() const { return m_problem; }

    // Configurations for the proxies the tests run, on 127.0.0.1 at port.
    // dante with a socks method ("none" or "username"); tinyproxy with or
    // without a Basic login (melodex, secret).
    static QString DanteConfig(quint16 port, const char* method);
    static QString TinyproxyConfig(quint16 port, bool login);
    ~ProxyServer();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = UnusedLoopbackPort();
    QString m_problem;
};
