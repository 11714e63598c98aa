// The registry functions of the stand-in, over the emulated machine's store
// (RegistryStore.h): keys with typed values, kept in registry.db of the
// machine folder and shared by every process of that machine.
//
// Hives: HKEY_LOCAL_MACHINE, HKEY_USERS (one hive per user SID), and
// HKEY_CLASSES_ROOT; HKEY_CURRENT_USER is HKEY_USERS\<SID of the calling
// thread's identity>, looked up on every call. Key and value names ignore case
// and keep the case they were made with; values keep their type and bytes
// exactly. Every function answers a Windows error code (0 on success) and
// first consults the fault hook (FaultPoints.inc).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/security/SecurityTypes.h"

#include <cstdint>

namespace win {

struct FILETIME;

namespace registryDetail {
// Predefined keys are the sign-extended 32-bit values Windows gives them.
inline HKEY predefinedKey(std::int32_t value) noexcept {
    return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(value));
}
} // namespace registryDetail

inline const HKEY HKEY_CLASSES_ROOT =
    registryDetail::predefinedKey(static_cast<std::int32_t>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER =
    registryDetail::predefinedKey(static_cast<std::int32_t>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE =
    registryDetail::predefinedKey(static_cast<std::int32_t>(0x80000002u));
inline const HKEY HKEY_USERS =
    registryDetail::predefinedKey(static_cast<std::int32_t>(0x80000003u));

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Key access rights: KEY_QUERY_VALUE ... KEY_ALL_ACCESS and MAXIMUM_ALLOWED are
// in platform/security/SecurityTypes.h with the other access masks.
inline constexpr DWORD KEY_WOW64_64KEY = 0x0100;
inline constexpr DWORD KEY_WOW64_32KEY = 0x0200;

// Options of RegCreateKeyExW and its dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// One value of a RegQueryMultipleValuesW request: the caller sets the name;
// the call sets the length, the address of the data inside the caller's
// buffer, and the type.
struct value_entW {
    LPWSTR ve_valuename;
    DWORD ve_valuelen;
    std::uintptr_t ve_valueptr;
    DWORD ve_type;
};
using VALENTW = value_entW;

struct SECURITY_ATTRIBUTES;

// subKey null or empty opens a new handle to hKey itself. ERROR_FILE_NOT_FOUND
// for a missing key, ERROR_BAD_PATHNAME for an empty name component.
KELVO_API LONG RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD options, DWORD desired,
                             HKEY* result) noexcept;
// Creates the missing keys of the path (each with the options given);
// REG_OPTION_VOLATILE keys vanish at a machine restart, and a non-volatile key
// under a volatile one fails with ERROR_CHILD_MUST_BE_VOLATILE. The new key
// and its security descriptor (security's, or inherited) are made in one
// transaction. The class is not kept.
KELVO_API LONG RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                               DWORD options, DWORD desired, const SECURITY_ATTRIBUTES* security,
                               HKEY* result, DWORD* disposition) noexcept;
// Without data, fills *dataSize and *type; a buffer smaller than the value
// fails with ERROR_MORE_DATA and *dataSize set to the size needed.
KELVO_API LONG RegQueryValueExW(HKEY hKey, LPCWSTR valueName, DWORD* reserved, DWORD* type,
                                BYTE* data, DWORD* dataSize) noexcept;
KELVO_API LONG RegSetValueExW(HKEY hKey, LPCWSTR valueName, DWORD reserved, DWORD type,
                              const BYTE* data, DWORD dataSize) noexcept;
KELVO_API LONG RegDeleteValueW(HKEY hKey, LPCWSTR valueName) noexcept;
// ERROR_ACCESS_DENIED when the key has sub-keys or the calling thread lacks
// DELETE on it (whatever the rights of hKey).
KELVO_API LONG RegDeleteKeyW(HKEY hKey, LPCWSTR subKey) noexcept;
// By index, in the order of the names ignoring case; ERROR_NO_MORE_ITEMS past
// the end, ERROR_MORE_DATA when the name (with its NUL) does not fit in
// *nameLength characters. On success *nameLength is the name's length without
// the NUL. Class and write time are not kept: the class comes back empty.
KELVO_API LONG RegEnumKeyExW(HKEY hKey, DWORD index, LPWSTR name, DWORD* nameLength,
                             DWORD* reserved, LPWSTR keyClass, DWORD* classLength,
                             FILETIME* lastWriteTime) noexcept;
// By index, in the order the values were made; the name as RegEnumKeyExW, the
// data as RegQueryValueExW.
KELVO_API LONG RegEnumValueW(HKEY hKey, DWORD index, LPWSTR name, DWORD* nameLength,
                             DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) noexcept;
// Counts and longest lengths (names in characters, data in bytes); every out
// argument may be null. The class is empty, the security size 0 when none is
// set; lastWriteTime is left as it is.
KELVO_API LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                                DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                                DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                                DWORD* securityDescriptorSize, FILETIME* lastWriteTime) noexcept;
// All or nothing: ERROR_FILE_NOT_FOUND when any value is missing (no entry is
// filled then); ERROR_MORE_DATA with *totalSize set to the bytes needed when
// buffer is null or *totalSize is too small.
KELVO_API LONG RegQueryMultipleValuesW(HKEY hKey, value_entW* entries, DWORD count, LPWSTR buffer,
                                       DWORD* totalSize) noexcept;
// Deletes the key and its whole tree, all or nothing: ERROR_ACCESS_DENIED,
// with nothing deleted, when the calling thread lacks DELETE on any key of it.
KELVO_API LONG SHDeleteKeyW(HKEY hKey, LPCWSTR subKey) noexcept;
// Copies the values and sub-keys of source\subKey (source itself for a null
// subKey) into destination, replacing values of the same names. Every key
// read needs KEY_READ for the calling thread (source itself: the rights of
// the handle), every key of destination's tree written into KEY_SET_VALUE and
// KEY_CREATE_SUB_KEY; a refusal fails with ERROR_ACCESS_DENIED and copies
// nothing.
KELVO_API LONG SHCopyKeyW(HKEY source, LPCWSTR subKey, HKEY destination, DWORD reserved) noexcept;
// The hive of the calling thread's identity.
KELVO_API LONG RegOpenCurrentUser(DWORD desired, HKEY* result) noexcept;
// Predefined keys close successfully and stay usable.
KELVO_API LONG RegCloseKey(HKEY hKey) noexcept;

} // namespace win
