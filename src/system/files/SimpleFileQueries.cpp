// The members of SimpleFile that answer questions and never throw for a
// Windows failure.
#include "system/files/SimpleFile.h"

#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"
#include "system/files/ScopedFileHandle.h"

namespace {

// Asks for the widest sharing, so these short opens do not refuse another program that opens,
// writes or deletes the file meanwhile.
constexpr win::DWORD kFullSharing =
    win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE;

// The out value is written only on success; after a failure the caller's own value still stands.
bool readAttributes(const CXString& name, win::DWORD& attributes) {
    win::WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!win::GetFileAttributesExW(name, win::GetFileExInfoStandard, &data)) {
        return false;
    }
    attributes = data.dwFileAttributes;
    return true;
}

// Expects the attributes just read, because SetFileAttributesW replaces the whole set: only the
// read-only bit is dropped and the others are written back. For example 0x23 (archive, hidden,
// read-only) becomes 0x22.
bool clearReadOnly(const CXString& name, win::DWORD attributes) {
    return win::SetFileAttributesW(name, attributes & ~win::FILE_ATTRIBUTE_READONLY) != 0;
}

} // namespace

bool SimpleFile::FileExistsAndCanBeOpened() const {
    const ScopedFileHandle file(win::CreateFileW(m_fullFileName, win::GENERIC_READ, kFullSharing,
                                                 nullptr, win::OPEN_EXISTING,
                                                 win::FILE_ATTRIBUTE_NORMAL, nullptr));
    // The last error is read while the handle object is still in scope, before its destructor can
    // run. Other failures, such as access denied, answer false even if the file is there.
    return file.valid() || win::GetLastError() == win::ERROR_SHARING_VIOLATION;
}

bool SimpleFile::DoesFileExistAndCanBeOpened(const CXString& name) {
    return !name.IsEmpty() &&
           SimpleFile(name, CHARACTER_ENCODING_AS_STORED).FileExistsAndCanBeOpened();
}

bool SimpleFile::FileExists2() const {
    return DoesFileExist2(m_fullFileName);
}

