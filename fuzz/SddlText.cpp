// Decodes arbitrary UTF-16 text as SDDL: no crash and no over-read; a
// descriptor that decodes builds self-relative bytes that decode again to the
// same bytes, and that the access check can read.
#include "platform/security/AccessCheck.h"
#include "platform/security/SddlDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    std::optional<win::DescriptorModel> model;
    try {
        model = win::SddlDecoder::parse(text);
    } catch (const std::length_error&) {
        return 0; // more entries than an ACL holds
    }
    if (!model) {
        return 0;
    }
    std::vector<win::BYTE> bytes;
    try {
        bytes = win::DescriptorBytes::buildSelfRelative(*model);
    } catch (const std::length_error&) {
        return 0;
    }
    const std::optional<win::DescriptorModel> again =
        win::DescriptorBytes::parseSelfRelative(bytes.data(), bytes.size());
    check(again.has_value());
    check(win::DescriptorBytes::buildSelfRelative(*again) == bytes);
    const win::TokenData token(
        win::TokenData::Identity{win::Sid(5, {18}), {}, 0x2000, {}, 1, false},
        win::TokenImpersonation, win::SecurityImpersonation);
    win::ACCESS_MASK granted = 0;
    win::ObjectAccessCheck::check(*again, token, win::MAXIMUM_ALLOWED, win::mappings::kFile,
                                  granted);
    return 0;
}
