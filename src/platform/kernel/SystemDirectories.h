// The Windows folder and the system folder of the emulated machine:
// C:\Windows and C:\Windows\System32 on its system drive.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// The buffer protocol of Windows: the length without NUL when the text fits
// in size characters, else the size needed with the NUL (nothing written).
KELVO_API UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) noexcept;
KELVO_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) noexcept;

} // namespace win