bool SimpleFile::DoesFileExist2(const CXString& name) {
    const win::DWORD attributes = win::GetFileAttributesW(name);
    // No handle is opened, so a file whose contents this account may not read can still be found,
    // unlike with DoesFileExistAndCanBeOpened.
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SimpleFile::DoesDirectoryExist(const CXString& name) {
    const win::DWORD attributes = win::GetFileAttributesW(name);
    // The failure value has every bit set, the directory bit included, so without the first test a
    // missing path would count as a folder.
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SimpleFile::EnsureFileIsWritable() {
    return EnsureFileIsWritable(m_fullFileName);
}

bool SimpleFile::EnsureFileIsWritable(const CXString& name) {
    win::DWORD attributes = 0;
    if (!readAttributes(name, attributes)) {
        return false;
    }
    // A file that is already writable succeeds without any attribute being written.
    return (attributes & win::FILE_ATTRIBUTE_READONLY) == 0 || clearReadOnly(name, attributes);
}

// With the action ignored, a read-only file stays read-only and DeleteFileW refuses it; call
// EnsureFileIsWritable first when it must go.
bool SimpleFile::DeleteTheFile(FileAttributeActionEnum /*action*/) {
    return win::DeleteFileW(m_fullFileName) != 0;
}

bool SimpleFile::DeleteTheFile(const CXString& name, FileAttributeActionEnum action) {
    win::DWORD attributes = 0;
    if (action == FILE_ATTRIBUTES_CLEAR_READ_ONLY && readAttributes(name, attributes) &&
        (attributes & win::FILE_ATTRIBUTE_READONLY) != 0) {
        // The result is dropped on purpose of the flow: DeleteFileW below is tried in any case and
        // alone decides the answer. If it fails, the attribute stays cleared.
        clearReadOnly(name, attributes);
    }
    return win::DeleteFileW(name) != 0;
}

win::DWORD SimpleFile::GetSizeOfFile() {
    return GetSizeOfFile(m_fullFileName);
}

win::DWORD SimpleFile::GetSizeOfFile(const CXString& name) {
    // Asking for attributes only, not data, lets the open succeed even while another holder denies
    // read sharing.
    const ScopedFileHandle file(win::CreateFileW(name, win::FILE_READ_ATTRIBUTES, kFullSharing,
                                                 nullptr, win::OPEN_EXISTING,
                                                 win::FILE_ATTRIBUTE_NORMAL, nullptr));
    win::LARGE_INTEGER size{};
    if (!file.valid() || !win::GetFileSizeEx(file.get(), &size)) {
        return 0;
    }
    // A file of 5 GiB (0x140000000) answers 0x40000000, which is 1 GiB, and one of exactly 4 GiB
    // answers 0. An empty file gives 0 as well, so 0 alone does not tell a failure.
    return static_cast<win::DWORD>(size.QuadPart & 0xFFFFFFFF);
}

bool SimpleFile::GetFileTimes(const CXString& name, win::FILETIME* creation,
                              win::FILETIME* lastAccess, win::FILETIME* lastWrite) {
    // With nothing to fetch the file is not opened. A single null pointer is fine: GetFileTime
    // skips that time.
    if (creation == nullptr && lastAccess == nullptr && lastWrite == nullptr) {
        return false;
    }
    const ScopedFileHandle file(win::CreateFileW(name, win::FILE_READ_ATTRIBUTES, kFullSharing,
                                                 nullptr, win::OPEN_EXISTING,
                                                 win::FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() && win::GetFileTime(file.get(), creation, lastAccess, lastWrite) != 0;
}

CXString SimpleFile::CreateFriendlyAndValidFilenameFromPrinterName(const CXString& printerName) {
    CXString name = printerName;
    // These removals must come before the general replacement. Otherwise the leading backslashes
    // would turn into underscores, and "CSR|" would become "CSR_" and no longer match. For
    // "\\server\Queue/2" the steps give "server\Queue/2", then "server\Queue2", then
    // "server_Queue2".
    name.Replace(u"\\\\", nullptr);
    name.Replace(u"CSR|", nullptr);
    name.Replace(u"/", nullptr);
    return CreateFriendlyAndValidFileNameByReplacingIllegalCharacters(name, u'_');
}

CXString
SimpleFile::CreateFriendlyAndValidFileNameByReplacingIllegalCharacters(const CXString& name,
                                                                       win::WCHAR replacement) {
    CXString result = name;
    for (const win::WCHAR illegal : u"<>:\"/\\|?*") {
        // Iterating over a literal also visits its terminating zero, which is not a character to
        // replace.
        if (illegal != u'\0') {
            result.Replace(illegal, replacement);
        }
    }
    // Runs after the loop, so a blank passed as the replacement also ends as an underscore. "a:b
    // c" with '-' gives "a-b_c".
    result.Replace(u' ', u'_');
    return result;
}

CXString
SimpleFile::CreateFriendlyAndValidFileNameByReplacingIllegalCharacters(const CXString& name) {
    return CreateFriendlyAndValidFileNameByReplacingIllegalCharacters(name, u'_');
}

std::int64_t SimpleFile::GetFileTimeTicksPerUnit(FileTimeUnits unit) {
    switch (unit) {
    case FILE_TIME_SECONDS:
        return i64FileTimeConversionSeconds;
    case FILE_TIME_MINUTES:
        return i64FileTimeConversionMinutes;
    case FILE_TIME_HOURS:
        return i64FileTimeConversionHours;
    case FILE_TIME_DAYS:
        return i64FileTimeConversionDays;
    case FILE_TIME_WEEKS:
        return i64FileTimeConversionWeeks;
    // Ticks and unknown units both give 1, so GetFileTimeAs never divides by zero.
    default:
        return i64FileTimeConversionNone;
    }
}

std::int64_t SimpleFile::GetFileTimeAs(const win::FILETIME& time, FileTimeUnits unit) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 make 4294967296 ticks, which is 429 whole seconds.
    const auto ticks =
        static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    return ticks / GetFileTimeTicksPerUnit(unit);
}

void SimpleFile::SetFileTimeAs(win::FILETIME& time, std::int64_t value, FileTimeUnits unit) {
    // Wraps as the signed 64-bit product of Windows does, without overflow.
    const std::uint64_t ticks = static_cast<std::uint64_t>(value) *
                                static_cast<std::uint64_t>(GetFileTimeTicksPerUnit(unit));
    // One day is 864000000000 ticks, stored as high 201 and low 711573504.
    time.dwLowDateTime = static_cast<win::DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<win::DWORD>(ticks >> 32);
}

std::int64_t SimpleFile::SubtractFileTimesAs(const win::FILETIME& first,
                                             const win::FILETIME& second, FileTimeUnits unit) {
    // Truncating first makes unit boundaries count, not elapsed time: in seconds, 20000000 minus
    // 19999999 ticks gives 1, while 19999999 minus 10000000 gives 0.
    return GetFileTimeAs(first, unit) - GetFileTimeAs(second, unit);
}
