/*
 * Reads security descriptors in both Windows forms into one DescriptorModel and writes the model
 * back in self-relative form. The absolute form holds pointers to its parts, the self-relative
 * form holds offsets from its own start, and parseInMemory picks the reader by the control bits.
 * Owner, group and the two ACLs are optional, and one bad part rejects the whole descriptor.
 * Whether an ACL is present is kept apart from the ACL itself, because "present but null" and
 * "absent" mean different things in Windows.
 */
#include "platform/security/DescriptorBytes.h"

#include "platform/kernel/Heap.h"

#include <cstring>
#include <limits>

namespace win {
namespace {

constexpr std::size_t kHeaderSize = kSelfRelativeHeaderSize;

DWORD readLe32(const BYTE* bytes) noexcept {
    return DWORD{bytes[0]} | DWORD{bytes[1]} << 8 | DWORD{bytes[2]} << 16 | DWORD{bytes[3]} << 24;
}

void writeLe32(BYTE* bytes, std::size_t value) noexcept {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
    }
}

// A part at offset (0 for none) within available bytes; false when the
// offset or the part does not fit.
bool readSidPart(const BYTE* bytes, std::size_t available, DWORD offset, std::optional<Sid>& part) {
    if (offset == 0) {
        return true;
    }
    // An offset below the header size would point into the header itself. Ruling out offsets at or
    // past the end also keeps available - offset from wrapping.
    if (offset < kHeaderSize || offset >= available) {
        return false;
    }
    part = Sid::fromBytes(bytes + offset, available - offset);
    return part.has_value();
}

bool readAclPart(const BYTE* bytes, std::size_t available, DWORD offset,
                 std::optional<AclModel>& part) {
    if (offset == 0) {
        return true;
    }
    if (offset < kHeaderSize || offset >= available) {
        return false;
    }
    part = AclBytes::parse(bytes + offset, available - offset);
    return part.has_value();
}

std::optional<DescriptorModel> fromAbsolute(const SECURITY_DESCRIPTOR& sd) {
    DescriptorModel model;
    // The presence bits live on as daclPresent and saclPresent, and the self-relative bit
    // describes the source's form, not its content. Leaving them in control could make it
    // contradict the model after an edit.
    model.control =
        sd.Control & static_cast<WORD>(~(SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_SACL_PRESENT));
    // A pointer comes without a length, so the SID's own sub-authority count has to say how far it
    // reaches.
    constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
    // Assigns and tests in one step: a null pointer leaves the owner empty, while a pointer to a
    // malformed SID fails the whole read.
    if (sd.Owner != nullptr && !(model.owner = Sid::fromBytes(sd.Owner, kUnbounded))) {
        return std::nullopt;
    }
    if (sd.Group != nullptr && !(model.group = Sid::fromBytes(sd.Group, kUnbounded))) {
        return std::nullopt;
    }
    model.daclPresent = (sd.Control & SE_DACL_PRESENT) != 0;
    // A present DACL with a null pointer is accepted and leaves dacl empty. Windows treats that as
    // no restriction, unlike a DACL with no entries, which grants nothing.
    if (model.daclPresent && sd.Dacl != nullptr &&
        !(model.dacl = AclBytes::parseInMemory(sd.Dacl))) {
        return std::nullopt;
    }
    model.saclPresent = (sd.Control & SE_SACL_PRESENT) != 0;
    if (model.saclPresent && sd.Sacl != nullptr &&
        !(model.sacl = AclBytes::parseInMemory(sd.Sacl))) {
        return std::nullopt;
    }
    return model;
}

} // namespace

// Puts back the two presence bits from the flags. The self-relative bit is left to
// buildSelfRelative.
WORD DescriptorModel::controlBits() const noexcept {
    WORD bits = control;
    if (daclPresent) {
        bits |= SE_DACL_PRESENT;
    }
    if (saclPresent) {
        bits |= SE_SACL_PRESENT;
    }
    return bits;
}

// The control word sits at bytes 2 and 3 in both forms, so this works before the form is known. It
// needs a non-null descriptor with at least 4 readable bytes.
bool DescriptorBytes::isSelfRelative(const void* descriptor) noexcept {
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    return ((bytes[2] | bytes[3] << 8) & SE_SELF_RELATIVE) != 0;
}

