/*
 * Implements the Windows security-descriptor calls over caller memory, for both the absolute and
 * the self-relative layout. InitializeSecurityDescriptor has to come before the setters, because
 * they accept only memory that already carries the right revision and is not self-relative.
 * Getters and setters work directly on the header and store or return pointers without copying the
 * parts. Validation, length and the two conversions instead parse the descriptor into a
 * DescriptorModel and rebuild bytes from it. Exceptions from that path are caught in the functions
 * here, since they are noexcept, and become a return value or last error.
 */
#include "platform/security/DescriptorFunctions.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/security/DescriptorBytes.h"

#include <cstring>

namespace win {
namespace {

// Lets a caller set the last error and return FALSE in one statement.
BOOL fail(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// The gate for the four part setters: they store pointers, and a self-relative header has only
// 32-bit offsets in those places. Null, a wrong revision or the SE_SELF_RELATIVE bit all give
// null, which the setters report as ERROR_INVALID_SECURITY_DESCR.
SECURITY_DESCRIPTOR* absoluteOf(PSECURITY_DESCRIPTOR descriptor) noexcept {
    auto* absolute = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (absolute == nullptr || absolute->Revision != SECURITY_DESCRIPTOR_REVISION ||
        (absolute->Control & SE_SELF_RELATIVE) != 0) {
        return nullptr;
    }
    return absolute;
}

// The part at the self-relative field (offset 4 owner, 8 group, 12 SACL, 16
// DACL), or null.
BYTE* selfRelativePart(PSECURITY_DESCRIPTOR descriptor, std::size_t field) noexcept {
    auto* bytes = static_cast<BYTE*>(descriptor);
    DWORD offset = 0;
    // Copied with memcpy because a self-relative block is plain bytes and need not be aligned for
    // a DWORD.
    std::memcpy(&offset, bytes + field, sizeof(offset));
    // Offsets count from the start of the descriptor, so 20 means the byte right after the 20-byte
    // header. Zero means the part is absent and must not become a pointer to the header itself.
    return offset == 0 ? nullptr : bytes + offset;
}

// Finds a part in either form. For the absolute form the field number is only a key that selects a
// member, since pointers there do not sit at the self-relative offsets; any value other than 4, 8
// or 12 selects the DACL. The descriptor must have passed readable first.
void* partOf(PSECURITY_DESCRIPTOR descriptor, std::size_t field) noexcept {
    if (DescriptorBytes::isSelfRelative(descriptor)) {
        return selfRelativePart(descriptor, field);
    }
    const auto* absolute = static_cast<const SECURITY_DESCRIPTOR*>(descriptor);
    switch (field) {
    case 4:
        return absolute->Owner;
    case 8:
        return absolute->Group;
    case 12:
        return absolute->Sacl;
    default:
        return absolute->Dacl;
    }
}

// The control word is at byte 2 in both forms, so this needs no test of the form. The descriptor
// must not be null.
WORD controlOf(PSECURITY_DESCRIPTOR descriptor) noexcept {
    WORD control = 0;
    std::memcpy(&control, static_cast<BYTE*>(descriptor) + 2, sizeof(control));
    return control;
}

// The minimum check before a header is read: not null, and a known revision in byte 0, which both
// forms share. It does not look at the parts; IsValidSecurityDescriptor does that.
bool readable(PSECURITY_DESCRIPTOR descriptor) noexcept {
    return descriptor != nullptr &&
           static_cast<const BYTE*>(descriptor)[0] == SECURITY_DESCRIPTOR_REVISION;
}

void setBit(WORD& control, WORD bit, bool on) noexcept {
    // The operands are promoted to int, so each result is cast back to WORD.
    control = on ? static_cast<WORD>(control | bit) : static_cast<WORD>(control & ~bit);
}

DWORD sizeOfSid(const std::optional<Sid>& sid) noexcept {
    return sid ? static_cast<DWORD>(sid->size()) : 0;
}

// Builds the ACL just to count its bytes, so it can throw and has to be called inside a try block.
// A null DACL (present, but without an ACL) counts 0, the same as an absent one.
DWORD sizeOfAcl(bool present, const std::optional<AclModel>& acl) {
    return present && acl ? static_cast<DWORD>(AclBytes::build(*acl).size()) : 0;
}

} // namespace

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) noexcept {
    if (descriptor == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (revision != SECURITY_DESCRIPTOR_REVISION) {
        return fail(ERROR_UNKNOWN_REVISION);
    }
    // Zeroing clears every part pointer and control bit, including SE_SELF_RELATIVE, so the
    // setters accept the result as an absolute descriptor.
    std::memset(descriptor, 0, sizeof(SECURITY_DESCRIPTOR));
    static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

// A descriptor is valid when it parses. An exception during parsing counts as invalid too, because
// letting it leave a noexcept function would end the process.
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) noexcept {
    try {
        if (DescriptorBytes::parseInMemory(descriptor)) {
            return TRUE;
        }
    } catch (...) {
    }
    return fail(ERROR_INVALID_SECURITY_DESCR);
}

// Returns 0 when the descriptor does not parse or an exception is thrown, and sets no last error
// of its own in either case.
DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor) noexcept {
    try {
        const std::optional<DescriptorModel> model = DescriptorBytes::parseInMemory(descriptor);
        if (!model) {
            return 0;
        }
        if (DescriptorBytes::isSelfRelative(descriptor)) {
            // The length is that of the block rebuilt from the model, not a distance measured in
            // the caller's memory.
            return static_cast<DWORD>(DescriptorBytes::buildSelfRelative(*model).size());
        }
        // In the absolute form the parts are separate blocks, so the sum is the header plus each
        // part that exists. An owner with two subauthorities, such as S-1-5-32-544, adds 8 + 2 * 4
        // = 16 bytes.
        return SECURITY_DESCRIPTOR_MIN_LENGTH + sizeOfSid(model->owner) + sizeOfSid(model->group) +
               sizeOfAcl(model->daclPresent, model->dacl) +
               sizeOfAcl(model->saclPresent, model->sacl);
    } catch (...) {
        return 0;
    }
}

BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                  SECURITY_DESCRIPTOR_CONTROL* control, DWORD* revision) noexcept {
    if (!readable(descriptor) || control == nullptr || revision == nullptr) {
        // Tests readable again to tell the two causes apart: a bad descriptor takes precedence
        // over a bad argument. The other getters and SetSecurityDescriptorControl use the same
        // pattern.
        return fail(readable(descriptor) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_SECURITY_DESCR);
    }
    *control = controlOf(descriptor);
    *revision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                  SECURITY_DESCRIPTOR_CONTROL interest,
                                  SECURITY_DESCRIPTOR_CONTROL bits) noexcept {
    // Presence, defaulted and self-relative bits are left out on purpose: they describe how the
    // parts are stored, and changing them here would make the header disagree with its fields.
    constexpr WORD kSettable = SE_DACL_AUTO_INHERIT_REQ | SE_SACL_AUTO_INHERIT_REQ |
                               SE_DACL_AUTO_INHERITED | SE_SACL_AUTO_INHERITED | SE_DACL_PROTECTED |
                               SE_SACL_PROTECTED;
    if (!readable(descriptor) || (interest & ~kSettable) != 0 || (bits & ~kSettable) != 0) {
        return fail(readable(descriptor) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_SECURITY_DESCR);
    }
    WORD control = controlOf(descriptor);
    // Bits outside interest keep their value, and a bit given without its interest bit is ignored.
    // With control 0x1004, interest 0x1400 and bits 0x0400, the masked control is 0x0004 and the
    // result 0x0404: protection is cleared, auto-inherited is set, and DACL presence is untouched.
    control = static_cast<WORD>((control & ~interest) | (bits & interest));
    // Written in place at byte 2, so this setter works on both forms, unlike the part setters.
    std::memcpy(static_cast<BYTE*>(descriptor) + 2, &control, sizeof(control));
    return TRUE;
}

