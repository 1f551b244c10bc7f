#pragma once

// Error and event codes of the socket interface the download engine was
// written against, kept as the numbers its records and reports use.
namespace Winsock {

enum Error : int {
    NoError = 0,
    WSAEINTR = 10004,
    WSAEINVAL = 10022,
    WSAEWOULDBLOCK = 10035,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEADDRINUSE = 10048,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
};

enum Event : int {
    FD_READ = 0x01,
    FD_WRITE = 0x02,
    FD_OOB = 0x04,
    FD_ACCEPT = 0x08,
    FD_CONNECT = 0x10,
    FD_CLOSE = 0x20,
    FD_ALL_EVENTS = 0x3F,
    FD_FORCEREAD = 0x8000,
};

constexpr int SOCKET_ERROR = -1;

// The code for a system errno.
int FromErrno(int error);

// The last error of this thread, as the socket operations leave it.
int LastError();
void SetLastError(int error);

} // namespace Winsock
