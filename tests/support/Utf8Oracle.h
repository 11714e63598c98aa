// Test support: a small reference for UTF-8 and UTF-16, written independently of
// the library's codecs (bit arithmetic and re-encoding instead of range tables),
// for comparing them on exhaustive and random input.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

namespace corvane::testing {

inline bool isScalarValue(char32_t c) {
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

inline std::string oracleUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

inline std::u16string oracleUtf16(char32_t c) {
    if (c < 0x10000) {
        return std::u16string(1, static_cast<char16_t>(c));
    }
    const char32_t v = c - 0x10000;
    return {static_cast<char16_t>(0xD800 | (v >> 10)), static_cast<char16_t>(0xDC00 | (v & 0x3FF))};
}

// Decodes UTF-8 the way Windows and the Unicode Standard's recommendation do:
// a well-formed sequence gives its code point; otherwise the maximal subpart (the
// longest start of any well-formed sequence, at least one byte) gives one U+FFFD.
class Utf8ReferenceDecoder {
public:
    Utf8ReferenceDecoder() {
        for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
            if (!isScalarValue(c)) {
                continue;
            }
            const std::string bytes = oracleUtf8(c);
            for (std::size_t k = 1; k < bytes.size(); ++k) {
                prefixes_.insert(bytes.substr(0, k));
            }
        }
    }

    // invalid becomes true when a replacement was made.
    std::u16string decode(const std::string& bytes, bool& invalid) const {
        std::u16string out;
        invalid = false;
        std::size_t p = 0;
        while (p < bytes.size()) {
            char32_t c = 0;
            const std::size_t n = wellFormedLength(bytes, p, c);
            if (n != 0) {
                out += oracleUtf16(c);
                p += n;
                continue;
            }
            invalid = true;
            out += u'\uFFFD';
            std::size_t subpart = 1;
            for (std::size_t k = 3; k >= 2; --k) {
                if (p + k <= bytes.size() && prefixes_.count(bytes.substr(p, k)) != 0) {
                    subpart = k;
                    break;
                }
            }
            p += subpart;
        }
        return out;
    }

private:
    // The length of a well-formed sequence at p, or 0.
    static std::size_t wellFormedLength(const std::string& bytes, std::size_t p, char32_t& c) {
        for (std::size_t n = 1; n <= 4 && p + n <= bytes.size(); ++n) {
            const auto lead = static_cast<unsigned char>(bytes[p]);
            char32_t value = n == 1 ? lead : (lead & (0x7Fu >> n));
            for (std::size_t k = 1; k < n; ++k) {
                value = (value << 6) | (static_cast<unsigned char>(bytes[p + k]) & 0x3Fu);
            }
            if (isScalarValue(value) && oracleUtf8(value) == bytes.substr(p, n)) {
                c = value;
                return n;
            }
        }
        return 0;
    }

    std::unordered_set<std::string> prefixes_;
};

} // namespace corvane::testing
