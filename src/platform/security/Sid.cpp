/*
 * Builds, checks and prints SIDs kept as one byte vector: an 8-byte header followed by four bytes
 * per sub-authority. Text passes through fromText and readNumber to the vector constructor, which
 * encodes it, while raw bytes are copied by fromBytes only after validLength accepts them. The
 * accessors read back from the same bytes, and narrowText is built on those accessors. A
 * default-made Sid has no bytes at all, so the readers treat that state apart.
 */
#include "platform/security/Sid.h"

#include <charconv>

namespace win {
namespace {

constexpr std::size_t kHeaderSize = 8;

// Each byte is widened to DWORD before shifting, because a byte of 0x80 or more shifted by 24 as a
// plain int would reach the sign bit. Reading byte by byte also needs no alignment.
DWORD readLe32(const BYTE* bytes) noexcept {
    return DWORD{bytes[0]} | DWORD{bytes[1]} << 8 | DWORD{bytes[2]} << 16 | DWORD{bytes[3]} << 24;
}

// Reads digits (decimal, or hexadecimal after "0x") up to the next dash or the
// end; false when there are none, or other characters, or the value passes max.
bool readNumber(std::u16string_view& text, std::uint64_t max, std::uint64_t& value) {
    int base = 10;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    value = 0;
    std::size_t used = 0;
    for (; used < text.size() && text[used] != u'-'; ++used) {
        const char16_t c = text[used];
        int digit = -1;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        }
        // Tests before multiplying, so value never passes max or wraps. With max 4294967295 and
        // value 429496729, digit 5 gives a limit of 429496729 and is accepted, while digit 6 gives
        // 429496728 and is refused.
        if (digit < 0 || value > (max - static_cast<std::uint64_t>(digit)) / base) {
            return false;
        }
        value = value * base + static_cast<std::uint64_t>(digit);
    }
    text.remove_prefix(used);
    return used > 0;
}

} // namespace

Sid::Sid(std::uint64_t authority, std::initializer_list<DWORD> subAuthorities)
    : Sid(authority, std::vector<DWORD>(subAuthorities)) {}

// The authority is stored high byte first but each sub-authority low byte first. S-1-5-21 becomes
// 01 01, then 00 00 00 00 00 05, then 15 00 00 00. Authority bits above the 48th are dropped.
Sid::Sid(std::uint64_t authority, const std::vector<DWORD>& subAuthorities) {
    const std::size_t count = std::min<std::size_t>(subAuthorities.size(), SID_MAX_SUB_AUTHORITIES);
    bytes_.resize(kHeaderSize + 4 * count);
    bytes_[0] = SID_REVISION;
    bytes_[1] = static_cast<BYTE>(count);
    for (int i = 0; i < 6; ++i) {
        bytes_[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (int b = 0; b < 4; ++b) {
            bytes_[kHeaderSize + 4 * i + b] =
                static_cast<BYTE>(subAuthorities.begin()[i] >> (8 * b));
        }
    }
}

std::size_t Sid::validLength(const void* bytes, std::size_t available) noexcept {
    const auto* sid = static_cast<const BYTE*>(bytes);
    if (sid == nullptr || available < kHeaderSize || sid[0] != SID_REVISION ||
        sid[1] > SID_MAX_SUB_AUTHORITIES) {
        return 0;
    }
    // The count byte sets the length: five sub-authorities need 8 + 20 = 28 bytes, so 27 available
    // bytes yield 0. Bytes after the SID are allowed and not counted.
    const std::size_t length = kHeaderSize + 4u * sid[1];
    return length <= available ? length : 0;
}

std::optional<Sid> Sid::fromBytes(const void* bytes, std::size_t available) {
    const std::size_t length = validLength(bytes, available);
    if (length == 0) {
        return std::nullopt;
    }
    Sid sid;
    const auto* begin = static_cast<const BYTE*>(bytes);
    sid.bytes_.assign(begin, begin + length);
    return sid;
}

std::optional<Sid> Sid::fromText(std::u16string_view text) {
    if (text.size() < 4 || (text[0] != u'S' && text[0] != u's') || text.substr(1, 3) != u"-1-") {
        return std::nullopt;
    }
    text.remove_prefix(4);
    std::uint64_t authority = 0;
    if (!readNumber(text, 0xFFFFFFFFFFFFull, authority)) {
        return std::nullopt;
    }
    std::vector<DWORD> subAuthorities;
    // readNumber stops only at a dash or at the end, so text left here starts with a dash. A
    // trailing dash, as in "S-1-5-", leaves no digits for the next readNumber and the whole text
    // is refused.
    while (!text.empty()) {
        std::uint64_t value = 0;
        text.remove_prefix(1); // the dash
        if (subAuthorities.size() == SID_MAX_SUB_AUTHORITIES ||
            !readNumber(text, 0xFFFFFFFFull, value)) {
            return std::nullopt;
        }
        subAuthorities.push_back(static_cast<DWORD>(value));
    }
    return Sid(authority, subAuthorities);
}

std::string Sid::narrowText() const {
    if (bytes_.empty()) {
        return {};
    }
    // A 64-bit number has at most 20 decimal digits, so to_chars cannot run out of room here and
    // its error result needs no check.
    char digits[24];
    std::string out = "S-1-";
    const std::uint64_t value = authority();
    if (value >> 32 != 0) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += "0x";
        for (int i = 0; i < 6; ++i) {
            out += kHex[bytes_[2 + i] >> 4];
            out += kHex[bytes_[2 + i] & 15];
        }
    } else {
        out.append(digits, std::to_chars(digits, digits + sizeof(digits), value).ptr);
    }
    for (std::size_t i = 0; i < subAuthorityCount(); ++i) {
        out += '-';
        out.append(digits, std::to_chars(digits, digits + sizeof(digits), subAuthority(i)).ptr);
    }
    return out;
}

std::u16string Sid::text() const {
    const std::string narrow = narrowText();
    return {narrow.begin(), narrow.end()};
}

std::uint64_t Sid::authority() const noexcept {
    std::uint64_t value = 0;
    // The size test makes an empty Sid answer 0 instead of reading past the vector.
    for (std::size_t i = 0; i < 6 && 2 + i < bytes_.size(); ++i) {
        value = value << 8 | bytes_[2 + i];
    }
    return value;
}

DWORD Sid::subAuthority(std::size_t index) const noexcept {
    return index < subAuthorityCount() ? readLe32(bytes_.data() + kHeaderSize + 4 * index) : 0;
}

bool Sid::startsWith(const Sid& prefix) const noexcept {
    if (prefix.empty() || empty() || prefix.subAuthorityCount() > subAuthorityCount()) {
        return false;
    }
    // Comparison starts at byte 2 because the count byte differs between a SID and its longer
    // relatives. S-1-5-21 is thus a prefix of S-1-5-21-7, and of itself. The count check above
    // guarantees enough bytes on this side.
    return std::equal(prefix.bytes_.begin() + 2, prefix.bytes_.end(), bytes_.begin() + 2);
}

} // namespace win
