/*
 * Reads file times and sizes, deletes files, and reads or changes their read-only and hidden
 * attributes. The time and size queries share readFromFile, which opens the file, runs the one
 * query it is given and closes the handle; the others work directly on the path. Failures come
 * back as false, except in SetFileReadonlyHidden, which reports nothing.
 */
#include "system/os/OperatingSystem.h"

#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"

namespace {

constexpr win::DWORD kReadOnlyAndHidden = win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN;

// Opens the file for reading its attributes only, sharing everything, and
// hands the handle to read; false when the output is missing or the file
// does not open.
template <class Read>
bool readFromFile(const CXString& path, const void* output, Read read) {
    if (output == nullptr) {
        return false;
    }
    // Attribute access does not clash with another program's exclusive open. Without the backup
    // flag a folder does not open, so it answers false.
    const win::HANDLE file =
        win::CreateFileW(path, win::FILE_READ_ATTRIBUTES,
                         win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                         nullptr, win::OPEN_EXISTING, 0, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool done = read(file) != win::FALSE;
    win::CloseHandle(file);
    return done;
}

} // namespace

bool OperatingSystem::GetFileCreationTime(const CXString& path, win::FILETIME* time) {
    return readFromFile(path, time, [&](win::HANDLE file) {
        return win::GetFileTime(file, time, nullptr, nullptr);
    });
}

bool OperatingSystem::GetFileModifiedTime(const CXString& path, win::FILETIME* time) {
    return readFromFile(path, time, [&](win::HANDLE file) {
        return win::GetFileTime(file, nullptr, nullptr, time);
    });
}

bool OperatingSystem::GetFileSize(const CXString& path, win::LARGE_INTEGER* size) {
    return readFromFile(path, size,
                        [&](win::HANDLE file) { return win::GetFileSizeEx(file, size); });
}

bool OperatingSystem::DeleteFileW(const CXString& path) {
    // The system refuses to delete a read-only file; clear the attribute with
    // SetFileReadonlyHidden first.
    return win::DeleteFileW(path) != win::FALSE;
}

void OperatingSystem::SetFileReadonlyHidden(const CXString& path, bool set) {
    const win::DWORD attributes = win::GetFileAttributesW(path);
    if (attributes == win::INVALID_FILE_ATTRIBUTES) {
        return;
    }
    // NORMAL is valid only alone, so it is dropped before others are added. Archive with read-only
    // (0x21) becomes 0x23 when set and 0x20 when cleared.
    win::DWORD changed = (attributes & ~(kReadOnlyAndHidden | win::FILE_ATTRIBUTE_NORMAL)) |
                         (set ? kReadOnlyAndHidden : 0);
    if (changed == 0) {
        changed = win::FILE_ATTRIBUTE_NORMAL;
    }
    win::SetFileAttributesW(path, changed);
}

bool OperatingSystem::FileIsReadOnly(const CXString& path) {
    const win::DWORD attributes = win::GetFileAttributesW(path);
    // The failure value has every bit set, so without this test a missing file would look
    // read-only.
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           (attributes & win::FILE_ATTRIBUTE_READONLY) != 0;
}
