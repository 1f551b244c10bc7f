#pragma once

#include "FixtureHttpServer.h"
#include "TestSigner.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <mutex>

// A program directory with its Update.ini, and a server on loopback that
// serves files with their detached signatures; a file may be served with the
// signature of other bytes, as a tampered copy would be.
class UpdateFixture {
public:
    UpdateFixture()
        : m_server([this](const FixtureHttpServer::Request& request) { return Serve(request); }) {
        m_server.Start();
    }

    QString ProgramDirectory() const { return m_dir.path() + '/'; }
    QString Path(const QString& relative) const { return ProgramDirectory() + relative; }
    QString Url(const QString& path) const {
        return QString::fromLatin1(m_server.BaseUrl()) + path;
    }

    void Put(const QByteArray& path, const QByteArray& body) { PutSigned(path, body, body); }
    void PutSigned(const QByteArray& path, const QByteArray& body, const QByteArray& signedBytes) {
        std::lock_guard lock(m_lock);
        m_bodies[path] = body;
        m_signatures[path + ".sig"] = TestSigner::Sign(signedBytes);
    }
    // A file of the list headed listHeader that goes to target, signed as
    // the updater checks it; signedFor names the entry the signature was made
    // for when that differs, as a file taken from another list would have it.
    void PutFile(const QByteArray& path, const QByteArray& body, const QByteArray& listHeader,
                 const QByteArray& target, const QByteArray& signedFor = {}) {
        const QByteArray entry = Url(QString::fromLatin1(path)).toUtf8() + '\n' + target + '\n';
        PutSigned(path, body, listHeader + '\n' + (signedFor.isEmpty() ? entry : signedFor) + body);
    }
    void Unsign(const QByteArray& path) {
        std::lock_guard lock(m_lock);
        m_signatures.remove(path + ".sig");
    }

    void WriteConfig(const QString& version, const QString& listUrl,
                     const QString& program = QStringLiteral("melodex"),
                     const QByteArray& key = TestSigner::PublicKeyBase64()) const {
        Write("Update.ini",
              "[UpDate]\r\nVersion=" + version.toUtf8() + "\r\nUrlFile=" + listUrl.toUtf8() +
                  "\r\nUpDateFile=" + program.toUtf8() + "\r\nPublicKey=" + key + "\r\n");
    }

    void Write(const QString& relative, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(Path(relative)).absolutePath());
        QFile file(Path(relative));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    // The headers of the last request for path, names in lower case.
    QMap<QByteArray, QByteArray> RequestHeaders(const QByteArray& path) {
        std::lock_guard lock(m_lock);
        return m_requestHeaders.value(path);
    }

    QByteArray Read(const QString& relative) const {
        QFile file(Path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    FixtureHttpServer::Response Serve(const FixtureHttpServer::Request& request) {
        std::lock_guard lock(m_lock);
        m_requestHeaders[request.path] = request.headers;
        FixtureHttpServer::Response response;
        if (m_bodies.contains(request.path))
            response.body = m_bodies.value(request.path);
        else if (m_signatures.contains(request.path))
            response.body = m_signatures.value(request.path);
        else
            response.status = 404;
        return response;
    }

    QTemporaryDir m_dir;
    std::mutex m_lock;
    QHash<QByteArray, QByteArray> m_bodies;
    QHash<QByteArray, QByteArray> m_signatures;
    QHash<QByteArray, QMap<QByteArray, QByteArray>> m_requestHeaders;
    FixtureHttpServer m_server;
};
