#pragma once

#include <QByteArray>

#include <optional>

// The head of an HTTP/1.1 response: collected from the first bytes of a
// connection (which may already carry part of the body), then read for the
// status and the headers a download depends on.
class HttpResponseHead {
public:
    enum class Progress { NeedMore, Complete, TooLong };

    // Heads longer than this are refused; real servers send a few hundred bytes.
    static constexpr qsizetype kMaxBytes = 16 * 1024;

    // Adds received bytes. Once Complete, the bytes after the blank line are
    // in Surplus() and belong to the body.
    Progress Feed(const char* data, qsizetype size);

    const QByteArray& Text() const { return m_text; }
    const QByteArray& Surplus() const { return m_surplus; }

    // The first digit of the status code; 0 for a head too short to have one.
    int StatusClass() const;
    int StatusCode() const;
    // The value of a header (names compared without regard to case).
    std::optional<QByteArray> Value(const QByteArray& name) const;
    // Content-Length as a byte count; nothing when missing or not a number.
    std::optional<qint64> ContentLength() const;
    bool IsChunked() const;

private:
    QByteArray m_text;
    QByteArray m_surplus;
    bool m_complete = false;
};
