/*
 * Sets up a download manager over a result list for tests, with its list file, working folder and
 * save folder all inside one temporary folder, and offers checks on that list and on file
 * contents. The constructor first replaces the socket resolver so every host name lookup fails
 * with WSAHOST_NOT_FOUND. It then creates the manager and gives it the working folder and settings
 * with the chosen job limit. Tests read job state and final path by row, and compare hex SHA-256
 * digests of Sample data with those of the saved files.
 */
#pragma once

#include "CAsyncSocketEx.h"
#include "CDownloadManager.h"
#include "ResultListModel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// A download list with its manager, saving into a folder of the test's own;
// no name other than loopback addresses is ever looked up.
struct DownloadTestKit {
    QTemporaryDir dir;
    ResultListModel list{true};
    // Declared after dir and list, so it is destroyed before both.
    std::unique_ptr<CDownloadManager> manager;

    explicit DownloadTestKit(int maxJobs = 6) {
        CAsyncSocketEx::SetResolver([](const QString&, int& error) -> std::optional<in_addr_t> {
            error = Winsock::WSAHOST_NOT_FOUND;
            return std::nullopt;
        });
        manager = std::make_unique<CDownloadManager>(list, dir.filePath("Download.dat"));
        manager->SetWorkingDirectory(dir.filePath("work/"));
        DownloadSettings settings;
        settings.nMaxJobs = maxJobs;
        settings.strSaveDir = dir.filePath("save/");
        manager->SetSettings(settings);
    }

    int State(int row) const { return list.Job(row)->nState; }
    // True once a job has reached Completed or Failed.
    bool Ended(int row) const {
        return State(row) == DownloadJob::Completed || State(row) == DownloadJob::Failed;
    }
    QString FinalPath(int row) const { return list.Text(row, ResultListModel::PathColumn); }

    static QByteArray Sha256(const QByteArray& data) {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    }
    // When the file cannot be opened, returns a text naming the path; it never equals a hex
    // digest, and it shows the path in the failure message.
    static QByteArray FileSha256(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "missing: " + path.toUtf8();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        return hash.result().toHex();
    }
    // Bytes that differ at every offset, so a byte in a wrong place shows.
    static QByteArray Sample(qsizetype size) {
        // Xorshift with shifts 13, 17 and 5 from a fixed nonzero seed, keeping the low byte of
        // each state. The same size always gives the same bytes, so expected data can be rebuilt,
        // and a nonzero state never turns zero, so the stream never stalls.
        QByteArray data(size, Qt::Uninitialized);
        quint32 state = 2463534242u;
        for (qsizetype i = 0; i < size; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            data[i] = char(state);
        }
        return data;
    }
};
