// Winsock's sockets as far as the library opens them (socket, closesocket:
// enough to learn whether the host can open an IPv6 socket) and the host's
// name (gethostname). A SOCKET is a handle of the stand-in's handle table
// over a Linux descriptor, so a closed or made-up SOCKET finds nothing
// instead of closing a descriptor that another part of the process owns.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/network/Winsock.h"

#include <cstdint>

namespace win {

using SOCKET = std::uintptr_t;
inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};

inline constexpr DWORD WSAEACCES = 10013;
inline constexpr DWORD WSAENOTSOCK = 10038;
inline constexpr DWORD WSAEPROTOTYPE = 10041;
inline constexpr DWORD WSAEPROTONOSUPPORT = 10043;
inline constexpr DWORD WSAEMFILE = 10024;
inline constexpr DWORD WSAENOBUFS = 10055;

// A socket of family AF_INET or AF_INET6 (type and protocol numbered as on
// Windows, which Linux numbers alike); INVALID_SOCKET with the last error
// WSAEAFNOSUPPORT, WSAESOCKTNOSUPPORT, WSAEPROTONOSUPPORT, WSAEPROTOTYPE,
// WSAEACCES, WSAEMFILE or WSAENOBUFS.
KELVO_API SOCKET socket(int family, int type, int protocol) noexcept;
// 0, or SOCKET_ERROR with WSAENOTSOCK for a socket that is not open.
KELVO_API int closesocket(SOCKET socket) noexcept;

// The host's name (as Linux's gethostname gives it) with its NUL in name:
// 0, or SOCKET_ERROR with WSAEFAULT when name is null or namelen is too small
// for the name and its NUL.
KELVO_API int gethostname(char* name, int namelen) noexcept;

} // namespace win
