#include "platform/text/WideCrt.h"

#include <cstdint>
#include <cwctype>
#include <limits>

namespace win {
namespace {

bool isSurrogate(WCHAR ch) noexcept {
    return ch >= 0xD800 && ch <= 0xDFFF;
}

// The Linux runtime maps 32-bit code points in the current locale; a mapping
// that would leave the 16-bit range keeps the unit as it is.
template <class Mapper>
WCHAR mapThroughRuntime(WCHAR ch, Mapper mapper) noexcept {
    if (isSurrogate(ch)) {
        return ch;
    }
    const std::wint_t mapped = mapper(static_cast<std::wint_t>(ch));
    if (mapped > 0xFFFF || isSurrogate(static_cast<WCHAR>(mapped))) {
        return ch;
    }
    return static_cast<WCHAR>(mapped);
}

bool isInSet(WCHAR ch, const WCHAR* set) noexcept {
    for (; *set != 0; ++set) {
        if (*set == ch) {
            return true;
        }
    }
    return false;
}

bool startsWith(const WCHAR* text, const WCHAR* prefix) noexcept {
    for (; *prefix != 0; ++text, ++prefix) {
        if (*text != *prefix) {
            return false;
        }
    }
    return true;
}

} // namespace

std::size_t wcslen(const WCHAR* text) noexcept {
    const WCHAR* end = text;
    while (*end != 0) {
        ++end;
    }
    return static_cast<std::size_t>(end - text);
}

const WCHAR* wcschr(const WCHAR* text, WCHAR ch) noexcept {
    for (;; ++text) {
        if (*text == ch) {
            return text;
        }
        if (*text == 0) {
            return nullptr;
        }
    }
}

const WCHAR* wcsrchr(const WCHAR* text, WCHAR ch) noexcept {
    const WCHAR* last = nullptr;
    for (;; ++text) {
        if (*text == ch) {
            last = text;
        }
        if (*text == 0) {
            return last;
        }
    }
}

const WCHAR* wcsstr(const WCHAR* text, const WCHAR* needle) noexcept {
    if (*needle == 0) {
        return text;
    }
    for (; *text != 0; ++text) {
        if (*text == *needle && startsWith(text, needle)) {
            return text;
        }
    }
    return nullptr;
}

std::size_t wcsspn(const WCHAR* text, const WCHAR* set) noexcept {
    std::size_t count = 0;
    while (text[count] != 0 && isInSet(text[count], set)) {
        ++count;
    }
    return count;
}

std::size_t wcscspn(const WCHAR* text, const WCHAR* set) noexcept {
    std::size_t count = 0;
    while (text[count] != 0 && !isInSet(text[count], set)) {
        ++count;
    }
    return count;
}

WCHAR towupper(WCHAR ch) noexcept {
    if (ch < 0x80) {
        return (ch >= u'a' && ch <= u'z') ? static_cast<WCHAR>(ch - 0x20) : ch;
    }
    return mapThroughRuntime(ch, [](std::wint_t c) { return std::towupper(c); });
}

WCHAR towlower(WCHAR ch) noexcept {
    if (ch < 0x80) {
        return (ch >= u'A' && ch <= u'Z') ? static_cast<WCHAR>(ch + 0x20) : ch;
    }
    return mapThroughRuntime(ch, [](std::wint_t c) { return std::towlower(c); });
}

int iswspace(WCHAR ch) noexcept {
    if (ch < 0x80) {
        return (ch == u' ' || (ch >= 0x09 && ch <= 0x0D)) ? 1 : 0;
    }
    if (isSurrogate(ch)) {
        return 0;
    }
    return std::iswspace(static_cast<std::wint_t>(ch)) != 0 ? 1 : 0;
}

int _wcsicmp(const WCHAR* left, const WCHAR* right) noexcept {
    for (;; ++left, ++right) {
        const int l = towlower(*left);
        const int r = towlower(*right);
        if (l != r || l == 0) {
            return l - r;
        }
    }
}

WCHAR* _wcsupr(WCHAR* text) noexcept {
    for (WCHAR* p = text; *p != 0; ++p) {
        *p = towupper(*p);
    }
    return text;
}

WCHAR* _wcslwr(WCHAR* text) noexcept {
    for (WCHAR* p = text; *p != 0; ++p) {
        *p = towlower(*p);
    }
    return text;
}

WCHAR* _wcsrev(WCHAR* text) noexcept {
    WCHAR* low = text;
    WCHAR* high = text + wcslen(text);
    while (high - low > 1) {
        --high;
        const WCHAR kept = *low;
        *low = *high;
        *high = kept;
        ++low;
    }
    return text;
}

int _wtoi(const WCHAR* text) noexcept {
    while (iswspace(*text) != 0) {
        ++text;
    }
    bool negative = false;
    if (*text == u'+' || *text == u'-') {
        negative = *text == u'-';
        ++text;
    }
    // Accumulate as a negative number so that INT32_MIN is representable.
    constexpr std::int64_t kLimit = -static_cast<std::int64_t>(std::numeric_limits<int>::min());
    std::int64_t magnitude = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        magnitude = magnitude * 10 + (*text - u'0');
        if (magnitude > kLimit) {
            magnitude = kLimit + 1; // saturated; keep reading the digits
        }
    }
    if (negative) {
        return magnitude >= kLimit ? std::numeric_limits<int>::min() : static_cast<int>(-magnitude);
    }
    return magnitude >= kLimit ? std::numeric_limits<int>::max() : static_cast<int>(magnitude);
}

} // namespace win
