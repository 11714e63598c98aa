// The C runtime's low-level file calls (_open, _read, _write, _lseek, _close,
// remove) and its errno, in their Windows form: the flag, permission and
// errno values are the Windows runtime's, names are 8-bit text in the ANSI
// code page and go through the stand-in's Windows paths (C:\ in the machine
// folder, Z:\ and /... the Linux tree), and an open honours what CreateFileW
// honours (the stored read-only attribute, the security descriptors).
//
// As on Windows, a failing call answers -1 and sets errno (read through
// _errno(), one value per thread, apart from the Linux errno); a call that
// succeeds leaves it. What differs from the Windows runtime:
//   - _O_TEXT, and neither _O_TEXT nor _O_BINARY, read and write bytes as they
//     are: no CR-LF translation and no Ctrl-Z end of file (the library opens
//     every file in binary);
//   - a descriptor is never inherited by a child process (as _O_NOINHERIT);
//   - _O_RANDOM, _O_SEQUENTIAL and _O_SHORT_LIVED are accepted hints.
// _O_CREAT | _O_EXCL creates the file or fails with EEXIST, also when a
// symbolic link of that name exists (it is never followed). _O_TEMPORARY
// removes the file when its descriptor is closed. A created file whose
// permission mode lacks _S_IWRITE is given the read-only attribute.
//
// Each call can be made to fail by the fault hook under its own name; the
// armed Windows error becomes errno as the runtime would map it.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr int _O_RDONLY = 0x0000;
inline constexpr int _O_WRONLY = 0x0001;
inline constexpr int _O_RDWR = 0x0002;
inline constexpr int _O_APPEND = 0x0008;
inline constexpr int _O_RANDOM = 0x0010;
inline constexpr int _O_SEQUENTIAL = 0x0020;
inline constexpr int _O_TEMPORARY = 0x0040;
inline constexpr int _O_NOINHERIT = 0x0080;
inline constexpr int _O_CREAT = 0x0100;
inline constexpr int _O_TRUNC = 0x0200;
inline constexpr int _O_EXCL = 0x0400;
inline constexpr int _O_SHORT_LIVED = 0x1000;
inline constexpr int _O_TEXT = 0x4000;
inline constexpr int _O_BINARY = 0x8000;

inline constexpr int _S_IWRITE = 0x0080;
inline constexpr int _S_IREAD = 0x0100;

// The Windows runtime's errno values.
inline constexpr int CRT_EPERM = 1;
inline constexpr int CRT_ENOENT = 2;
inline constexpr int CRT_EIO = 5;
inline constexpr int CRT_EBADF = 9;
inline constexpr int CRT_ENOMEM = 12;
inline constexpr int CRT_EACCES = 13;
inline constexpr int CRT_EEXIST = 17;
inline constexpr int CRT_EINVAL = 22;
inline constexpr int CRT_EMFILE = 24;
inline constexpr int CRT_ENOSPC = 28;
inline constexpr int CRT_ENAMETOOLONG = 38;
inline constexpr int CRT_ENOTEMPTY = 41;

// The calling thread's errno of these calls.
KELVO_API int* _errno() noexcept;

// The descriptor, or -1. mode counts only when the file is created.
KELVO_API int _open(const char* fileName, int openFlags, int permissionMode = 0) noexcept;
// Bytes read (0 at the end of the file), or -1; a count above INT_MAX is
// EINVAL, a descriptor not open for reading EBADF.
KELVO_API int _read(int fd, void* buffer, unsigned int count) noexcept;
// Bytes written, or -1 (ENOSPC when the disk is full).
KELVO_API int _write(int fd, const void* buffer, unsigned int count) noexcept;
// The new position, or -1: EINVAL for an origin other than 0 to 2, for a
// position before the start or one past the 32-bit range (the position then
// stays where it was).
KELVO_API LONG _lseek(int fd, LONG offset, int origin) noexcept;
KELVO_API int _close(int fd) noexcept;
// Deletes a file (not a folder: EACCES); 0 or -1.
KELVO_API int remove(const char* fileName) noexcept;

// The errno the Windows runtime gives for a Windows error code.
KELVO_API int crtErrnoForWindowsError(DWORD error) noexcept;

} // namespace win
