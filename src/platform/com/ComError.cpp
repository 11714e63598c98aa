/*
 * Builds the message text of a COM error. The system's message table is asked first, and when it
 * has nothing a numbered text is formatted from the HRESULT.
 */
#include "platform/com/ComError.h"

#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/text/SystemMessages.h"

#include <cstdio>
#include <utility>

namespace win {

namespace {

constexpr DWORD kFirstIDispatchError = 0x80040200u;
constexpr DWORD kLastIDispatchError = 0x8004FFFFu;

// Widens unit by unit, which is correct only for ASCII input such as the formatted texts below.
std::u16string asciiToWide(const char* text) {
    std::u16string wide;
    for (; *text != '\0'; ++text) {
        wide += static_cast<char16_t>(*text);
    }
    return wide;
}

// IDispatch errors are numbered from 0x80040200 (which itself has no number).
std::u16string fallbackTextFor(HRESULT result) {
    const auto code = static_cast<DWORD>(result);
    char text[64];
    if (code > kFirstIDispatchError && code <= kLastIDispatchError) {
        // 0x80040205 gives number 5; the top of the range, 0x8004FFFF, gives 65023, which still
        // fits a WORD.
        std::snprintf(text, sizeof text, "IDispatch error #%d",
                      static_cast<int>(static_cast<WORD>(code - kFirstIDispatchError)));
    } else {
        std::snprintf(text, sizeof text, "Unknown error 0x%0X", code);
    }
    return asciiToWide(text);
}

} // namespace

_com_error::_com_error(HRESULT result, std::u16string source, std::u16string description)
    : result_(result), source_(std::move(source)), description_(std::move(description)) {}

_com_error::~_com_error() = default;

std::u16string _com_error::ErrorMessage() const {
    const DWORD kept = GetLastError();
    LPWSTR allocated = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast; the buffer received must go back through LocalFree.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result_), LANG_USER_DEFAULT,
        reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
    // Restored before the branch, so the fallback path keeps the caller's last-error value too.
    SetLastError(kept);
    if (length == 0 || allocated == nullptr) {
        return fallbackTextFor(result_);
    }
    std::u16string text(allocated, length);
    LocalFree(reinterpret_cast<HLOCAL>(allocated));
    if (text.ends_with(u"\r\n")) {
        text.resize(text.size() - 2);
    }
    return text;
}

} // namespace win
