/*
 * Decodes a chunked transfer body as it arrives. Feed walks each block and copies payload runs
 * straight to the output while in the Data state. Every other byte is gathered into a line, and at
 * each newline LineEnded parses it as a chunk size, a chunk's closing line or a trailer. The
 * state, the partial line and the bytes left in the current chunk persist between calls, so a
 * block may end anywhere, even between '\r' and '\n'.
 */
#include "ChunkedDecoder.h"

ChunkedDecoder::Result ChunkedDecoder::Feed(const char* data, qsizetype size, QByteArray& out) {
    qsizetype i = 0;
    while (i < size && m_state != State::Done && m_state != State::Malformed) {
        if (m_state == State::Data) {
            // Copies the smaller of what the chunk still owes and what the block still holds: with
            // m_left 26 and 10 bytes left, 10 are taken, m_left becomes 16 and the state stays
            // Data for the next block.
            const qsizetype take = std::min<qint64>(m_left, size - i);
            out.append(data + i, take);
            i += take;
            m_left -= take;
            if (m_left == 0)
                m_state = State::DataEnd;
            continue;
        }
        const char c = data[i++];
        if (c != '\n') {
            m_line.append(c);
            // Caps the pending line so input that never sends a newline cannot grow the buffer
            // without bound.
            if (m_line.size() > kMaxLine)
                m_state = State::Malformed;
            continue;
        }
        if (LineEnded() == Result::Malformed)
            m_state = State::Malformed;
    }
    // Bytes after the final empty trailer line are left unread, since the loop stops at Done.
    return m_state == State::Done        ? Result::Done
           : m_state == State::Malformed ? Result::Malformed
                                         : Result::More;
}

ChunkedDecoder::Result ChunkedDecoder::LineEnded() {
    // A bare '\n' is accepted as a line end as well as "\r\n".
    const QByteArray line = m_line.endsWith('\r') ? m_line.chopped(1) : m_line;
    m_line.clear();
    switch (m_state) {
    case State::Size: {
        // Extensions after ';' are allowed and ignored.
        const qsizetype extension = line.indexOf(';');
        const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
        bool ok = false;
        // Hex digits: "1A" gives 26 data bytes, and "0" moves to the trailer, which ends the body.
        m_left = digits.toLongLong(&ok, 16);
        if (!ok || m_left < 0 || digits.isEmpty())
            return Result::Malformed;
        m_state = m_left == 0 ? State::Trailer : State::Data;
        return Result::More;
    }
    case State::DataEnd:
        if (!line.isEmpty())
            return Result::Malformed;
        m_state = State::Size;
        return Result::More;
    // Trailer lines are read and discarded until the empty line.
    case State::Trailer:
        if (line.isEmpty())
            m_state = State::Done;
        return Result::More;
    default:
        return Result::Malformed;
    }
}
