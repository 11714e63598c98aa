// Test support for the compressed buffers: byte buffers written and shown as
// hex, seeded random data, a footer built by hand (a small oracle of the
// stored form) and a check of an exception's code and message.
#pragma once

#include "errors/CPException.h"
#include "values/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

namespace corvane::testing {

// "01 FF 43" -> three bytes.
inline ByteBuffer bufferFromHex(std::string_view hex) {
    ByteBuffer bytes;
    std::istringstream in{std::string(hex)};
    unsigned value = 0;
    while (in >> std::hex >> value) {
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

// Two upper-case digits a byte, blank-separated.
inline std::string hexOf(const unsigned char* bytes, std::size_t count) {
    std::string text;
    char digits[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += (i == 0 ? "" : " ");
        text += digits;
    }
    return text;
}

inline std::string hexOf(const ByteBuffer& bytes) {
    return hexOf(bytes.data(), bytes.size());
}

// The last count bytes as hex.
inline std::string hexTail(const ByteBuffer& bytes, std::size_t count) {
    return hexOf(bytes.data() + bytes.size() - count, count);
}

inline ByteBuffer randomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    ByteBuffer bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<unsigned char>(engine());
    }
    return bytes;
}

// Text-like data that compresses well but not trivially.
inline ByteBuffer wordyBytes(std::size_t count, std::uint32_t seed) {
    static constexpr std::string_view words[] = {"printer ", "queue ",   "driver ", "setting ",
                                                 "tray ",    "duplex ",  "color ",  "A4 ",
                                                 "letter ",  "staple\n", "punch ",  "job "};
    std::mt19937 engine(seed);
    ByteBuffer bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        const std::string_view word = words[engine() % std::size(words)];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    bytes.resize(count);
    return bytes;
}

inline void appendBigEndian(ByteBuffer& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// A "COM5" footer, written independently of the library.
inline ByteBuffer withCurrentFooter(ByteBuffer body, unsigned char format, std::int32_t level,
                                    std::uint32_t originalSize) {
    body.push_back(format);
    appendBigEndian(body, static_cast<std::uint32_t>(level));
    appendBigEndian(body, originalSize);
    body.insert(body.end(), {'C', 'O', 'M', '5'});
    return body;
}

template <class E, class F>
void expectThrowsWith(F&& callable, int code, const std::string& message) {
    try {
        callable();
        ADD_FAILURE() << "no exception was thrown; expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(e.getExceptionTypeByNumericCode(), code);
        EXPECT_EQ(std::string(e.getExceptionMessage()), message);
    }
}

} // namespace corvane::testing
