// Security descriptors as values, and their two Windows forms (layouts in
// SecurityTypes.h): the self-relative bytes that are stored with registry keys
// and files and handed to callers, and the absolute form in caller memory,
// whose parts are separate blocks. Stored bytes are checked against their
// length before any part is read.
#pragma once

#include "CorvaneExport.h"
#include "platform/security/AclBytes.h"

#include <optional>
#include <vector>

namespace win {

struct DescriptorModel {
    // The control bits other than SE_SELF_RELATIVE and the presence bits,
    // which the fields below carry.
    WORD control = 0;
    std::optional<Sid> owner;
    std::optional<Sid> group;
    // Present without an ACL is the "null DACL", which allows everything.
    bool daclPresent = false;
    std::optional<AclModel> dacl;
    bool saclPresent = false;
    std::optional<AclModel> sacl;

    WORD controlBits() const noexcept;
};

class KELVO_API DescriptorBytes {
public:
    // Self-relative bytes checked within available bytes.
    static std::optional<DescriptorModel> parseSelfRelative(const void* bytes,
                                                            std::size_t available);
    // A descriptor in caller memory, either form (Windows gives no length: the
    // parts are read as far as their own headers say).
    static std::optional<DescriptorModel> parseInMemory(const void* descriptor);
    static std::vector<BYTE> buildSelfRelative(const DescriptorModel& model);
    // A LocalAlloc copy of buildSelfRelative; null when memory runs out.
    static PSECURITY_DESCRIPTOR toLocalBlock(const DescriptorModel& model) noexcept;
    static bool isSelfRelative(const void* descriptor) noexcept;
};

} // namespace win
