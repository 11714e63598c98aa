/*
 * Models the process's window station with two constant records whose addresses serve as the
 * handles. GetProcessWindowStation picks one by the harness's setting or, failing that, by the
 * session number; GetUserObjectInformationW turns the handle back into its record and copies the
 * flags or the name out. Nothing is allocated, so a handle stays good for the whole run.
 */
#include "platform/desktop/WindowStations.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/machine/DesktopControl.h"
#include "platform/machine/FaultInjection.h"
#include "platform/security/Sessions.h"

#include <cstring>
#include <string_view>

namespace win {
namespace {

struct Station {
    std::u16string_view name;
    DWORD flags;
};

// Fixed records: their addresses are the station handles.
constinit const Station kInteractive{u"WinSta0", WSF_VISIBLE};
constinit const Station kService{u"Service-0x0-3e7$", 0};

// Compares addresses without dereferencing the handle, so an arbitrary value simply gives null.
const Station* stationOf(HANDLE handle) noexcept {
    if (handle == reinterpret_cast<HANDLE>(const_cast<Station*>(&kInteractive))) {
        return &kInteractive;
    }
    if (handle == reinterpret_cast<HANDLE>(const_cast<Station*>(&kService))) {
        return &kService;
    }
    return nullptr;
}

HWINSTA handleOf(const Station& station) noexcept {
    return reinterpret_cast<HWINSTA>(const_cast<Station*>(&station));
}

// The size is stored before the buffer is checked, so a caller can pass a null buffer, read needed
// and call again with enough room.
BOOL copyOut(const void* bytes, DWORD size, void* buffer, DWORD length, DWORD* needed) noexcept {
    if (needed != nullptr) {
        *needed = size;
    }
    if (buffer == nullptr || length < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, bytes, size);
    return TRUE;
}

} // namespace

HWINSTA GetProcessWindowStation() noexcept {
    switch (machine::processWindowStation()) {
    case machine::WindowStationScript::Visible:
        return handleOf(kInteractive);
    case machine::WindowStationScript::Invisible:
        return handleOf(kService);
    case machine::WindowStationScript::None:
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    // A session that cannot be found counts like session 0: the visible station needs both a
    // successful lookup and a number other than 0.
    default: {
        DWORD session = 1;
        const BOOL known = ProcessIdToSessionId(GetCurrentProcessId(), &session);
        return known && session != 0 ? handleOf(kInteractive) : handleOf(kService);
    }
    }
}

BOOL GetUserObjectInformationW(HANDLE object, int index, void* buffer, DWORD length,
                               DWORD* needed) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetUserObjectInformationW)) {
        return FALSE;
    }
    const Station* station = stationOf(object);
    if (station == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (index == UOI_FLAGS) {
        const USEROBJECTFLAGS flags{FALSE, FALSE, station->flags};
        return copyOut(&flags, sizeof flags, buffer, length, needed);
    }
    if (index == UOI_NAME) {
        std::u16string name(station->name);
        // The size is in bytes and includes the terminator: "WinSta0" has 7 units, so it needs 16
        // bytes.
        return copyOut(name.c_str(), static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)), buffer,
                       length, needed);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

} // namespace win
