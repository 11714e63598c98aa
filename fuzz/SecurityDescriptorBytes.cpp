// Decodes arbitrary bytes as a stored self-relative security descriptor and
// as an ACL: no crash and no read past the input; what decodes builds bytes
// that decode to the same descriptor, and the access check can read it.
#include "platform/security/AccessCheck.h"
#include "platform/security/DescriptorBytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the input's bytes on the heap, so any over-read shows.
    const std::vector<win::BYTE> input(data, data + size);
    if (const std::optional<win::AclModel> acl = win::AclBytes::parse(input.data(), input.size())) {
        const std::vector<win::BYTE> built = win::AclBytes::build(*acl);
        check(win::AclBytes::parse(built.data(), built.size()).has_value());
    }
    const std::optional<win::DescriptorModel> model =
        win::DescriptorBytes::parseSelfRelative(input.data(), input.size());
    if (!model) {
        return 0;
    }
    const std::vector<win::BYTE> built = win::DescriptorBytes::buildSelfRelative(*model);
    const std::optional<win::DescriptorModel> again =
        win::DescriptorBytes::parseSelfRelative(built.data(), built.size());
    check(again.has_value());
    check(win::DescriptorBytes::buildSelfRelative(*again) == built);
    const win::TokenData token(win::TokenData::Identity{win::Sid(1, {0}), {}, 0x1000, {}, 1, false},
                               win::TokenImpersonation, win::SecurityImpersonation);
    win::ACCESS_MASK granted = 0;
    win::ObjectAccessCheck::check(*model, token, win::MAXIMUM_ALLOWED, win::mappings::kRegistryKey,
                                  granted);
    return 0;
}
