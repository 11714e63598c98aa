// CPStringNeedle: the bytes a CPString search or edit looks for, whatever form
// the caller gave them in: a text (its bytes; a null char const* is the empty
// text), one byte, or one code point, which is encoded with validation here, so
// a value that is no code point raises utf8::CPExceptionInvalidCodePoint before
// anything is searched. A needle lives no longer than the call that made it.
#pragma once

#include "text/CPString.h"
#include "text/utf8/Checked.h"

#include <cstddef>
#include <string_view>

class CPStringNeedle {
public:
    explicit CPStringNeedle(const char* text) noexcept
        : external_(text == nullptr ? std::string_view() : std::string_view(text)) {}
    explicit CPStringNeedle(const CPString& text) noexcept
        : external_(text.utf8RawBytes(), text.sizeOfUtf8RawBytes().value()) {}
    explicit CPStringNeedle(char byte) noexcept : encoded_{byte}, encodedSize_(1) {}
    explicit CPStringNeedle(char32_t codePoint)
        : encodedSize_(static_cast<std::size_t>(utf8::append(codePoint, encoded_) - encoded_)) {}

    // Copies would point into the original's buffer.
    CPStringNeedle(const CPStringNeedle&) = delete;
    CPStringNeedle& operator=(const CPStringNeedle&) = delete;

    std::string_view bytes() const noexcept {
        return encodedSize_ == 0 ? external_ : std::string_view(encoded_, encodedSize_);
    }

private:
    std::string_view external_;
    char encoded_[4] = {};
    std::size_t encodedSize_ = 0;
};
