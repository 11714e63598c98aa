// The workstation service's view of the calling thread's logon: its user
// name, its logon domain and the server that logged it on. Accounts of the
// emulated machine are local, so the logon domain is the account's domain
// (the computer name for its users, "NT AUTHORITY" for the service accounts)
// and the logon server is the computer itself. Answers are one allocated
// block, freed with NetApiBufferFree.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

using NET_API_STATUS = DWORD;
inline constexpr NET_API_STATUS NERR_Success = 0;

struct WKSTA_USER_INFO_0 {
    LPWSTR wkui0_username;
};

struct WKSTA_USER_INFO_1 {
    LPWSTR wkui1_username;
    LPWSTR wkui1_logon_domain;
    LPWSTR wkui1_oth_domains;
    LPWSTR wkui1_logon_server;
};

// reserved must be null (ERROR_INVALID_PARAMETER otherwise); level 0 or 1
// (ERROR_INVALID_LEVEL otherwise); bufptr receives the block, or null on
// failure.
KELVO_API NET_API_STATUS NetWkstaUserGetInfo(LPWSTR reserved, DWORD level,
                                             unsigned char** bufptr) noexcept;
// Frees a block of the network functions; null is accepted. A pointer that is
// no such block is refused with ERROR_INVALID_PARAMETER and left alone.
KELVO_API NET_API_STATUS NetApiBufferFree(void* buffer) noexcept;

} // namespace win
