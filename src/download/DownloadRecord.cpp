/*
 * Converts a download job to and from one fixed-size record of the list file. FromJob gathers the
 * texts, paths and segment positions. Encode lays them at fixed offsets as zero-terminated text in
 * the CodePage encoding and as 32-bit little-endian numbers. Decode reads them back and rejects
 * records whose sizes or segment bounds do not fit together.
 */
#include "DownloadRecord.h"

#include "CodePage.h"

#include <QtEndian>

namespace {

// The five texts take 201 bytes each (0, 201, … 804), and the URL and two paths 1028 each. The 24
// bytes from PositionsAt to EndsAt give six 4-byte slots.
constexpr qsizetype kTextField = 201;
constexpr qsizetype kLongField = 1028;
enum Offset : qsizetype {
    TitleAt = 0,
    ArtistAt = 201,
    AlbumAt = 402,
    SizeAt = 603,
    TypeAt = 804,
    UrlAt = 1005,
    FinalPathAt = 2033,
    TempPathAt = 3061,
    TotalAt = 4092,
    DownloadedAt = 4096,
    PositionsAt = 4100,
    EndsAt = 4124,
};
// Numbers are stored as unsigned 32 bits, so sizes above this cannot be recorded.
constexpr qint64 kMaxField = 0xFFFFFFFFLL;

// Strictly less than the field, so one byte is left for the terminating zero.
bool Fits(const QString& text, qsizetype field) {
    return CodePage::byteLength(text) < field;
}

void PutText(QByteArray& record, qsizetype at, qsizetype field, const QString& text) {
    // Cut to field - 1 bytes, so the field's last byte stays zero from the zero-filled record and
    // GetText always finds an end.
    const QByteArray bytes = CodePage::fromUnicode(CodePage::truncateToBytes(text, field - 1));
    std::copy(bytes.begin(), bytes.end(), record.begin() + at);
}

QString GetText(QByteArrayView record, qsizetype at, qsizetype field) {
    const QByteArrayView bytes = record.sliced(at, field);
    // A field without a zero uses all its bytes.
    const qsizetype end = bytes.indexOf('\0');
    return CodePage::toUnicode(end < 0 ? bytes : bytes.first(end));
}

void PutNumber(QByteArray& record, qsizetype at, qint64 value) {
    // Keeps the low 32 bits; FromJob stores sizes only when the total is within kMaxField.
    qToLittleEndian<quint32>(static_cast<quint32>(value), record.data() + at);
}

qint64 GetNumber(QByteArrayView record, qsizetype at) {
    return qFromLittleEndian<quint32>(record.data() + at);
}

} // namespace

std::optional<DownloadRecord> DownloadRecord::FromJob(const DownloadJob& job,
                                                      const QString* texts) {
    DownloadRecord record;
    record.title = texts[0];
    record.artist = texts[1];
    record.album = texts[2];
    record.size = texts[3];
    record.type = texts[4];
    record.url = texts[5];
    record.finalPath = job.strFinalPath;
    record.tempPath = job.strTempPath;
    // A URL or path that does not fit would be cut on encoding, so such a job gets no record at
    // all.
    if (!Fits(record.url, kLongField) || !Fits(record.finalPath, kLongField) ||
        !Fits(record.tempPath, kLongField))
        return std::nullopt;
    // A job over the 32-bit limit, or one streamed without ranges, keeps the record's default
    // sizes and positions and carries only its texts and paths.
    if (job.nTotalSize > kMaxField || job.bStreamed)
        return record;
    record.totalSize = job.nTotalSize;
    record.downloaded = job.nDownloaded;
    // Segments beyond kSlots are not stored.
    for (int i = 0; i < job.nSegmentCount && i < kSlots; ++i) {
        record.positions[i] = job.segments[i].start;
        record.ends[i] = job.segments[i].end;
    }
    return record;
}

QByteArray DownloadRecord::Encode() const {
    // Zero-filled so text padding and unused slots read back as zero.
    QByteArray bytes(kSize, '\0');
    PutText(bytes, TitleAt, kTextField, title);
    PutText(bytes, ArtistAt, kTextField, artist);
    PutText(bytes, AlbumAt, kTextField, album);
    PutText(bytes, SizeAt, kTextField, size);
    PutText(bytes, TypeAt, kTextField, type);
    PutText(bytes, UrlAt, kLongField, url);
    PutText(bytes, FinalPathAt, kLongField, finalPath);
    PutText(bytes, TempPathAt, kLongField, tempPath);
    PutNumber(bytes, TotalAt, totalSize);
    PutNumber(bytes, DownloadedAt, downloaded);
    for (int i = 0; i < kSlots; ++i) {
        PutNumber(bytes, PositionsAt + 4 * i, positions[i]);
        PutNumber(bytes, EndsAt + 4 * i, ends[i]);
    }
    return bytes;
}

std::optional<DownloadRecord> DownloadRecord::Decode(QByteArrayView bytes) {
    if (bytes.size() != kSize)
        return std::nullopt;
    DownloadRecord record;
    record.title = GetText(bytes, TitleAt, kTextField);
    record.artist = GetText(bytes, ArtistAt, kTextField);
    record.album = GetText(bytes, AlbumAt, kTextField);
    record.size = GetText(bytes, SizeAt, kTextField);
    record.type = GetText(bytes, TypeAt, kTextField);
    record.url = GetText(bytes, UrlAt, kLongField);
    record.finalPath = GetText(bytes, FinalPathAt, kLongField);
    record.tempPath = GetText(bytes, TempPathAt, kLongField);
    record.totalSize = GetNumber(bytes, TotalAt);
    record.downloaded = GetNumber(bytes, DownloadedAt);
    // Each checked slot needs position ≤ end ≤ total, with ends never falling. With total 100,
    // ends 25, 50, 75, 100 and positions 10, 30, 75, 90 pass, while an end of 40 after 50 is
    // rejected.
    qint64 previousEnd = 0;
    for (int i = 0; i < kSlots; ++i) {
        record.positions[i] = GetNumber(bytes, PositionsAt + 4 * i);
        record.ends[i] = GetNumber(bytes, EndsAt + 4 * i);
        // Only the first kSegmentCount slots are checked; the rest are read as stored.
        const bool used = i < DownloadJob::kSegmentCount;
        if (used && (record.positions[i] > record.ends[i] || record.ends[i] > record.totalSize ||
                     record.ends[i] < previousEnd))
            return std::nullopt;
        if (used)
            previousEnd = record.ends[i];
    }
    // A record without a temporary file has nothing to resume from and is rejected, as is one
    // claiming more downloaded than the total.
    if (record.downloaded > record.totalSize || record.tempPath.isEmpty())
        return std::nullopt;
    return record;
}
