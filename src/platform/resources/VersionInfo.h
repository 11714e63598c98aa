// File version information (version.dll): the RT_VERSION resource (id 1) of a
// file, read from a PE image's resource directory, from this library's
// embedded resources, or from a loaded module's resources, and the lookup of
// its values (VersionBlock.h has the layout).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/resources/VersionBlock.h"

namespace win {

// The bytes GetFileVersionInfoW needs for the file's version block; 0 with
// ERROR_RESOURCE_TYPE_NOT_FOUND (or _NAME_NOT_FOUND) for a file without one,
// ERROR_INVALID_DATA for a block that is not a version block, the file error
// for a file that cannot be read. *handle (when given) is set to 0.
KELVO_API DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
// Copies the version block into data. A size below what
// GetFileVersionInfoSizeW answered is refused with ERROR_INSUFFICIENT_BUFFER:
// a cut block would lead VerQueryValueW past the caller's buffer.
KELVO_API BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
// A value of a block that GetFileVersionInfoW filled: "\" the fixed file
// information (VS_FIXEDFILEINFO), "\VarFileInfo\Translation" the language and
// code-page pairs, "\StringFileInfo\llllcccc\Name" a text. *buffer points into
// the block, *length counts bytes for binary values and characters for texts.
// FALSE when the value is missing.
KELVO_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

} // namespace win
