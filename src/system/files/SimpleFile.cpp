// The transfer members of SimpleFile, whose throws name this file; the
// other members are in SimpleFileQueries.cpp.
#include "system/files/SimpleFile.h"
#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"
#include "system/files/ScopedFileHandle.h"
#include "values/ByteBuffer.h"

#include <algorithm>
#include <atomic>
#include <random>

namespace {

// Others may read, write, rename or delete the file while a handle opened with this is held.
constexpr win::DWORD kFullSharing =
    win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE;
// Stands in for a limit of 0; no low size half can exceed it, so only a nonzero high half is then
// refused.
constexpr win::DWORD kLargestSize = 0xFFFFFFFFu;

// The display text of the thread's last error, for the messages.
std::string lastErrorText() {
    // Must be called before anything else replaces the last error. The throw helpers below do so
    // while building their arguments, so they have to follow the failed call closely.
    return DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), true);
}

win::HANDLE openFile(const CXString& name, win::DWORD access, win::DWORD shareMode,
                     win::DWORD disposition) {
    return win::CreateFileW(name, access, shareMode, nullptr, disposition,
                            win::FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Does nothing for a missing file or one that is not read-only. A failure is not reported here; it
// shows when the file is then opened for writing.
void clearReadOnlyWhenAsked(const CXString& name, SimpleFile::FileAttributeActionEnum action) {
    if (action != SimpleFile::FILE_ATTRIBUTES_CLEAR_READ_ONLY) {
        return;
    }
    win::WIN32_FILE_ATTRIBUTE_DATA data{};
    if (win::GetFileAttributesExW(name, win::GetFileExInfoStandard, &data) &&
        (data.dwFileAttributes & win::FILE_ATTRIBUTE_READONLY) != 0) {
        // Only the read-only bit is removed and the other attributes stay: 0x21 becomes 0x20.
        win::SetFileAttributesW(name, data.dwFileAttributes & ~win::FILE_ATTRIBUTE_READONLY);
    }
}

// Byte-order marks in the order they are tried.
struct ByteOrderMark {
    // Marks shorter than four bytes are padded with zeros, which length keeps out of the
    // comparison.
    unsigned char bytes[4];
    std::size_t length;
};
// The order matters: FF FE 00 00 begins with FF FE, so the longer mark must come first, or its two
// zero bytes would be left in the content.
constexpr ByteOrderMark kByteOrderMarks[] = {
    {{0x00, 0x00, 0xFE, 0xFF}, 4},
    {{0xFF, 0xFE, 0x00, 0x00}, 4},
    {{0xFE, 0xFF}, 2},
    {{0xFF, 0xFE}, 2},
    {{0xEF, 0xBB, 0xBF}, 3},
};

void removeByteOrderMark(ByteBuffer& buffer) {
    for (const ByteOrderMark& mark : kByteOrderMarks) {
        // The size test comes first so that the comparison cannot run past a short buffer. At most
        // one mark is removed, as the first match returns.
        if (buffer.size() >= mark.length &&
            std::equal(mark.bytes, mark.bytes + mark.length, buffer.begin())) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(mark.length));
            return;
        }
    }
}

[[noreturn]] void throwCreateForReading(const CXString& name, const char* function) {
    kelvoThrow<CPExceptionCreateFileForReading>(
        KELVO_THROW_SITE("CPExceptionCreateFileForReading", function),
        "CreateFile() failed to open file %s %s", name, lastErrorText());
}

[[noreturn]] void throwCreateForWriting(const CXString& name, const char* function) {
    kelvoThrow<CPExceptionCreateFileForWriting>(
        KELVO_THROW_SITE("CPExceptionCreateFileForWriting", function),
        "CreateFile() failed to open/create file %s %s.", name, lastErrorText());
}

// The handle is only printed, never used: WriteTheFile passes the value of a sibling handle that
// it has already closed.
[[noreturn]] void throwWriteFailed(win::DWORD written, win::DWORD expected, const CXString& name,
                                   win::HANDLE handle, const char* function) {
    kelvoThrow<CPExceptionWriteFile>(
        KELVO_THROW_SITE("CPExceptionWriteFile", function),
        "WriteFile() failed or didn't write the expected number of bytes (%ld written, expected "
        "%ld) for file %s with handle 0x%p %s",
        static_cast<win::LONG>(written), static_cast<win::LONG>(expected), name,
        static_cast<void*>(handle), lastErrorText());
}

