// A security identifier as a value: the SID's Windows bytes (see the layout
// table in SecurityTypes.h) in a vector, with its text form "S-1-5-21-...".
// Every decoder here takes a length, so bytes or text from outside (a stored
// descriptor, a caller's text) are checked before anything is read.
#pragma once

#include "CorvaneExport.h"
#include "platform/security/SecurityTypes.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

class KELVO_API Sid {
public:
    Sid() = default;
    // A SID of the given 48-bit identifier authority and sub-authorities
    // (at most 15; more are cut off).
    Sid(std::uint64_t authority, std::initializer_list<DWORD> subAuthorities);
    Sid(std::uint64_t authority, const std::vector<DWORD>& subAuthorities);

    // The length of the valid SID at bytes within available bytes, else 0.
    static std::size_t validLength(const void* bytes, std::size_t available) noexcept;
    // The SID at bytes when it is valid within available bytes.
    static std::optional<Sid> fromBytes(const void* bytes, std::size_t available);
    // "S-1-<authority>-<sub>..." (authority in decimal, or 0x and 12 hex
    // digits from 2^32 up, sub-authorities in decimal below 2^32, 0 to 15 of
    // them), or nothing when the text is not of that form.
    static std::optional<Sid> fromText(std::u16string_view text);

    std::u16string text() const;
    std::string narrowText() const;
    const BYTE* data() const noexcept { return bytes_.data(); }
    std::size_t size() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }
    std::uint64_t authority() const noexcept;
    BYTE subAuthorityCount() const noexcept { return bytes_.empty() ? 0 : bytes_[1]; }
    DWORD subAuthority(std::size_t index) const noexcept;
    // True when the SID begins with the authority and sub-authorities of prefix.
    bool startsWith(const Sid& prefix) const noexcept;

    friend bool operator==(const Sid& left, const Sid& right) noexcept {
        return left.bytes_ == right.bytes_;
    }

private:
    std::vector<BYTE> bytes_;
};

} // namespace win
