// Winsock's start and end (WSAStartup, WSACleanup) and the text of a socket
// address (WSAAddressToStringW). Winsock keeps a start count per process; the
// stand-in's socket functions work without it, but the count is kept as
// Windows keeps it so that callers' pairing mistakes show.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/network/NameResolution.h"

namespace win {

inline constexpr int SOCKET_ERROR = -1;
inline constexpr DWORD WSAVERNOTSUPPORTED = 10092;
inline constexpr DWORD WSANOTINITIALISED = 10093;

constexpr WORD MAKEWORD(BYTE low, BYTE high) noexcept {
    return static_cast<WORD>(low | (high << 8));
}

inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};

struct WSAPROTOCOL_INFOW; // never needed: the address's family decides

// Versions 1.0 to 2.2 are served (a higher request gets 2.2, a lower one
// WSAVERNOTSUPPORTED); WSAEFAULT for null data. Returns the error code.
KELVO_API int WSAStartup(WORD versionRequested, WSADATA* data) noexcept;
// 0, or SOCKET_ERROR with WSANOTINITIALISED when there was no start left.
KELVO_API int WSACleanup() noexcept;
KELVO_API int WSAGetLastError() noexcept;

// The numeric text of an AF_INET or AF_INET6 address: "a.b.c.d" or an IPv6
// text with its zeros shortened ("fe80::1"), "%scope" when it has a scope id,
// and the port when it is not 0 ("a.b.c.d:80", "[::1]:80"). *length: in, the
// buffer's characters; out, the characters written or needed with the NUL.
// SOCKET_ERROR with WSAEFAULT when the buffer is null or too small (or the
// address length too short for its family), WSAEINVAL for another family or a
// null address or length.
KELVO_API int WSAAddressToStringW(SOCKADDR* address, DWORD addressLength,
                                  WSAPROTOCOL_INFOW* protocolInfo, LPWSTR text,
                                  DWORD* length) noexcept;

} // namespace win
