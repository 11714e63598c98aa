/*
 * Answers the system's directories and new temporary file names as strings. Each method passes a
 * lambda with its own Win32 query to queriedPath, which lends it a stack buffer and converts what
 * was written. The query's return value is not consulted, so callers get no error code.
 */
#include "system/os/OperatingSystem.h"

#include "platform/kernel/Files.h"
#include "platform/kernel/SystemDirectories.h"

namespace {

constexpr win::DWORD kPathBuffer = win::MAX_PATH;

// The text up to the first NUL of a zeroed 260-character buffer the query
// filled; empty after a failure.
template <class Query>
CXString queriedPath(Query query) {
    win::WCHAR buffer[kPathBuffer] = {};
    query(buffer);
    // Guarantees a terminator, so building the string cannot read past the buffer whatever the
    // query wrote.
    buffer[kPathBuffer - 1] = u'\0';
    return CXString(buffer);
}

} // namespace

CXString OperatingSystem::GetTempPathW() {
    return queriedPath([](win::WCHAR* buffer) { win::GetTempPathW(kPathBuffer, buffer); });
}

CXString OperatingSystem::GetWindowsDirectoryW() {
    return queriedPath([](win::WCHAR* buffer) { win::GetWindowsDirectoryW(buffer, kPathBuffer); });
}

CXString OperatingSystem::GetSystemDirectoryW() {
    return queriedPath([](win::WCHAR* buffer) { win::GetSystemDirectoryW(buffer, kPathBuffer); });
}

CXString OperatingSystem::GetCurrentDirectoryW() {
    return queriedPath([](win::WCHAR* buffer) { win::GetCurrentDirectoryW(kPathBuffer, buffer); });
}

CXString OperatingSystem::GetTempFileNameW(const win::WCHAR* folder, const win::WCHAR* prefix,
                                           unsigned int unique) {
    return queriedPath(
        [&](win::WCHAR* buffer) { win::GetTempFileNameW(folder, prefix, unique, buffer); });
}

CXString OperatingSystem::GetTempFileNameW(const win::WCHAR* prefix, unsigned int unique) {
    // Inside the class this name finds the member above, not the Win32 function, which takes a
    // length and a buffer.
    const CXString folder = GetTempPathW();
    return GetTempFileNameW(folder, prefix, unique);
}
