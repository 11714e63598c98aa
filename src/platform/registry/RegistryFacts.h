// Where the emulated machine's facts live in its registry, and their reading
// for the stand-in's own queries (GetVersionExW, GetComputerNameW, the ANSI
// code page, the user locale). These reads go straight to the store: no
// handle, no fault hook and no code-page conversion, so that a code-page
// conversion may read the registry without coming back to itself.
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <string_view>

namespace win::registry {

inline constexpr std::u16string_view kCurrentVersionKey =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr std::u16string_view kCodePageKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";
inline constexpr std::u16string_view kComputerNameKey =
    u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
// Under the user's hive.
inline constexpr std::u16string_view kInternationalKey = u"Control Panel\\International";

enum class FactHive { LocalMachine, CurrentUser };

// False when the store cannot be read or the value is missing. A text drops
// its terminating NUL units; a DWORD needs at least 4 bytes.
bool readFactText(FactHive hive, std::u16string_view key, std::u16string_view name,
                  std::u16string& text) noexcept;
bool readFactDword(FactHive hive, std::u16string_view key, std::u16string_view name,
                   DWORD& value) noexcept;
// Writes a REG_SZ fact, making its key when missing; 0 or the Windows error.
DWORD writeFactText(FactHive hive, std::u16string_view key, std::u16string_view name,
                    std::u16string_view text) noexcept;

} // namespace win::registry
