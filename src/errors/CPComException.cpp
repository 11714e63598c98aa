#include "errors/CPComException.h"

#include "errors/DebugContextCopy.h"
#include "errors/LastErrorPreserver.h"
#include "platform/kernel/Heap.h"
#include "platform/text/SystemMessages.h"
#include "text/format/SafeFormatWorker.h"

#include <cstdio>
#include <string>

namespace {

constexpr win::DWORD kFirstIDispatchError = 0x80040200u;
constexpr win::DWORD kLastIDispatchError = 0x8004FFFFu;

std::u16string asciiToWide(const char* text) {
    std::u16string wide;
    for (; *text != '\0'; ++text) {
        wide += static_cast<char16_t>(*text);
    }
    return wide;
}

// The text a system without a message for the HRESULT gives: IDispatch errors
// are numbered from 0x80040200 (which itself has no number), all others are
// unknown.
std::u16string fallbackTextFor(win::HRESULT hresult) {
    const auto code = static_cast<win::DWORD>(hresult);
    char text[64];
    if (code > kFirstIDispatchError && code <= kLastIDispatchError) {
        std::snprintf(text, sizeof text, "IDispatch error #%d",
                      static_cast<int>(static_cast<win::WORD>(code - kFirstIDispatchError)));
    } else {
        std::snprintf(text, sizeof text, "Unknown error 0x%0X", code);
    }
    return asciiToWide(text);
}

// The system's text for the HRESULT, without the line break it ends with.
// Asking the system must not disturb the thread's last-error value.
std::u16string systemTextFor(win::HRESULT hresult) {
    const LastErrorPreserver keep;
    win::LPWSTR allocated = nullptr;
    const win::DWORD length =
        win::FormatMessageW(win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                win::FORMAT_MESSAGE_IGNORE_INSERTS,
                            nullptr, static_cast<win::DWORD>(hresult), win::LANG_USER_DEFAULT,
                            reinterpret_cast<win::LPWSTR>(&allocated), 0, nullptr);
    if (length == 0 || allocated == nullptr) {
        return fallbackTextFor(hresult);
    }
    std::u16string text(allocated, length);
    win::LocalFree(reinterpret_cast<win::HLOCAL>(allocated));
    if (text.ends_with(u"\r\n")) {
        text.resize(text.size() - 2);
    }
    return text;
}

} // namespace

CPComException::CPComException(std::string message, win::DWORD lastError,
                               DebugContextReference context, win::HRESULT hresult)
    : CPException(message.c_str(), lastError, DebugContextCopy(context)), hresult_(hresult) {
    InternalKelvoCP::FormatBuffer buffer;
    const std::u16string systemText = systemTextFor(hresult_);
    InternalKelvoCP::SafeFormatWorker(buffer, "%s HRESULT = 0x%x (%S).", getExceptionMessage(),
                                      static_cast<win::DWORD>(hresult_), systemText.c_str());
    setExceptionMessage(std::string(buffer.getText()));
}

CPComException::CPComException(const CPComException& other)
    : CPException(other), hresult_(other.hresult_) {}

CPComException& CPComException::operator=(const CPComException& other) {
    CPException::operator=(other);
    hresult_ = other.hresult_;
    return *this;
}

CPComException::~CPComException() = default;

void CPComException::Dump(DumpArgs) const {}

int CPComException::getExceptionTypeByNumericCode() const {
    return hresult_;
}

CXString CPComException::GetExceptionTypeByNumericCode() const {
    return CXString(u"071:000");
}

CXString CPComException::GetAdditionalExceptionDescription(const CPComException* exception) {
    CXString description;
    if (exception != nullptr) {
        const std::u16string systemText = systemTextFor(exception->hresult_);
        description.Format(u"COM Error HRESULT = 0x%x (%s).",
                           static_cast<win::DWORD>(exception->hresult_), systemText.c_str());
    }
    return description;
}
