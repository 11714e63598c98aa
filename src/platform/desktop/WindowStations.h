// Window stations of the headless desktop. A process of an interactive
// session is on "WinSta0", which is visible; a process of session 0 (a
// service) is on the invisible station "Service-0x0-3e7$". A harness can
// give the process another station, an invisible one, or none
// (platform/machine/DesktopControl.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// A station handle is one of the user-object handles that
// GetUserObjectInformationW takes.
using HWINSTA = HANDLE;

inline constexpr int UOI_FLAGS = 1;
inline constexpr int UOI_NAME = 2;
inline constexpr DWORD WSF_VISIBLE = 0x0001;

struct USEROBJECTFLAGS {
    BOOL fInherit;
    BOOL fReserved;
    DWORD dwFlags;
};

// The process's station (never to be closed); null when it has none.
KELVO_API HWINSTA GetProcessWindowStation() noexcept;
// UOI_FLAGS (a USEROBJECTFLAGS) or UOI_NAME (the name, NUL-terminated) of the
// station. A buffer that is too short (null included) gives FALSE with
// ERROR_INSUFFICIENT_BUFFER and the size needed; ERROR_INVALID_HANDLE for a
// handle that is no station, ERROR_INVALID_PARAMETER for another index.
KELVO_API BOOL GetUserObjectInformationW(HANDLE object, int index, void* buffer, DWORD length,
                                         DWORD* needed) noexcept;

} // namespace win
