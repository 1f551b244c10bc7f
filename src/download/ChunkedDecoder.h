#pragma once

#include <QByteArray>

// Decodes an HTTP/1.1 chunked body as it arrives, in blocks cut anywhere.
class ChunkedDecoder {
public:
    enum class Result { More, Done, Malformed };

    // Appends the data bytes found in the block to out.
    Result Feed(const char* data, qsizetype size, QByteArray& out);
    bool IsDone() const { return m_state == State::Done; }

private:
    enum class State { Size, Data, DataEnd, Trailer, Done, Malformed };
    // A size or trailer line is never longer than this.
    static constexpr qsizetype kMaxLine = 4096;

    Result LineEnded();

    State m_state = State::Size;
    QByteArray m_line;
    qint64 m_left = 0;
};
