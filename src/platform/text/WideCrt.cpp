/*
 * Implements the wide string functions as plain loops over 16-bit units that run to the
 * terminating zero. Pointers are used unchecked, so each text must be non-null and terminated.
 * Case mapping goes through towupper and towlower to the runtime locale's functions, and _wcsicmp
 * and the in-place converters build on these two.
 */
#include "platform/text/WideCrt.h"

#include "platform/text/CrtLocaleCase.h"

#include <cstdint>
#include <limits>

namespace win {
namespace {

// The terminator ends the set and is never a member, so a ch of 0 gives false.
bool isInSet(WCHAR ch, const WCHAR* set) noexcept {
    for (; *set != 0; ++set) {
        if (*set == ch) {
            return true;
        }
    }
    return false;
}

// A text shorter than the prefix is not overrun: its zero differs from the prefix unit and ends
// the loop.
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
        // Tested before the end check, so that a search for 0 returns the terminator instead of
        // null.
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
    // The zero test is what stops at the end of the text, since isInSet never reports the
    // terminator.
    while (text[count] != 0 && !isInSet(text[count], set)) {
        ++count;
    }
    return count;
}

WCHAR towupper(WCHAR ch) noexcept {
    return crtWideToUpper(ch);
}

WCHAR towlower(WCHAR ch) noexcept {
    return crtWideToLower(ch);
}

int iswspace(WCHAR ch) noexcept {
    if (ch < 0x80) {
        return (ch == u' ' || (ch >= 0x09 && ch <= 0x0D)) ? 1 : 0;
    }
    return crtWideIsSpace(ch) ? 1 : 0;
}

int _wcsicmp(const WCHAR* left, const WCHAR* right) noexcept {
    for (;; ++left, ++right) {
        // Folding to lower case decides the order too: '_' (0x5F) sorts before 'A', which is
        // compared as 'a' (0x61).
        const int l = towlower(*left);
        const int r = towlower(*right);
        // Equal units that are both 0 mean both texts ended together, giving 0; a shorter text
        // meets its zero first and sorts lower.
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
    // Stops when the ends meet or are adjacent: "abc" swaps a and c and leaves b. An empty text
    // starts at a distance of 0 and is left alone.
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
    // Holds the digits without their sign. 64 bits leave room for one more multiplication by 10
    // after saturation, so the sum cannot overflow however many digits follow.
    std::int64_t magnitude = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        magnitude = magnitude * 10 + (*text - u'0');
        if (magnitude > kLimit) {
            magnitude = kLimit + 1; // saturated; keep reading the digits
        }
    }
    if (negative) {
        // kLimit is 2147483648, so "-2147483648" gives the minimum exactly and larger magnitudes
        // are clamped to it.
        return magnitude >= kLimit ? std::numeric_limits<int>::min() : static_cast<int>(-magnitude);
    }
    // 2147483648 is already one too many on the positive side, so equality clamps to 2147483647
    // here.
    return magnitude >= kLimit ? std::numeric_limits<int>::max() : static_cast<int>(magnitude);
}

} // namespace win
