/*
 * Moves text and bytes between resources, files, the clipboard and COM streams. The two stream
 * creators share one helper that copies the bytes into global memory owned by the new stream, so
 * the caller's buffer may go away afterwards. The resource reader likewise returns its own copy,
 * as a standard stream. Null, false or 0 tells of failure; CreateReadOnlyIStreamFromFile also lets
 * SimpleFile's exceptions through.
 */
#include "system/desktop/WindowsDesktopUtilities.h"

#include "errors/DebugUtilities.h"
#include "platform/com/Stream.h"
#include "platform/desktop/Clipboard.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/resources/Resources.h"
#include "system/files/SimpleFile.h"
#include "values/ByteBuffer.h"

#include <cstring>
#include <sstream>
#include <string>

namespace {

constexpr const char* kResourceStreamFunction = "getWindowsResourceTextDataAsStream()";
constexpr win::DWORD kCopyBlockSize = 4096;
constexpr unsigned char kCarriageReturn = 13;

void reportResourceFailure(const std::string& detail) {
    // The last error is read here, so this must run before any other call can replace it.
    DebugUtilities::reportErrorForLowLevelUtilities(
        DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), true) + detail,
        kResourceStreamFunction);
}

// A copy of the bytes in fixed global memory under a new stream that frees it
// on release, sought to its start.
bool streamOverCopy(win::IStream** stream, const unsigned char* bytes, win::DWORD count) {
    const win::HGLOBAL memory = win::GlobalAlloc(win::GMEM_FIXED, count);
    if (memory == nullptr) {
        return false;
    }
    void* locked = win::GlobalLock(memory);
    if (locked == nullptr) {
        win::GlobalFree(memory);
        return false;
    }
    std::memcpy(locked, bytes, count);
    win::GlobalUnlock(memory);
    // Ownership passes to the stream only when this call succeeds, so a failure up to here frees
    // the memory by hand and nothing after it may.
    if (win::FAILED(win::CreateStreamOnHGlobal(memory, win::TRUE, stream))) {
        win::GlobalFree(memory);
        return false;
    }
    win::LARGE_INTEGER start{};
    return win::SUCCEEDED((*stream)->Seek(start, win::STREAM_SEEK_SET, nullptr));
}

} // namespace

std::unique_ptr<std::istream> WindowsDesktopUtilities::getWindowsResourceTextDataAsStream(
    win::HINSTANCE module, unsigned short resourceNameId, unsigned short resourceTypeId) {
    // Both ids are numbers, which MAKEINTRESOURCEW packs into the pointer arguments that
    // FindResourceW expects.
    const win::HRSRC found = win::FindResourceW(module, win::MAKEINTRESOURCEW(resourceNameId),
                                                win::MAKEINTRESOURCEW(resourceTypeId));
    if (found == nullptr) {
        reportResourceFailure(
            ": failed ::FindResource(resourceNameID=" + std::to_string(resourceNameId) +
            ", resourceTypeID=" + std::to_string(resourceTypeId) + ")");
        return nullptr;
    }
    const win::HGLOBAL loaded = win::LoadResource(module, found);
    if (loaded == nullptr) {
        reportResourceFailure(": failed ::LoadResource()");
        return nullptr;
    }
    const win::DWORD size = win::SizeofResource(module, found);
    const auto* bytes = static_cast<const unsigned char*>(win::LockResource(loaded));
    // An empty resource counts as a failure too and gives null, not an empty stream.
    if (bytes == nullptr || size == 0) {
        reportResourceFailure(": failed ::LockResource()");
        return nullptr;
    }
    std::string text;
    // The size is an upper bound, since carriage returns and everything from the first zero byte
    // on are left out.
    text.reserve(size);
    // The text ends at the first zero byte or at the resource's size, so it needs no terminator.
    // The bytes a, CR, LF, b, 0, c become a, LF, b.
    for (win::DWORD i = 0; i < size && bytes[i] != 0; ++i) {
        if (bytes[i] != kCarriageReturn) {
            text.push_back(static_cast<char>(bytes[i]));
        }
    }
    return std::make_unique<std::istringstream>(std::move(text));
}

