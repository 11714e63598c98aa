// The C runtime's file streams of the stand-in, for Windows paths: _wfopen
// opens the file through CreateFileW (so the path rules of WindowsPath, the
// access checks and the share modes between processes all hold) and hands
// out a C stream over the same open file. Streams from _wfopen are closed
// with win::fclose and flushed with win::fflush, which honour the commit
// mode.
//
// Modes: "r", "w" or "a", optionally "+", then any of "b" and "t" (no line-end
// translation on Linux either way), "c" (commit: fflush writes through to the
// disk), "n" (no commit), "S" and "R" (access hints, accepted). Anything else
// is EINVAL. The share mode is that of fopen on Windows: reading and
// writing shared, deleting not.
//
// Failures answer null and set errno as the Windows runtime does: ENOENT for
// a missing file or folder, EACCES for refused access or a sharing
// violation, EINVAL for a bad mode or name.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdio>

namespace win {

KELVO_API std::FILE* _wfopen(LPCWSTR fileName, LPCWSTR mode) noexcept;
// Flushes the stream; for a stream opened with "c", then writes it through
// to the disk. 0 on success, EOF on failure.
KELVO_API int fflush(std::FILE* stream) noexcept;
// Flushes (with commit) and closes; 0 on success, EOF on failure.
KELVO_API int fclose(std::FILE* stream) noexcept;
// fwrite without the stream's own lock: the caller serialises the stream.
KELVO_API std::size_t _fwrite_nolock(const void* buffer, std::size_t size, std::size_t count,
                                     std::FILE* stream) noexcept;
// The runtime's text for an error number into buffer (size bytes, cut and
// always terminated); 0, or EINVAL for a null buffer or size 0.
KELVO_API int strerror_s(char* buffer, std::size_t size, int errorNumber) noexcept;

} // namespace win
