// COM apartments of the stand-in, per thread as on Windows: a thread enters a
// single-threaded (STA) or the process's multithreaded apartment (MTA) with
// CoInitializeEx, each successful call counted and balanced by one
// CoUninitialize. A thread that has not entered one but lives in a process
// where some thread holds the MTA is in the MTA implicitly. The first thread
// of the process to enter an STA holds the main STA while it stays in it.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

enum APTTYPE {
    APTTYPE_CURRENT = -1,
    APTTYPE_STA = 0,
    APTTYPE_MTA = 1,
    APTTYPE_NA = 2,
    APTTYPE_MAINSTA = 3,
};

enum APTTYPEQUALIFIER {
    APTTYPEQUALIFIER_NONE = 0,
    APTTYPEQUALIFIER_IMPLICIT_MTA = 1,
};

// S_OK when the thread enters an apartment, S_FALSE when it is in one of that
// kind already (counted as well), RPC_E_CHANGED_MODE (not counted) when it is
// in the other kind. A non-null reserved argument or unknown flags give
// E_INVALIDARG. An armed failure (FaultPoints.inc) is answered as the HRESULT.
KELVO_API HRESULT CoInitializeEx(LPVOID reserved, DWORD flags) noexcept;
// Leaves the thread's apartment when the last of its counted entries goes; a
// thread outside any apartment is left as it is.
KELVO_API void CoUninitialize() noexcept;
// The calling thread's apartment: STA, MAINSTA, MTA, or MTA with the implicit
// qualifier; CO_E_NOTINITIALIZED outside any. E_INVALIDARG for a null argument.
KELVO_API HRESULT CoGetApartmentType(APTTYPE* type, APTTYPEQUALIFIER* qualifier) noexcept;

// For the COM functions: whether the calling thread may use COM objects
// (it is in an apartment, or in the MTA implicitly).
bool threadHasApartment() noexcept;

} // namespace win
