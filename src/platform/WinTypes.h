// The Windows type vocabulary of the stand-in. Widths follow Windows, not the
// Linux ABI: LONG and DWORD are 32 bits and wide text is UTF-16 in char16_t.
#pragma once

#include "CorvaneLanguage.h"

#include <cstddef>
#include <cstdint>

namespace win {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD64 = std::uint64_t;
using SIZE_T = std::size_t;
using WCHAR = char16_t;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBOOL = BOOL*;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// Handles are opaque pointers; each kind is a distinct type so they cannot be mixed up.
struct HandleTag;
struct ModuleTag;
struct KeyTag;
struct LocalTag;
using HANDLE = HandleTag*;
using HMODULE = ModuleTag*;
using HKEY = KeyTag*;
using HLOCAL = LocalTag*;

// The handle value CreateFileW and FindFirstFileW answer on failure (-1).
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

} // namespace win
