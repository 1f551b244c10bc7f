/*
 * Runs a proxy program found in the system folders as a child process for one test, listening on
 * the loopback port chosen when the object is built, and keeps the reason when it cannot. A test
 * builds a configuration text with DanteConfig or TinyproxyConfig, writes it into the server's
 * temporary folder with WriteFile, then calls Start with arguments naming that file. Start returns
 * true only after a TCP connect to the port succeeds. The destructor stops a process that is still
 * running, with terminate first and kill as a fallback.
 */
#include "ProxyServer.h"

#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

QString ProxyServer::DanteConfig(quint16 port, const char* method) {
    return QStringLiteral("logoutput: stderr\n"
                          "internal: 127.0.0.1 port = %1\n"
                          "external: 127.0.0.1\n"
                          "clientmethod: none\n"
                          "socksmethod: %2\n"
                          "user.privileged: root\n"
                          "user.unprivileged: nobody\n"
                          "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                          "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 protocol: tcp }\n")
        .arg(port)
        .arg(QString::fromLatin1(method));
}

QString ProxyServer::TinyproxyConfig(quint16 port, bool login) {
    QString config = QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
                                    "MaxClients 10\nLogLevel Error\n")
                         .arg(port);
    // The User and Group lines are added only when running as root, so an unprivileged test run
    // gets a configuration it is allowed to use.
    if (::geteuid() == 0)
        config += "User nobody\nGroup nogroup\n";
    if (login)
        config += "BasicAuth melodex secret\n";
    return config;
}

// The path is returned even when the file could not be opened or written, so such a failure only
// shows up when the program fails to read its configuration.
QString ProxyServer::WriteFile(const QString& name, const QString& text) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

bool ProxyServer::Start(const QString& program, const QStringList& arguments) {
    // Only these four folders are searched, not PATH; an empty result means the package is
    // missing, and the test can skip on Problem().
    const QString found =
        QStandardPaths::findExecutable(program, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    if (found.isEmpty()) {
        m_problem = program + " is not installed";
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // The child's stderr goes straight to the test's own stderr, so the proxy's error log is
    // visible in the test output.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(found, arguments);
    if (!m_process->waitForStarted(5000)) {
        m_problem = program + " did not start";
        return false;
    }
    // Ready once it accepts connections.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up =
            ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (up)
            return true;
        if (m_process->state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    m_problem = program + " did not come up on port " + QString::number(m_port);
    return false;
}

// Gives the process 3 s to exit after terminate, then kills it and waits up to 3 s more, so the
// child does not outlive the test.
ProxyServer::~ProxyServer() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(3000);
    }
}