// The sibling a new version of the file is written to: "~<name>.<n>.tmp" in
// the same folder, so that the rename over the target stays on one device.
CXString siblingName(const CXString& fullName, std::uint32_t number) {
    const std::u16string_view name(fullName, static_cast<std::size_t>(fullName.GetLength()));
    // A colon also ends the folder part, so "C:b.txt" keeps its drive. With number 0x1f,
    // "C:\a\b.txt" gives "C:\a\~b.txt.0000001f.tmp"; a bare name has no folder part and starts at
    // 0.
    const std::size_t cut = name.find_last_of(u"\\/:");
    const std::size_t start = cut == std::u16string_view::npos ? 0 : cut + 1;
    std::u16string sibling(name.substr(0, start));
    sibling += u'~';
    sibling += name.substr(start);
    sibling += u'.';
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    // Takes four bits at a time from the top, so the number always has eight digits, leading zeros
    // included.
    for (int shift = 28; shift >= 0; shift -= 4) {
        sibling += kDigits[(number >> shift) & 0xF];
    }
    sibling += u".tmp";
    return CXString(sibling.c_str(), static_cast<int>(sibling.size()));
}

std::uint32_t nextSiblingNumber() {
    // The start is drawn once per process, so that two processes are unlikely to try the same
    // names. The atomic step gives concurrent threads different numbers; relaxed order is enough,
    // as no other data depends on it.
    static std::atomic<std::uint32_t> counter{std::random_device{}()};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

// Creates the sibling; failure throws as the target's creation would.
CXString createSibling(const CXString& name, ScopedFileHandle& sibling) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        CXString candidate = siblingName(name, nextSiblingNumber());
        // CREATE_NEW fails when the name is taken, so a file of someone else is never opened or
        // overwritten.
        const win::HANDLE handle =
            openFile(candidate, win::GENERIC_WRITE, kFullSharing, win::CREATE_NEW);
        if (handle != win::INVALID_HANDLE_VALUE) {
            sibling.reset(handle);
            return candidate;
        }
        // Only a taken name is worth another number, up to 64 tries; other errors end the loop at
        // once. The exception names the target, not the sibling, with the error of the last try.
        if (win::GetLastError() != win::ERROR_FILE_EXISTS) {
            break;
        }
    }
    throwCreateForWriting(name, "SimpleFile::WriteTheFile");
}

// Removes the sibling after a failure, keeping the failure's last error.
void discardSibling(ScopedFileHandle& sibling, const CXString& siblingName) {
    // Closing and deleting may both change the last error, which the caller's throw still has to
    // print. The close comes first because a file does not go away while a handle to it is open;
    // on a handle already closed it does nothing.
    const win::DWORD kept = win::GetLastError();
    sibling.close();
    win::DeleteFileW(siblingName);
    win::SetLastError(kept);
}

} // namespace

SimpleFile::SimpleFile(const CXString& fullFileName, _CharacterEncodingMode mode)
    : m_fullFileName(fullFileName), m_encodingMode(mode) {}

SimpleFile::~SimpleFile() = default;

CXString SimpleFile::GetFullFileName() const {
    return m_fullFileName;
}

