// Shared helpers of the attribute suites: byte buffers from literals and the
// code and message of the CPException a call raises.
#pragma once

#include "errors/CPException.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace attributes_test {

inline ByteBuffer bytes(std::initializer_list<unsigned char> list) {
    return ByteBuffer(list);
}

struct Raised {
    int code = -1; // -1: nothing was raised
    std::string message;
};

inline Raised raisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const CPException& e) {
        return {e.getExceptionTypeByNumericCode(), e.getExceptionMessage()};
    }
    return {};
}

// CXString has no equality of its own (it compares as a pointer).
inline std::u16string u16(const CXString& text) {
    return std::u16string(static_cast<const char16_t*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

inline std::string shortage(unsigned int have, unsigned int need) {
    return "Cannot convert to the desired data type because the size of the source buffer is "
           "too small (" +
           std::to_string(have) + " bytes)! It needs to be at least " + std::to_string(need) +
           " bytes.";
}

} // namespace attributes_test