int WindowsDesktopUtilities::PutStringOnClipboard(const win::WCHAR* text, win::HWND owner) {
    if (text == nullptr) {
        return win::FALSE; // nothing to copy; the clipboard is left alone
    }
    // Once this succeeds, each way out must close the clipboard, or other programs stay locked out
    // of it.
    if (!win::OpenClipboard(owner)) {
        return win::FALSE;
    }
    if (!win::EmptyClipboard()) {
        win::CloseClipboard();
        return win::FALSE;
    }
    const std::size_t length = std::char_traits<char16_t>::length(text);
    // The terminating NUL is copied too, as CF_UNICODETEXT needs it: "abc" takes (3 + 1) * 2 = 8
    // bytes.
    const win::SIZE_T bytes = (length + 1) * sizeof(win::WCHAR);
    // Clipboard data must be in moveable memory, unlike the fixed block under the streams.
    const win::HGLOBAL memory = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes);
    if (memory == nullptr) {
        win::CloseClipboard();
        return win::FALSE;
    }
    void* locked = win::GlobalLock(memory);
    if (locked == nullptr) {
        win::GlobalFree(memory);
        win::CloseClipboard();
        return win::FALSE;
    }
    std::memcpy(locked, text, bytes);
    win::GlobalUnlock(memory);
    win::SetClipboardData(win::CF_UNICODETEXT, memory);
    win::CloseClipboard();
    return win::TRUE;
}

bool WindowsDesktopUtilities::CreateReadOnlyIStreamFromBuffer(win::IStream** stream,
                                                              const unsigned char* bytes,
                                                              win::DWORD count) {
    if (stream == nullptr || bytes == nullptr || count == 0) {
        return false;
    }
    return streamOverCopy(stream, bytes, count);
}

win::DWORD WindowsDesktopUtilities::CreateReadOnlyIStreamFromFile(win::IStream** stream,
                                                                  const CXString& path) {
    const win::DWORD attributes = win::GetFileAttributesW(path);
    // The path must name an existing file, not a folder; a missing file is answered with 0 here,
    // where ReadTheFile would throw.
    if (stream == nullptr || attributes == win::INVALID_FILE_ATTRIBUTES ||
        (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return 0;
    }
    ByteBuffer contents;
    // The 0 sets no limit of the caller's own. A file that exists but cannot be opened or read
    // throws here, while an empty one gives 0 below.
    SimpleFile(path, SimpleFile::CHARACTER_ENCODING_AS_STORED).ReadTheFile(contents, 0);
    if (contents.size() == 0) {
        return 0;
    }
    return streamOverCopy(stream, contents.GetAddress(), contents.getDword()) ? contents.getDword()
                                                                              : 0;
}

// Copies in blocks of 4096 bytes, from the stream's current position on, and returns how many
// bytes the stream took. A file of 10000 bytes is read as 4096, 4096 and 1808 bytes, and a fourth
// read of 0 ends the loop.
win::DWORD WindowsDesktopUtilities::CopyFileContentsToIStream(const CXString& path,
                                                              win::IStream* stream) {
    if (stream == nullptr) {
        return 0;
    }
    const win::HANDLE file =
        win::CreateFileW(path, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING,
                         win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        return 0;
    }
    std::vector<unsigned char> block(kCopyBlockSize, 0);
    win::DWORD total = 0;
    for (;;) {
        win::DWORD read = 0;
        // A read error ends the loop just as the end of the file does, so the result is then the
        // count copied so far.
        if (!win::ReadFile(file, block.data(), kCopyBlockSize, &read, nullptr) || read == 0) {
            break;
        }
        win::ULONG written = 0;
        stream->Write(block.data(), read, &written);
        if (written == 0) {
            break;
        }
        total += written;
    }
    win::CloseHandle(file);
    return total;
}
