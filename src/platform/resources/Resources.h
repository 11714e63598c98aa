// Finding and reading the resources of a loaded module (a null module is the
// executable, which has none on Linux): FindResourceW, LoadResource and their
// kin, and LoadStringW over the string tables (RT_STRING blocks of 16 strings,
// block n + 1 holding ids 16n to 16n + 15, each string a 16-bit count of
// UTF-16 units followed by the units).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/resources/ResourceTypes.h"

namespace win {

// The resource of that name and type in the language FindResourceW prefers
// (neutral, then the defaults, then English, then the first listed). Null with
// ERROR_RESOURCE_TYPE_NOT_FOUND, _NAME_NOT_FOUND, or ERROR_MOD_NOT_FOUND for a
// module that is not loaded.
KELVO_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The same in exactly one language (ERROR_RESOURCE_LANG_NOT_FOUND when it is
// missing); language 0 (neutral) lets the preference order choose.
KELVO_API HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
// The address of the resource's bytes, valid while the module stays loaded;
// null with ERROR_INVALID_HANDLE when the resource is not one of the module's.
KELVO_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The resource's size in bytes; 0 with ERROR_INVALID_HANDLE as above.
KELVO_API DWORD SizeofResource(HMODULE module, HRSRC resource);
KELVO_API LPVOID LockResource(HGLOBAL loaded);
// Nothing to free: resources live with their module. Answers FALSE as the
// Windows function does.
KELVO_API BOOL FreeResource(HGLOBAL loaded);

// Copies string id into buffer (bufferMax characters, the NUL included, the
// string cut to fit) and returns the characters copied. With bufferMax 0,
// buffer receives a pointer to the string in the resource (not terminated) and
// the result is its full length. A missing string gives 0 (an empty buffer)
// with ERROR_RESOURCE_NAME_NOT_FOUND or _TYPE_NOT_FOUND; so does an id above
// 0xFFFF, which no string table holds.
KELVO_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

} // namespace win
