// The two ways the library raises an exception.
//
// The reported throw (every ordinary site): keep the thread's last-error value,
// format the message, record the site with KC_ERR added, tell the exception
// facility (which may ask for a debugger break), then throw; the last-error
// value is put back on every way out, so the catcher reads the value the thread
// had when the site began.
//
// The direct throw (the format engine's own faults): a joined message,
// last-error value 0, flags KC_UTILDLL alone, no facility.
//
//   kelvoThrow<CPExceptionOutOfRange>(KELVO_THROW_SITE("CPExceptionOutOfRange", "Cls::fn"),
//                                     "Index %d is out of range", index);
//   kelvoThrowCarrying<utf8::CPExceptionInvalidUtf8>(site, octet, "message");
#pragma once

#include "errors/CPException.h"
#include "errors/LastErrorPreserver.h"
#include "errors/ThrowMessage.h"
#include "logging/DebugLoggingCategories.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

struct ThrowSite {
    const char* className; // the class name as written at the site
    const char* file;
    std::uint32_t line;
    const char* function; // the function text the location records
    std::uint64_t categories;
};

#define KELVO_THROW_SITE(classNameText, functionText)                                              \
    ThrowSite {                                                                                    \
        classNameText, __FILE__, static_cast<std::uint32_t>(__LINE__), functionText, KC_UTILDLL    \
    }
// A site of code with a category of its own (KC_REGISTRY, KC_COMPRESS, ...).
#define KELVO_THROW_SITE_IN(classNameText, functionText, category)                                 \
    ThrowSite {                                                                                    \
        classNameText, __FILE__, static_cast<std::uint32_t>(__LINE__), functionText,               \
            KC_UTILDLL | (category)                                                                \
    }

namespace KelvoThrowDetail {

template <class E, class... Extra>
[[noreturn]] void raiseWithMessage(const ThrowSite& site, std::string&& message,
                                   win::DWORD savedValue, Extra... extra) {
    SavedLastErrorCode secondHolder(savedValue);
    DebugContextReference location(site.file, site.line, site.function, site.categories);
    location.addFlags(KC_ERR);
    if (CPException::allowForExceptionDebug(site.className, message, savedValue,
                                            DebugContextReference(location))) {
        CPException::SafeDebugBreak();
    }
    if constexpr (std::is_constructible_v<E, std::string, win::DWORD, DebugContextReference,
                                          Extra...>) {
        throw E(std::move(message), savedValue, location, extra...);
    } else {
        throw E(std::move(message), savedValue, DebugContextCopy(location), extra...);
    }
}

inline win::DWORD readLastErrorForThrow() noexcept {
    LastErrorPreserver preserver;
    return preserver.value();
}

} // namespace KelvoThrowDetail

template <class E, class... Args>
[[noreturn]] void kelvoThrow(const ThrowSite& site, const char* format, const Args&... args) {
    SavedLastErrorCode firstHolder(KelvoThrowDetail::readLastErrorForThrow());
    std::string message = KelvoThrowDetail::formatThrowMessage(format, args...);
    KelvoThrowDetail::raiseWithMessage<E>(site, std::move(message), firstHolder.value());
}

// A reported throw of a class that carries one more value (a code point, an
// octet, a UTF-16 unit, an HRESULT or a parse code).
template <class E, class Extra, class... Args>
[[noreturn]] void kelvoThrowCarrying(const ThrowSite& site, Extra extra, const char* format,
                                     const Args&... args) {
    SavedLastErrorCode firstHolder(KelvoThrowDetail::readLastErrorForThrow());
    std::string message = KelvoThrowDetail::formatThrowMessage(format, args...);
    KelvoThrowDetail::raiseWithMessage<E>(site, std::move(message), firstHolder.value(), extra);
}

// The direct throw of the format engine's own faults.
template <class E>
[[noreturn]] void kelvoThrowDirect(const char* file, std::uint32_t line, const char* function,
                                   std::string message) {
    throw E(std::move(message), 0,
            DebugContextCopy(DebugContextReference(file, line, function, KC_UTILDLL)));
}
