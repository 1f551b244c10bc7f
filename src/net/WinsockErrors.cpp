/*
 * Maps errno values to the Winsock codes and keeps the last error for each thread, so a socket
 * thread reads only its own failures.
 */
#include "WinsockErrors.h"

#include <cerrno>

namespace Winsock {

namespace {
// Thread-local, so a failure on one thread never overwrites another thread's error.
thread_local int t_lastError = 0;
}

// Any errno not listed becomes WSAEINVAL. EINPROGRESS, which a non-blocking connect reports,
// counts as would-block.
int FromErrno(int error) {
    switch (error) {
    case 0:
        return NoError;
    case EINTR:
        return WSAEINTR;
    case EAGAIN:
    case EINPROGRESS:
        return WSAEWOULDBLOCK;
    case EALREADY:
        return WSAEALREADY;
    case EBADF:
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE:
        return WSAECONNRESET;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    default:
        return WSAEINVAL;
    }
}

int LastError() {
    return t_lastError;
}

void SetLastError(int error) {
    t_lastError = error;
}

} // namespace Winsock
