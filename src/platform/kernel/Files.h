// The file and folder functions of the stand-in, with the Windows behaviour the
// library relies on. Every path goes through WindowsPath (C:\ in the machine
// folder, Z:\ and /... the Linux tree, \\server\share in the machine folder,
// names found case-insensitively). Failures answer FALSE, 0,
// INVALID_HANDLE_VALUE or the documented sentinel and set the last error
// through win::translateErrno; each function can be made to fail by the fault
// hook under its own name.
//
// Rules kept from Windows, beyond plain POSIX:
// - access is checked against the calling thread's identity and each entry's
//   security descriptor (FileSecurity.h), not the Linux mode bits: opening
//   needs the rights asked for (the handle keeps what was granted), creating
//   needs the folder's add right, deleting, renaming and replacing need DELETE
//   (or the folder's FILE_DELETE_CHILD), SetFileAttributesW needs
//   FILE_WRITE_ATTRIBUTES; a new file or folder gets its inherited descriptor
//   (or the one in its SECURITY_ATTRIBUTES) when it is created;
// - share modes hold between handles of any process (ShareModeLock.h); a
//   conflict is ERROR_SHARING_VIOLATION (32);
// - the read-only, hidden, system and archive attributes are the stand-in's
//   own (FileAttributeStore.h) and are honoured whoever the caller is, root
//   included: a read-only file cannot be opened for writing, truncated,
//   replaced or deleted (ERROR_ACCESS_DENIED);
// - CreateFileW with CREATE_ALWAYS or OPEN_ALWAYS sets ERROR_ALREADY_EXISTS
//   (183) when it found the file and 0 when it created it; a folder opens only
//   with FILE_FLAG_BACKUP_SEMANTICS; FILE_FLAG_DELETE_ON_CLOSE removes the file
//   when its handle closes;
// - SetFilePointer without a high part takes the distance as a signed 32-bit
//   value: a position below 0 fails with ERROR_NEGATIVE_SEEK (131);
// - a missing folder on the way is ERROR_PATH_NOT_FOUND, a missing last
//   component ERROR_FILE_NOT_FOUND.
// File handles are HandleKind::File (closed by CloseHandle), find handles
// HandleKind::FindFile (closed by FindClose).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"

namespace win {

KELVO_API HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                             SECURITY_ATTRIBUTES* security, DWORD creationDisposition,
                             DWORD flagsAndAttributes, HANDLE templateFile) noexcept;

// Synchronous only: overlapped must be null (ERROR_INVALID_PARAMETER).
// ReadFile reads until count bytes or the end of the file; bytesRead may be
// null. WriteFile writes all bytes or fails (ERROR_DISK_FULL, ...).
KELVO_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* bytesRead,
                        OVERLAPPED* overlapped) noexcept;
KELVO_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* bytesWritten,
                         OVERLAPPED* overlapped) noexcept;

// Answers the low part of the new position (and stores the high part when
// distanceHigh is given); INVALID_SET_FILE_POINTER on failure. When a real
// position has the low part 0xFFFFFFFF the last error is set to 0.
KELVO_API DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh,
                               DWORD moveMethod) noexcept;
KELVO_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                                DWORD moveMethod) noexcept;
KELVO_API BOOL SetEndOfFile(HANDLE file) noexcept;
KELVO_API BOOL FlushFileBuffers(HANDLE file) noexcept;
// The low part of the size; INVALID_FILE_SIZE on failure. A real size whose
// low part is 0xFFFFFFFF sets the last error to 0.
KELVO_API DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) noexcept;
KELVO_API BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) noexcept;
// Each pointer may be null. The creation time is the file's birth time, or
// the one last set through SetFileTime.
KELVO_API BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess,
                           FILETIME* lastWrite) noexcept;
KELVO_API BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                           const FILETIME* lastWrite) noexcept;

// A file answers its stored attributes, or FILE_ATTRIBUTE_NORMAL when it has
// none; a folder adds FILE_ATTRIBUTE_DIRECTORY. A symbolic link adds
// FILE_ATTRIBUTE_REPARSE_POINT to the attributes of what it points to.
KELVO_API DWORD GetFileAttributesW(LPCWSTR fileName) noexcept;
KELVO_API BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level,
                                    LPVOID information) noexcept;
// Keeps the read-only, hidden, system and archive bits; FILE_ATTRIBUTE_NORMAL
// alone clears them.
KELVO_API BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) noexcept;

KELVO_API BOOL DeleteFileW(LPCWSTR fileName) noexcept;
// Copies the bytes, the attributes and the last write time. failIfExists
// refuses an existing target with ERROR_FILE_EXISTS.
KELVO_API BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists) noexcept;
// Without MOVEFILE_REPLACE_EXISTING an existing target gives
// ERROR_ALREADY_EXISTS. MOVEFILE_DELAY_UNTIL_REBOOT only records the move (a
// null newName records a deletion) in the machine's pending list, which the
// machine carries out when it restarts (PendingFileRenames.h).
KELVO_API BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) noexcept;

KELVO_API BOOL CreateDirectoryW(LPCWSTR pathName, SECURITY_ATTRIBUTES* security) noexcept;
// A symbolic link to a folder is removed as the link; its target stays.
KELVO_API BOOL RemoveDirectoryW(LPCWSTR pathName) noexcept;

// Wildcards '*' and '?' in the last component, matched without case; "*.*"
// matches every name. A folder other than a drive root or share lists "." and
// "..". Names come in ascending order of their case-folded UTF-16 form. A
// symbolic link carries FILE_ATTRIBUTE_REPARSE_POINT; one that leads nowhere
// is listed with that bit alone.
KELVO_API HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData) noexcept;
KELVO_API BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* findData) noexcept;
KELVO_API BOOL FindClose(HANDLE find) noexcept;

// The buffer protocols of Windows: the length without NUL when it fits, else
// the size needed with the NUL (nothing written).
KELVO_API DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer,
                                 LPWSTR* filePart) noexcept;
KELVO_API DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) noexcept;
KELVO_API BOOL SetCurrentDirectoryW(LPCWSTR pathName) noexcept;
// The Windows form of $TMPDIR (else /tmp) with a trailing backslash.
KELVO_API DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) noexcept;
// "<path>\<prefix, 3 characters at most><4 hex digits>.TMP" into tempFileName
// (MAX_PATH characters). unique 0 creates a new empty file of a free number
// and answers that number; any other unique only forms the name.
KELVO_API UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique,
                                LPWSTR tempFileName) noexcept;
KELVO_API BOOL PathFileExistsW(LPCWSTR path) noexcept;

} // namespace win
