// SHCreateStreamOnFileW of the stand-in: a stream over a file, in the part
// the library uses (reading). The path takes the stand-in's file rules
// (drive letters, Linux paths, case-insensitive components).
#pragma once

#include "CorvaneExport.h"
#include "platform/com/Stream.h"

namespace win {

inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;

// A read-only stream positioned at the file's start in *stream. E_INVALIDARG
// for a null path or stream pointer, or an access mode other than reading
// (write, read-write and create modes are not kept); the HRESULT of the
// failing open otherwise (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a
// missing file).
KELVO_API HRESULT SHCreateStreamOnFileW(const WCHAR* path, DWORD mode, IStream** stream) noexcept;

} // namespace win
