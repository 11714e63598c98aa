// The one argument of a conversion that the C runtime prints, reduced to the
// few forms the runtime is handed: a 32- or 64-bit integer with its
// signedness, a double, a pointer, or a NUL-terminated UTF-8 text.
#pragma once

#include <cstdint>

namespace InternalKelvoCP {

struct CrtArgument {
    enum class Kind : std::uint8_t {
        Signed32,
        Unsigned32,
        Signed64,
        Unsigned64,
        Floating,
        Text,
        Pointer
    };

    Kind kind;
    // Integers widened to 64 bits as their own type widens (with the sign for
    // a signed type); for Text and Pointer the address.
    std::uint64_t bits;
    double floating;
    const char* text; // Text only; may be null

    static CrtArgument signed32(std::int32_t value) noexcept {
        return {Kind::Signed32, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)), 0.0,
                nullptr};
    }
    static CrtArgument unsigned32(std::uint32_t value) noexcept {
        return {Kind::Unsigned32, value, 0.0, nullptr};
    }
    static CrtArgument signed64(std::int64_t value) noexcept {
        return {Kind::Signed64, static_cast<std::uint64_t>(value), 0.0, nullptr};
    }
    static CrtArgument unsigned64(std::uint64_t value) noexcept {
        return {Kind::Unsigned64, value, 0.0, nullptr};
    }
    static CrtArgument floatingPoint(double value) noexcept {
        return {Kind::Floating, 0, value, nullptr};
    }
    static CrtArgument utf8Text(const char* value) noexcept {
        return {Kind::Text, reinterpret_cast<std::uintptr_t>(value), 0.0, value};
    }
    // A copy of the caller's text (narrowed wide text, an array without a NUL):
    // the runtime reads the copy, and a pointer conversion shows the address
    // of the caller's own text rather than that of a short-lived copy.
    static CrtArgument utf8TextCopy(const char* copy, const void* original) noexcept {
        return {Kind::Text, reinterpret_cast<std::uintptr_t>(original), 0.0, copy};
    }
    static CrtArgument pointer(const void* value) noexcept {
        return {Kind::Pointer, reinterpret_cast<std::uintptr_t>(value), 0.0, nullptr};
    }

    bool isSigned() const noexcept { return kind == Kind::Signed32 || kind == Kind::Signed64; }
};

} // namespace InternalKelvoCP
