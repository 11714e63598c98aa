/*
 * Gives the byte-string file calls by converting their text through the ANSI code page and handing
 * the work to the wide-character calls. Input goes through toWide, whose empty optional means the
 * last error is already set; results come back through toAnsi. Each public function runs its body
 * inside guarded, so an exception from a string allocation never crosses the noexcept boundary.
 */
#include "platform/kernel/AnsiFiles.h"

#include "platform/WinError.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/text/CodePage.h"

#include <cstring>
#include <optional>
#include <string>

namespace win {

namespace {

using machine::FaultPoint;

std::optional<std::u16string> toWide(LPCSTR text) {
    if (text == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    if (*text == '\0') {
        return std::u16string();
    }
    // The length -1 makes the count include the terminator, so "abc" needs 4 units and is cut back
    // to 3 below.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (needed <= 0) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    std::u16string wide(static_cast<std::size_t>(needed), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), needed);
    wide.resize(static_cast<std::size_t>(needed - 1));
    return wide;
}

std::string toAnsi(const char16_t* wide) {
    const int needed = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return std::string();
    }
    std::string text(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text.data(), needed, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(needed - 1));
    return text;
}

// Runs body, turning memory exhaustion into ERROR_NOT_ENOUGH_MEMORY.
template <class R, class F>
R guarded(FaultPoint point, R failure, F&& body) noexcept {
    // An injected failure returns before body runs, so nothing on disk is touched.
    if (machine::failsByInjection(point)) {
        return failure;
    }
    try {
        return body();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failure;
    }
}

DWORD tempPath(DWORD bufferLength, LPSTR buffer) {
    char16_t wide[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, wide);
    if (length == 0 || length > MAX_PATH) {
        return 0;
    }
    const std::string text = toAnsi(wide);
    // The size must leave room for the terminator: a path of 8 bytes with bufferLength 8 copies
    // nothing and returns 9, while with 9 it is copied and returns 8. A caller tells the two apart
    // by comparing the result with bufferLength.
    if (buffer == nullptr || text.size() >= bufferLength) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

UINT tempFileName(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR out) {
    const std::optional<std::u16string> folder = toWide(pathName);
    const std::optional<std::u16string> start =
        prefix == nullptr ? std::u16string() : toWide(prefix);
    if (!folder || !start || out == nullptr) {
        if (out == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
        }
        return 0;
    }
    char16_t wide[MAX_PATH];
    const UINT number = GetTempFileNameW(folder->c_str(), start->c_str(), unique, wide);
    if (number == 0) {
        return 0;
    }
    const std::string text = toAnsi(wide);
    // Checked again after conversion, because one UTF-16 unit can take several bytes. The caller's
    // buffer must hold MAX_PATH bytes, terminator included, as no size is passed.
    if (text.size() >= MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return number;
}

} // namespace

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) noexcept {
    return guarded(FaultPoint::GetTempPathA, DWORD{0},
                   [&] { return tempPath(bufferLength, buffer); });
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) noexcept {
    // Qualified because the parameter tempFileName hides the helper of that name.
    return guarded(FaultPoint::GetTempFileNameA, UINT{0},
                   [&] { return ::win::tempFileName(pathName, prefix, unique, tempFileName); });
}

BOOL CreateDirectoryA(LPCSTR pathName, SECURITY_ATTRIBUTES* security) noexcept {
    return guarded(FaultPoint::CreateDirectoryA, FALSE, [&]() -> BOOL {
        const std::optional<std::u16string> name = toWide(pathName);
        // A failed conversion gives FALSE and keeps the error toWide set.
        return name ? CreateDirectoryW(name->c_str(), security) : FALSE;
    });
}

BOOL DeleteFileA(LPCSTR fileName) noexcept {
    return guarded(FaultPoint::DeleteFileA, FALSE, [&]() -> BOOL {
        const std::optional<std::u16string> name = toWide(fileName);
        return name ? DeleteFileW(name->c_str()) : FALSE;
    });
}

} // namespace win
