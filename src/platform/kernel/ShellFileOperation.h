// The shell's file operation (SHFileOperationW) for copies and deletions of
// files and folder trees, carried out with the stand-in's file functions. The
// stand-in has no screen: there is never a confirmation, a progress window or
// an error box, and nothing goes to a recycle bin.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/MessageBox.h"

namespace win {

using FILEOP_FLAGS = WORD;

inline constexpr UINT FO_MOVE = 1;
inline constexpr UINT FO_COPY = 2;
inline constexpr UINT FO_DELETE = 3;
inline constexpr UINT FO_RENAME = 4;

inline constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
inline constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
inline constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x0040;
inline constexpr FILEOP_FLAGS FOF_NOCONFIRMMKDIR = 0x0200;
inline constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;

struct SHFILEOPSTRUCTW {
    HWND hwnd;
    UINT wFunc;
    LPCWSTR pFrom; // names, each NUL-terminated, the list ended by one more NUL
    LPCWSTR pTo;   // the destination, NUL-terminated twice
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCWSTR lpszProgressTitle;
};

// FO_DELETE removes each source (a folder with everything in it); FO_COPY
// copies each source (a file, a folder tree, or the matches of a wildcard in
// the last component) into the destination folder, which is created when
// missing; a single source whose destination does not exist is copied to that
// name. 0 on success, else the Windows error of the step that failed
// (ERROR_FILE_NOT_FOUND for a source that matches nothing,
// ERROR_INVALID_PARAMETER for an operation other than these two or a missing
// list). Files already copied or deleted stay so.
KELVO_API int SHFileOperationW(SHFILEOPSTRUCTW* operation) noexcept;

} // namespace win
