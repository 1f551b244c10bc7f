/*
 * Collects the head of an HTTP response from received blocks until the blank line, then reads the
 * status and headers from the stored text. Feed must reach Complete before the readers see a whole
 * head. Bytes fed after that go to the surplus, which is the start of the body.
 */
#include "HttpResponseHead.h"

#include <QList>

HttpResponseHead::Progress HttpResponseHead::Feed(const char* data, qsizetype size) {
    if (m_complete) {
        m_surplus.append(data, size);
        return Progress::Complete;
    }
    // The blank line may straddle two blocks: search from a little before the new bytes.
    const qsizetype searchFrom = std::max<qsizetype>(0, m_text.size() - 3);
    m_text.append(data, size);
    const qsizetype end = m_text.indexOf("\r\n\r\n", searchFrom);
    if (end < 0)
        return m_text.size() > kMaxBytes ? Progress::TooLong : Progress::NeedMore;
    // A terminator found past the limit still counts as too long.
    if (end + 4 > kMaxBytes)
        return Progress::TooLong;
    m_surplus = m_text.mid(end + 4);
    m_text.truncate(end + 4);
    m_complete = true;
    return Progress::Complete;
}

int HttpResponseHead::StatusCode() const {
    // "HTTP/1.1 206 ...": the code stands after the first blank.
    const qsizetype blank = m_text.indexOf(' ');
    // For "HTTP/1.1 206 Partial Content" the blank is at 8, so at least 12 bytes are needed to
    // read "206", which StatusClass turns into 2.
    if (blank < 0 || m_text.size() < blank + 4)
        return 0;
    bool ok = false;
    const int code = m_text.mid(blank + 1, 3).toInt(&ok);
    return ok ? code : 0;
}

int HttpResponseHead::StatusClass() const {
    return StatusCode() / 100;
}

std::optional<QByteArray> HttpResponseHead::Value(const QByteArray& name) const {
    const QByteArray wanted = name.toLower();
    for (const QByteArray& line : m_text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The first line whose trimmed name matches wins; a line with nothing before the colon
        // never counts.
        if (colon > 0 && line.left(colon).trimmed().toLower() == wanted)
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

std::optional<qint64> HttpResponseHead::ContentLength() const {
    const std::optional<QByteArray> value = Value("Content-Length");
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qint64 length = value->toLongLong(&ok);
    // A negative length counts as missing, like one that is not a number.
    return ok && length >= 0 ? std::optional<qint64>(length) : std::nullopt;
}

bool HttpResponseHead::IsChunked() const {
    const std::optional<QByteArray> coding = Value("Transfer-Encoding");
    // Matches anywhere in the value, so "gzip, chunked" counts as chunked.
    return coding && coding->toLower().contains("chunked");
}