void SimpleFile::ReadTheFile(ByteBuffer& buffer, win::DWORD sizeLimit) {
    const ScopedFileHandle file(
        openFile(m_fullFileName, win::GENERIC_READ, kFullSharing, win::OPEN_EXISTING));
    if (!file.valid()) {
        throwCreateForReading(m_fullFileName, "SimpleFile::ReadTheFile");
    }
    win::DWORD sizeHigh = 0;
    const win::DWORD sizeLow = win::GetFileSize(file.get(), &sizeHigh);
    // INVALID_FILE_SIZE can also be the low half of a real size, so only the last error tells a
    // failure from that.
    if (sizeLow == win::INVALID_FILE_SIZE && win::GetLastError() != win::ERROR_SUCCESS) {
        kelvoThrow<CPExceptionCreateFileForReading>(
            KELVO_THROW_SITE("CPExceptionCreateFileForReading", "SimpleFile::ReadTheFile"),
            "GetFileSize() failed for file %s with handle 0x%p %s", m_fullFileName,
            static_cast<void*>(file.get()), lastErrorText());
    }
    // A file of 4 GiB or more cannot be held: without a limit it is refused
    // as if the limit were the largest size.
    const win::DWORD limit = sizeLimit == 0 ? kLargestSize : sizeLimit;
    // Checked before the buffer is sized, so a refused file costs no memory. With a limit of 100,
    // a file of 100 bytes passes and one of 101 throws.
    if (sizeHigh != 0 || sizeLow > limit) {
        kelvoThrow<CPExceptionReadFile>(
            KELVO_THROW_SITE("CPExceptionReadFile", "SimpleFile::ReadTheFile"),
            "ReadFile() failed because %s exceeds the specified limit of %u bytes. (SizeHi=%u, "
            "SizeLo=%u)",
            m_fullFileName, limit, sizeHigh, sizeLow);
    }
    buffer.assign(sizeLow, 0);
    win::DWORD read = 0;
    // Others may write to the file meanwhile. If it shrank after its size was taken, the short
    // read throws; bytes added since then are not read.
    if (!win::ReadFile(file.get(), buffer.data(), sizeLow, &read, nullptr) || read != sizeLow) {
        kelvoThrow<CPExceptionReadFile>(
            KELVO_THROW_SITE("CPExceptionReadFile", "SimpleFile::ReadTheFile"),
            "ReadFile() failed or didn't read the expected number of bytes for file %s with "
            "handle 0x%p %s",
            m_fullFileName, static_cast<void*>(file.get()), lastErrorText());
    }
    // Done last, so a mark counts toward the size limit although it is not in the result.
    if (m_encodingMode == CHARACTER_ENCODING_REMOVE_BYTE_ORDER_MARK) {
        removeByteOrderMark(buffer);
    }
}

// Reads an exact range under the caller's share mode and keeps any byte-order mark, whatever the
// encoding mode. The range must lie within the file: 4 bytes from position 8 of a 10-byte file
// yield only 2 and throw.
void SimpleFile::ReadFromTheFile(win::DWORD shareMode, win::DWORD position, win::DWORD byteCount,
                                 ByteBuffer& buffer) {
    const ScopedFileHandle file(
        openFile(m_fullFileName, win::GENERIC_READ, shareMode, win::OPEN_EXISTING));
    if (!file.valid()) {
        throwCreateForReading(m_fullFileName, "SimpleFile::ReadFromTheFile");
    }
    // With no high half given, the position is taken as signed: up to 0x7FFFFFFF it works, while a
    // larger one turns negative, is refused and throws.
    if (win::SetFilePointer(file.get(), static_cast<win::LONG>(position), nullptr,
                            win::FILE_BEGIN) == win::INVALID_SET_FILE_POINTER) {
        kelvoThrow<CPExceptionReadFile>(
            KELVO_THROW_SITE("CPExceptionReadFile", "SimpleFile::ReadFromTheFile"),
            "Preparing to read: SetFilePointer() failed for position %u in file %s with handle "
            "0x%p %s",
            position, m_fullFileName, static_cast<void*>(file.get()), lastErrorText());
    }
    // The caller's buffer is untouched until the open and the seek have succeeded; after a failed
    // read it holds byteCount bytes that are not to be used.
    buffer.assign(byteCount, 0);
    win::DWORD read = 0;
    if (!win::ReadFile(file.get(), buffer.data(), byteCount, &read, nullptr) || read != byteCount) {
        kelvoThrow<CPExceptionReadFile>(
            KELVO_THROW_SITE("CPExceptionReadFile", "SimpleFile::ReadFromTheFile"),
            "ReadFile() failed or didn't read the expected number of bytes, %u, for file %s with "
            "handle 0x%p %s",
            byteCount, m_fullFileName, static_cast<void*>(file.get()), lastErrorText());
    }
}

