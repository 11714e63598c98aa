// The vocabulary of the resource functions: resource handles, the integer
// resource names (MAKEINTRESOURCEW) and the predefined resource types.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

namespace win {

struct ResourceInfoTag;
struct GlobalTag;
// A found resource: it names one entry of one module's resources and stays
// meaningful while that module is loaded.
using HRSRC = ResourceInfoTag*;
// A loaded resource: the address of its bytes (LockResource hands it back).
using HGLOBAL = GlobalTag*;
using HINSTANCE = HMODULE;

// A resource name or type below 0x10000 is a number, not a pointer to text.
inline bool IS_INTRESOURCE(LPCWSTR name) noexcept {
    return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}
inline LPCWSTR MAKEINTRESOURCEW(WORD id) noexcept {
    return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id));
}

inline constexpr WORD RT_CURSOR_ID = 1;
inline constexpr WORD RT_BITMAP_ID = 2;
inline constexpr WORD RT_ICON_ID = 3;
inline constexpr WORD RT_MENU_ID = 4;
inline constexpr WORD RT_DIALOG_ID = 5;
inline constexpr WORD RT_STRING_ID = 6;
inline constexpr WORD RT_RCDATA_ID = 10;
inline constexpr WORD RT_VERSION_ID = 16;
inline constexpr WORD RT_MANIFEST_ID = 24;
inline LPCWSTR RT_DIALOG() noexcept {
    return MAKEINTRESOURCEW(RT_DIALOG_ID);
}
inline LPCWSTR RT_STRING() noexcept {
    return MAKEINTRESOURCEW(RT_STRING_ID);
}
inline LPCWSTR RT_RCDATA() noexcept {
    return MAKEINTRESOURCEW(RT_RCDATA_ID);
}
inline LPCWSTR RT_VERSION() noexcept {
    return MAKEINTRESOURCEW(RT_VERSION_ID);
}
inline LPCWSTR RT_MANIFEST() noexcept {
    return MAKEINTRESOURCEW(RT_MANIFEST_ID);
}

// Language identifiers: primary language in the low 10 bits, sublanguage above.
constexpr WORD MAKELANGID(WORD primary, WORD sub) noexcept {
    return static_cast<WORD>((sub << 10) | primary);
}
inline constexpr WORD LANG_NEUTRAL = 0;
inline constexpr WORD LANG_ENGLISH = 9;
inline constexpr WORD SUBLANG_NEUTRAL = 0;
inline constexpr WORD SUBLANG_DEFAULT = 1;
inline constexpr WORD SUBLANG_ENGLISH_US = 1;

} // namespace win