// The ACL is not copied, so it must outlive the descriptor's use. Present with a null dacl makes a
// null DACL, which allows everything; not present clears both DACL bits and drops the pointer,
// whatever dacl and defaulted hold.
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl,
                               BOOL defaulted) noexcept {
    SECURITY_DESCRIPTOR* absolute = absoluteOf(descriptor);
    if (absolute == nullptr) {
        return fail(ERROR_INVALID_SECURITY_DESCR);
    }
    setBit(absolute->Control, SE_DACL_PRESENT, present != FALSE);
    setBit(absolute->Control, SE_DACL_DEFAULTED, present != FALSE && defaulted != FALSE);
    absolute->Dacl = present ? dacl : nullptr;
    return TRUE;
}

BOOL SetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL sacl,
                               BOOL defaulted) noexcept {
    SECURITY_DESCRIPTOR* absolute = absoluteOf(descriptor);
    if (absolute == nullptr) {
        return fail(ERROR_INVALID_SECURITY_DESCR);
    }
    setBit(absolute->Control, SE_SACL_PRESENT, present != FALSE);
    setBit(absolute->Control, SE_SACL_DEFAULTED, present != FALSE && defaulted != FALSE);
    absolute->Sacl = present ? sacl : nullptr;
    return TRUE;
}

BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner,
                                BOOL defaulted) noexcept {
    SECURITY_DESCRIPTOR* absolute = absoluteOf(descriptor);
    if (absolute == nullptr) {
        return fail(ERROR_INVALID_SECURITY_DESCR);
    }
    // Owner and group have no presence bit, so a null pointer is itself the way to remove one.
    absolute->Owner = owner;
    setBit(absolute->Control, SE_OWNER_DEFAULTED, defaulted != FALSE);
    return TRUE;
}

BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group,
                                BOOL defaulted) noexcept {
    SECURITY_DESCRIPTOR* absolute = absoluteOf(descriptor);
    if (absolute == nullptr) {
        return fail(ERROR_INVALID_SECURITY_DESCR);
    }
    absolute->Group = group;
    setBit(absolute->Control, SE_GROUP_DEFAULTED, defaulted != FALSE);
    return TRUE;
}

// A null *dacl has two meanings, and *present separates them: FALSE means there is no DACL, TRUE
// means a null DACL. A non-null result points into the descriptor or at the block it refers to, so
// the caller must not free it separately.
BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present, PACL* dacl,
                               LPBOOL defaulted) noexcept {
    if (!readable(descriptor) || present == nullptr || dacl == nullptr || defaulted == nullptr) {
        return fail(readable(descriptor) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_SECURITY_DESCR);
    }
    const WORD control = controlOf(descriptor);
    *present = (control & SE_DACL_PRESENT) != 0;
    *dacl = *present ? static_cast<PACL>(partOf(descriptor, 16)) : nullptr;
    *defaulted = (control & SE_DACL_DEFAULTED) != 0;
    return TRUE;
}

BOOL GetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present, PACL* sacl,
                               LPBOOL defaulted) noexcept {
    if (!readable(descriptor) || present == nullptr || sacl == nullptr || defaulted == nullptr) {
        return fail(readable(descriptor) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_SECURITY_DESCR);
    }
    const WORD control = controlOf(descriptor);
    *present = (control & SE_SACL_PRESENT) != 0;
    *sacl = *present ? static_cast<PACL>(partOf(descriptor, 12)) : nullptr;
    *defaulted = (control & SE_SACL_DEFAULTED) != 0;
    return TRUE;
}

// With no presence bit to consult, a missing owner is reported as success with a null *owner.
BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner,
                                LPBOOL defaulted) noexcept {
    if (!readable(descriptor) || owner == nullptr || defaulted == nullptr) {
        return fail(readable(descriptor) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_SECURITY_DESCR);
    }
    *owner = partOf(descriptor, 4);
    *defaulted = (controlOf(descriptor) & SE_OWNER_DEFAULTED) != 0;
    return TRUE;
}

BOOL GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID* group,
                                LPBOOL defaulted) noexcept {
    if (!readable(descriptor) || group == nullptr || defaulted == nullptr) {
        return fail(readable(descriptor) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_SECURITY_DESCR);
    }
    *group = partOf(descriptor, 8);
    *defaulted = (controlOf(descriptor) & SE_GROUP_DEFAULTED) != 0;
    return TRUE;
}

