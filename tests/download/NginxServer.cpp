#include "NginxServer.h"

#include <QDir>
#include <QFile>

bool NginxServer::Start() {
    const QString prefix = m_root.filePath("nginx");
    QDir().mkpath(prefix + "/www");
    const QString config =
        QStringLiteral(
            "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            "pid %1/nginx.pid;\nerror_log stderr error;\n"
            "events { worker_connections 64; }\n"
            "http {\n access_log off;\n"
            " client_body_temp_path %1/body; proxy_temp_path %1/proxy;\n"
            " fastcgi_temp_path %1/fastcgi; uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
            " server { listen 127.0.0.1:%2; root %1/www; }\n}\n")
            .arg(prefix)
            .arg(m_server.Port());
    // The config text goes through m_server.WriteFile and the path it returns is passed to -c; -p
    // sets the prefix the config's paths are built on.
    return m_server.Start(
        "nginx", {"-p", prefix, "-e", "stderr", "-c", m_server.WriteFile("nginx.conf", config)});
}

QString NginxServer::AddFile(const QString& name, const QByteArray& data) {
    QFile file(m_root.filePath("nginx/www/" + name));
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(Port()).arg(name);
}