std::optional<DescriptorModel> DescriptorBytes::parseSelfRelative(const void* descriptor,
                                                                  std::size_t available) {
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    // Null and length are tested before isSelfRelative reads the control word.
    if (bytes == nullptr || available < kHeaderSize || bytes[0] != SECURITY_DESCRIPTOR_REVISION ||
        !isSelfRelative(bytes)) {
        return std::nullopt;
    }
    const WORD control = static_cast<WORD>(bytes[2] | bytes[3] << 8);
    DescriptorModel model;
    model.control =
        control & static_cast<WORD>(~(SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_SACL_PRESENT));
    model.daclPresent = (control & SE_DACL_PRESENT) != 0;
    model.saclPresent = (control & SE_SACL_PRESENT) != 0;
    // An offset counts only if its presence bit is set; otherwise it is taken as 0 and whatever
    // the field holds is ignored.
    const DWORD saclOffset = model.saclPresent ? readLe32(bytes + 12) : 0;
    const DWORD daclOffset = model.daclPresent ? readLe32(bytes + 16) : 0;
    if (!readSidPart(bytes, available, readLe32(bytes + 4), model.owner) ||
        !readSidPart(bytes, available, readLe32(bytes + 8), model.group) ||
        !readAclPart(bytes, available, saclOffset, model.sacl) ||
        !readAclPart(bytes, available, daclOffset, model.dacl)) {
        return std::nullopt;
    }
    return model;
}

std::optional<DescriptorModel> DescriptorBytes::parseInMemory(const void* descriptor) {
    if (descriptor == nullptr) {
        return std::nullopt;
    }
    if (isSelfRelative(descriptor)) {
        // The total length is unknown here, so the limit is lifted and each part is bounded by its
        // own size or count. Callers that know the length should use parseSelfRelative.
        return parseSelfRelative(descriptor, std::numeric_limits<std::size_t>::max());
    }
    SECURITY_DESCRIPTOR absolute;
    // Copying into a local structure lets its fields be read whatever the alignment of the
    // caller's pointer.
    std::memcpy(&absolute, descriptor, sizeof(absolute));
    if (absolute.Revision != SECURITY_DESCRIPTOR_REVISION) {
        return std::nullopt;
    }
    return fromAbsolute(absolute);
}

std::vector<BYTE> DescriptorBytes::buildSelfRelative(const DescriptorModel& model) {
    std::vector<BYTE> bytes(kHeaderSize);
    bytes[0] = SECURITY_DESCRIPTOR_REVISION;
    const WORD control = model.controlBits() | SE_SELF_RELATIVE;
    bytes[2] = static_cast<BYTE>(control);
    bytes[3] = static_cast<BYTE>(control >> 8);
    const auto place = [&bytes](std::size_t field, const std::vector<BYTE>& part) {
        // The current end of bytes is where the part will start, so the offset is written before
        // the part is appended. With a 20-byte header and a 48-byte SACL, the SACL is at 20 and
        // the next part at 68.
        writeLe32(bytes.data() + field, bytes.size());
        bytes.insert(bytes.end(), part.begin(), part.end());
    };
    if (model.saclPresent && model.sacl) {
        place(12, AclBytes::build(*model.sacl));
    }
    // A DACL that is present but null adds no bytes: its bit is set and its offset stays 0, which
    // parseSelfRelative reads back as the same state.
    if (model.daclPresent && model.dacl) {
        place(16, AclBytes::build(*model.dacl));
    }
    if (model.owner) {
        place(4, std::vector<BYTE>(model.owner->data(), model.owner->data() + model.owner->size()));
    }
    if (model.group) {
        place(8, std::vector<BYTE>(model.group->data(), model.group->data() + model.group->size()));
    }
    return bytes;
}

PSECURITY_DESCRIPTOR DescriptorBytes::toLocalBlock(const DescriptorModel& model) noexcept {
    try {
        const std::vector<BYTE> bytes = buildSelfRelative(model);
        void* block = LocalAlloc(LPTR, bytes.size());
        if (block != nullptr) {
            std::memcpy(block, bytes.data(), bytes.size());
        }
        return block;
    } catch (...) {
        // Covers a failed allocation as well as an ACL over the size limit of AclBytes::build. On
        // success the caller owns the block and frees it with LocalFree.
        return nullptr;
    }
}

} // namespace win