BOOL MakeAbsoluteSD(PSECURITY_DESCRIPTOR selfRelative, PSECURITY_DESCRIPTOR absolute,
                    DWORD* absoluteSize, PACL dacl, DWORD* daclSize, PACL sacl, DWORD* saclSize,
                    PSID owner, DWORD* ownerSize, PSID group, DWORD* groupSize) noexcept {
    // The size pointers are required, but the buffers may be null here, because a first call that
    // only asks for sizes passes none.
    if (selfRelative == nullptr || absoluteSize == nullptr || daclSize == nullptr ||
        saclSize == nullptr || ownerSize == nullptr || groupSize == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (!DescriptorBytes::isSelfRelative(selfRelative)) {
        return fail(ERROR_BAD_DESCRIPTOR_FORMAT);
    }
    try {
        const std::optional<DescriptorModel> model = DescriptorBytes::parseInMemory(selfRelative);
        if (!model) {
            return fail(ERROR_INVALID_SECURITY_DESCR);
        }
        const std::vector<BYTE> daclBytes =
            model->daclPresent && model->dacl ? AclBytes::build(*model->dacl) : std::vector<BYTE>();
        const std::vector<BYTE> saclBytes =
            model->saclPresent && model->sacl ? AclBytes::build(*model->sacl) : std::vector<BYTE>();
        // The three arrays share one index order: descriptor, DACL, SACL, owner, group. The loops
        // below and the needed[1] to needed[4] uses depend on it.
        const DWORD needed[5] = {
            SECURITY_DESCRIPTOR_MIN_LENGTH, static_cast<DWORD>(daclBytes.size()),
            static_cast<DWORD>(saclBytes.size()), sizeOfSid(model->owner), sizeOfSid(model->group)};
        DWORD* sizes[5] = {absoluteSize, daclSize, saclSize, ownerSize, groupSize};
        void* buffers[5] = {absolute, dacl, sacl, owner, group};
        bool fits = true;
        for (int i = 0; i < 5; ++i) {
            // A part that needs 0 bytes fits even with a null buffer and size 0. All five are
            // checked before anything is written, so a short buffer leaves every output buffer
            // untouched.
            fits = fits && *sizes[i] >= needed[i] && (needed[i] == 0 || buffers[i] != nullptr);
        }
        if (!fits) {
            for (int i = 0; i < 5; ++i) {
                *sizes[i] = needed[i];
            }
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
        auto* out = static_cast<SECURITY_DESCRIPTOR*>(absolute);
        std::memset(out, 0, sizeof(*out));
        out->Revision = SECURITY_DESCRIPTOR_REVISION;
        // The model's control leaves out SE_SELF_RELATIVE; were it set here, the setters would
        // reject the result as not absolute.
        out->Control = model->controlBits();
        // Returns the pointer to store in the descriptor. Size 0 gives null instead of the
        // caller's unused buffer, so a null DACL stays a presence bit with a null pointer.
        const auto copyInto = [](void* buffer, const BYTE* bytes, DWORD size) -> void* {
            if (size == 0) {
                return nullptr;
            }
            std::memcpy(buffer, bytes, size);
            return buffer;
        };
        out->Dacl = static_cast<PACL>(copyInto(dacl, daclBytes.data(), needed[1]));
        out->Sacl = static_cast<PACL>(copyInto(sacl, saclBytes.data(), needed[2]));
        out->Owner = model->owner ? copyInto(owner, model->owner->data(), needed[3]) : nullptr;
        out->Group = model->group ? copyInto(group, model->group->data(), needed[4]) : nullptr;
        // On success too, the sizes are set to the bytes actually used.
        for (int i = 0; i < 5; ++i) {
            *sizes[i] = needed[i];
        }
        return TRUE;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR selfRelative,
                        DWORD* size) noexcept {
    // An injected failure comes before the argument checks, so it applies even to calls that would
    // be rejected anyway.
    if (machine::failsByInjection(machine::FaultPoint::MakeSelfRelativeSD)) {
        return FALSE;
    }
    if (absolute == nullptr || size == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (DescriptorBytes::isSelfRelative(absolute)) {
        return fail(ERROR_BAD_DESCRIPTOR_FORMAT);
    }
    try {
        const std::optional<DescriptorModel> model = DescriptorBytes::parseInMemory(absolute);
        if (!model) {
            return fail(ERROR_INVALID_SECURITY_DESCR);
        }
        const std::vector<BYTE> bytes = DescriptorBytes::buildSelfRelative(*model);
        // A null buffer is a size query whatever *size says. The needed size is stored before the
        // failure is returned, so the caller can allocate and call again.
        if (selfRelative == nullptr || *size < bytes.size()) {
            *size = static_cast<DWORD>(bytes.size());
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(selfRelative, bytes.data(), bytes.size());
        *size = static_cast<DWORD>(bytes.size());
        return TRUE;
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
