// The exceptions of the UTF-8 layer: utf8::exception answers no code of its own;
// its four classes answer 1001 to 1004 and keep the offending value.
#pragma once

#include "errors/CPException.h"

#include <cstdint>

namespace utf8 {

// Common base that lets one handler for utf8::exception take all four classes below, while a
// handler for CPException takes them as well.
class KELVO_API exception : public CPException {
public:
    // The last-error value comes in as an argument and is not read here, so what is kept is the
    // value the caller captured, whatever later calls set.
    exception(std::string&& message, win::DWORD lastError, DebugContextCopy context)
        : CPException(std::move(message), lastError, std::move(context)) {}
    // Copy and move are spelled out because the declared destructor would otherwise suppress the
    // implicit moves, and moving would silently become copying.
    exception(const exception&) = default;
    exception(exception&&) = default;
    exception& operator=(const exception&) = default;
    exception& operator=(exception&&) = default;
    ~exception() override;
};

class KELVO_API CPExceptionInvalidCodePoint : public exception {
public:
    // Public and static, so a code can be compared without an object; the override returns this
    // same constant.
    static constexpr int kNumericCode = 1001;
    // The full 32 bits are kept, so a value beyond the Unicode range, such as 0x110000, is
    // reported unchanged.
    CPExceptionInvalidCodePoint(std::string&& message, win::DWORD lastError,
                                DebugContextCopy context, std::uint32_t codePoint)
        : exception(std::move(message), lastError, std::move(context)), codePoint_(codePoint) {}
    ~CPExceptionInvalidCodePoint() override;
    int getExceptionTypeByNumericCode() const override;
    std::uint32_t codePoint() const noexcept { return codePoint_; }

private:
    std::uint32_t codePoint_;
};

class KELVO_API CPExceptionInvalidUtf8 : public exception {
public:
    static constexpr int kNumericCode = 1002;
    // One byte is enough here, for example 0xFF, which no valid UTF-8 text contains.
    CPExceptionInvalidUtf8(std::string&& message, win::DWORD lastError, DebugContextCopy context,
                           std::uint8_t octet)
        : exception(std::move(message), lastError, std::move(context)), octet_(octet) {}
    ~CPExceptionInvalidUtf8() override;
    int getExceptionTypeByNumericCode() const override;
    std::uint8_t octet() const noexcept { return octet_; }

private:
    std::uint8_t octet_;
};

class KELVO_API CPExceptionInvalidUtf16 : public exception {
public:
    static constexpr int kNumericCode = 1003;
    // Holds one 16-bit unit, for example an unpaired surrogate such as 0xD800.
    CPExceptionInvalidUtf16(std::string&& message, win::DWORD lastError, DebugContextCopy context,
                            std::uint16_t unit)
        : exception(std::move(message), lastError, std::move(context)), unit_(unit) {}
    ~CPExceptionInvalidUtf16() override;
    int getExceptionTypeByNumericCode() const override;
    std::uint16_t unit() const noexcept { return unit_; }

private:
    std::uint16_t unit_;
};

// Adds no value of its own to the message, last error and context of the base.
class KELVO_API CPExceptionNotEnoughRoom : public exception {
public:
    static constexpr int kNumericCode = 1004;
    CPExceptionNotEnoughRoom(std::string&& message, win::DWORD lastError, DebugContextCopy context)
        : exception(std::move(message), lastError, std::move(context)) {}
    ~CPExceptionNotEnoughRoom() override;
    int getExceptionTypeByNumericCode() const override;
};

} // namespace utf8
