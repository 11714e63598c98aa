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
inline constexpr std::u16string_view kProductOptionsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
inline constexpr std::u16string_view kEnvironmentKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// The emulated Windows facts that Windows derives rather than stores (the
// compatibility the host process declares, the suite mask) and the machine's
// product identity when its DMI data cannot be read.
inline constexpr std::u16string_view kEmulatedWindowsKey = u"SOFTWARE\\Corvane\\EmulatedWindows";
// Under the user's hive.
inline constexpr std::u16string_view kInternationalKey = u"Control Panel\\International";
inline constexpr std::u16string_view kHighContrastKey =
    u"Control Panel\\Accessibility\\HighContrast";
inline constexpr std::u16string_view kThemeManagerKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager";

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
// Writes a REG_DWORD fact, making its key when missing; 0 or the Windows error.
DWORD writeFactDword(FactHive hive, std::u16string_view key, std::u16string_view name,
                     DWORD value) noexcept;
// Removes a fact; a missing key or value is no error.
DWORD deleteFact(FactHive hive, std::u16string_view key, std::u16string_view name) noexcept;

} // namespace win::registry
