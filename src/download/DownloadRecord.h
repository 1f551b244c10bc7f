#pragma once

#include "DownloadJob.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One job of Download.dat: a fixed record of 4148 bytes, integers 32-bit
// little-endian, texts GB18030 and NUL-terminated. A file written by earlier
// versions of the program loads unchanged.
struct DownloadRecord {
    static constexpr qsizetype kSize = 4148;
    static constexpr int kSlots = 6;

    QString title, artist, album, size, type; // columns 1-5
    QString url;                              // column 7
    QString finalPath, tempPath;
    qint64 totalSize = 0;
    qint64 downloaded = 0;
    qint64 positions[kSlots] = {};
    qint64 ends[kSlots] = {};

    // The record of a job. A job whose sizes do not fit the unsigned 32-bit
    // fields (4 GiB and over) is kept without its progress: it starts anew.
    // Nothing when a path or the address does not fit its field.
    static std::optional<DownloadRecord> FromJob(const DownloadJob& job, const QString* texts);
    QByteArray Encode() const;
    // Nothing when the bytes are not a record this program could have written
    // (sizes that contradict each other).
    static std::optional<DownloadRecord> Decode(QByteArrayView bytes);
};
