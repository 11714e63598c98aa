// Formats the message of a throw site. Never throws for a bad format or
// argument and keeps the thread's last-error value.
#pragma once

#include "errors/LastErrorPreserver.h"

#include <cstdio>
#include <string>
#include <type_traits>

namespace KelvoThrowDetail {

// Interim message builder over the C runtime's printf, used until the library's
// own format engine takes over: text arguments pass as their bytes, integers
// widened to 64 bits so that both "%d" and "%ld" read them correctly.
template <class T>
auto printfArgument(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return value.c_str();
    } else if constexpr (requires { value.utf8Bytes(); }) {
        return value.utf8Bytes();
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return static_cast<long>(value);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<unsigned long>(value);
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<long>(value);
    } else {
        return value;
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <class... Args>
std::string formatThrowMessage(const char* format, const Args&... args) {
    LastErrorPreserver keep;
    if (format == nullptr) {
        return {};
    }
    if constexpr (sizeof...(Args) == 0) {
        return format;
    } else {
        const int length = std::snprintf(nullptr, 0, format, printfArgument(args)...);
        if (length <= 0) {
            return {};
        }
        std::string text(static_cast<std::size_t>(length), '\0');
        std::snprintf(text.data(), text.size() + 1, format, printfArgument(args)...);
        return text;
    }
}
#pragma GCC diagnostic pop

} // namespace KelvoThrowDetail