// Writes the whole content to a sibling, flushes it and renames it over the target, so a failure
// before the rename leaves the old content in place.
void SimpleFile::WriteTheFile(const ByteBuffer& buffer, FileAttributeActionEnum action) {
    static constexpr const char* kFunction = "SimpleFile::WriteTheFile";
    clearReadOnlyWhenAsked(m_fullFileName, action);
    // The target must take a write as CREATE_ALWAYS would: not read-only, not
    // a folder, not held by a handle that refuses writers.
    if (win::GetFileAttributesW(m_fullFileName) != win::INVALID_FILE_ATTRIBUTES) {
        // OPEN_EXISTING leaves the content as it is. The probe closes at the end of this block, so
        // it is not still open on the target when the rename comes.
        ScopedFileHandle probe(
            openFile(m_fullFileName, win::GENERIC_WRITE, kFullSharing, win::OPEN_EXISTING));
        if (!probe.valid()) {
            throwCreateForWriting(m_fullFileName, kFunction);
        }
    }
    ScopedFileHandle sibling(win::INVALID_HANDLE_VALUE);
    const CXString siblingFile = createSibling(m_fullFileName, sibling);
    const win::DWORD size = buffer.getDword();
    win::DWORD written = 0;
    // An empty buffer skips the write, and the empty sibling then replaces the target.
    if (size > 0 && (!win::WriteFile(sibling.get(), buffer.data(), size, &written, nullptr) ||
                     written != size)) {
        // Saved for the message, because discardSibling resets the held handle.
        const win::HANDLE handle = sibling.get();
        discardSibling(sibling, siblingFile);
        throwWriteFailed(written, size, m_fullFileName, handle, kFunction);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (!win::FlushFileBuffers(sibling.get())) {
        const win::HANDLE handle = sibling.get();
        discardSibling(sibling, siblingFile);
        throwWriteFailed(written, size, m_fullFileName, handle, kFunction);
    }
    sibling.close();
    // The whole file is replaced, so the target then has the sibling's attributes and not those of
    // the old file.
    if (!win::MoveFileExW(siblingFile, m_fullFileName,
                          win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_WRITE_THROUGH)) {
        discardSibling(sibling, siblingFile);
        throwCreateForWriting(m_fullFileName, kFunction);
    }
}

// Changes the file in place, without a sibling, so a failed write may leave part of the range
// changed.
void SimpleFile::WriteToTheFile(win::DWORD shareMode, win::DWORD position, win::DWORD byteCount,
                                unsigned char* const data, FileAttributeActionEnum action) {
    static constexpr const char* kFunction = "SimpleFile::WriteToTheFile";
    clearReadOnlyWhenAsked(m_fullFileName, action);
    // OPEN_ALWAYS creates a missing file and does not cut an existing one: 3 bytes at position 4
    // of a 10-byte file replace bytes 4 to 6 and the length stays 10.
    const ScopedFileHandle file(
        openFile(m_fullFileName, win::GENERIC_WRITE, shareMode, win::OPEN_ALWAYS));
    if (!file.valid()) {
        throwCreateForWriting(m_fullFileName, kFunction);
    }
    // The same position range holds as in ReadFromTheFile. A file created by the open above
    // remains when this throws.
    if (win::SetFilePointer(file.get(), static_cast<win::LONG>(position), nullptr,
                            win::FILE_BEGIN) == win::INVALID_SET_FILE_POINTER) {
        kelvoThrow<CPExceptionWriteFile>(
            KELVO_THROW_SITE("CPExceptionWriteFile", kFunction),
            "Preparing to write: SetFilePointer() failed for position %u in file %s with handle "
            "0x%p %s",
            position, m_fullFileName, static_cast<void*>(file.get()), lastErrorText());
    }
    win::DWORD written = 0;
    // A byteCount of 0 writes nothing and succeeds, though the open may have created the file.
    if (!win::WriteFile(file.get(), data, byteCount, &written, nullptr) || written != byteCount) {
        throwWriteFailed(written, byteCount, m_fullFileName, file.get(), kFunction);
    }
}
