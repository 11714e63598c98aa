/*
 * Implements the Windows calls that set up, inspect and extend an ACL inside a caller's fixed
 * block. InitializeAcl must come first, because the other calls validate the ACL through
 * AclBytes::parseInMemory before they use it. The calls that add an entry build it in
 * addKnownEntry, AddAce takes ready-made entries, and both paths end in insertEntries, the one
 * place that moves bytes and raises the count. Failures return FALSE through fail, which sets the
 * last error, and the argument checks come before any write to the ACL.
 */
#include "platform/security/AclFunctions.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/security/AclBytes.h"
#include "platform/security/SidFunctions.h"

#include <cstring>

namespace win {
namespace {

constexpr DWORD kAclHeaderSize = 8;

BOOL fail(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

bool validRevision(DWORD revision) noexcept {
    return revision >= ACL_REVISION && revision <= ACL_REVISION_DS;
}

// The byte offset of entry index (or of the end, for index == count).
DWORD offsetOf(const ACL* acl, DWORD index) noexcept {
    const auto* bytes = reinterpret_cast<const BYTE*>(acl);
    DWORD offset = kAclHeaderSize;
    // The walk has no bounds checks, so acl must have passed isValid and index must not exceed
    // AceCount. With entries of 20 and 24 bytes, index 1 is at 28 and index 2, the end, at 52.
    for (DWORD i = 0; i < index; ++i) {
        offset += static_cast<DWORD>(bytes[offset + 2] | bytes[offset + 3] << 8);
    }
    return offset;
}

bool isValid(const ACL* acl) noexcept {
    // Parsing allocates a model and may throw, while the callers are noexcept; an exception counts
    // as not valid.
    try {
        return acl != nullptr && AclBytes::parseInMemory(acl).has_value();
    } catch (...) {
        return false;
    }
}

// Checks that list holds whole entries within length bytes; their count.
bool countEntries(const BYTE* list, DWORD length, DWORD& count) noexcept {
    // Zero bytes count as a valid list of no entries. After a false return, count holds just the
    // entries passed so far.
    count = 0;
    DWORD offset = 0;
    while (offset < length) {
        if (length - offset < 4) {
            return false;
        }
        const DWORD size = static_cast<DWORD>(list[offset + 2] | list[offset + 3] << 8);
        // The minimum of 4 also guarantees progress, since an entry of size 0 would keep the loop
        // in place for good.
        if (size < 4 || size > length - offset) {
            return false;
        }
        offset += size;
        ++count;
    }
    return true;
}

BOOL insertEntries(PACL acl, DWORD revision, DWORD index, const BYTE* list, DWORD length,
                   DWORD count) noexcept {
    const DWORD used = AclBytes::bytesInUse(acl);
    // used is at most AclSize, so the subtraction cannot wrap. An ACL of 64 bytes holding one
    // 20-byte entry uses 28 and has room for 36 more.
    if (length > acl->AclSize - used || acl->AceCount + count > 0xFFFF) {
        return fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
    }
    auto* bytes = reinterpret_cast<BYTE*>(acl);
    // Any index past the last entry, MAXDWORD included, means the end, where there is no tail to
    // move.
    const DWORD at = offsetOf(acl, index >= acl->AceCount ? acl->AceCount : index);
    // The tail must move before the new bytes are written over its old place, and with memmove
    // because the ranges can overlap. Inserting 20 bytes at 28 with 48 in use shifts bytes 28 to
    // 47 up to 48 to 67.
    std::memmove(bytes + at + length, bytes + at, used - at);
    std::memcpy(bytes + at, list, length);
    acl->AceCount = static_cast<WORD>(acl->AceCount + count);
    // The revision can rise but not fall: adding with ACL_REVISION leaves an ACL_REVISION_DS ACL
    // as it is.
    acl->AclRevision = static_cast<BYTE>(std::max<DWORD>(acl->AclRevision, revision));
    return TRUE;
}

// Appends one entry behind those already there. Nothing sorts denied entries before allowed ones,
// so the order of the caller's calls is the order in the ACL.
BOOL addKnownEntry(PACL acl, DWORD revision, BYTE type, DWORD flags, ACCESS_MASK mask,
                   PSID sid) noexcept {
    if (!isValid(acl) || !validRevision(revision)) {
        // A bad ACL is reported ahead of a bad revision, and both ahead of a bad SID or flags.
        return fail(isValid(acl) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_ACL);
    }
    // An entry stores its flags in one byte; a value such as 0x100 is refused here rather than cut
    // to 0 by the cast below.
    if (!IsValidSid(sid) || (flags & ~DWORD{0xFF}) != 0) {
        return fail(IsValidSid(sid) ? ERROR_INVALID_FLAGS : ERROR_INVALID_SID);
    }
    try {
        const AceRecord entry(type, static_cast<BYTE>(flags), mask,
                              *Sid::fromBytes(sid, GetLengthSid(sid)));
        return insertEntries(acl, revision, MAXDWORD, entry.bytes().data(),
                             static_cast<DWORD>(entry.bytes().size()), 1);
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace

BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) noexcept {
    if (acl == nullptr || !validRevision(revision)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (length < kAclHeaderSize) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (length > 0xFFFC) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    acl->AclRevision = static_cast<BYTE>(revision);
    acl->Sbz1 = 0;
    // Rounds down, so a block of 30 bytes becomes an ACL of 28. The bytes after the header are
    // left untouched, since an entry count of 0 means that they are not read.
    acl->AclSize = static_cast<WORD>(length & ~DWORD{3});
    acl->AceCount = 0;
    acl->Sbz2 = 0;
    return TRUE;
}

BOOL IsValidAcl(PACL acl) noexcept {
    return isValid(acl) ? TRUE : FALSE;
}

BOOL GetAclInformation(PACL acl, LPVOID information, DWORD length,
                       ACL_INFORMATION_CLASS informationClass) noexcept {
    if (!isValid(acl) || information == nullptr) {
        return fail(information == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_ACL);
    }
    if (informationClass == AclRevisionInformation) {
        if (length < sizeof(ACL_REVISION_INFORMATION)) {
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
        static_cast<ACL_REVISION_INFORMATION*>(information)->AclRevision = acl->AclRevision;
        return TRUE;
    }
    if (informationClass == AclSizeInformation) {
        if (length < sizeof(ACL_SIZE_INFORMATION)) {
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
        auto* size = static_cast<ACL_SIZE_INFORMATION*>(information);
        size->AceCount = acl->AceCount;
        size->AclBytesInUse = AclBytes::bytesInUse(acl);
        // The same difference that insertEntries compares with a new entry's length, so an entry
        // of exactly this size still fits.
        size->AclBytesFree = acl->AclSize - size->AclBytesInUse;
        return TRUE;
    }
    return fail(ERROR_INVALID_PARAMETER);
}

BOOL GetAce(PACL acl, DWORD index, LPVOID* ace) noexcept {
    // The ACL is tested first because AceCount may be read only from a valid one. The address
    // returned points into the ACL itself, so inserting an entry at or before index later moves
    // that entry away from it.
    if (!isValid(acl) || ace == nullptr || index >= acl->AceCount) {
        return fail(isValid(acl) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_ACL);
    }
    *ace = reinterpret_cast<BYTE*>(acl) + offsetOf(acl, index);
    return TRUE;
}

BOOL AddAce(PACL acl, DWORD revision, DWORD startingIndex, LPVOID aceList,
            DWORD listLength) noexcept {
    if (!isValid(acl)) {
        return fail(ERROR_INVALID_ACL);
    }
    DWORD count = 0;
    if (!validRevision(revision) || aceList == nullptr ||
        !countEntries(static_cast<const BYTE*>(aceList), listLength, count)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    return insertEntries(acl, revision, startingIndex, static_cast<const BYTE*>(aceList),
                         listLength, count);
}

BOOL AddAccessAllowedAce(PACL acl, DWORD revision, ACCESS_MASK mask, PSID sid) noexcept {
    return addKnownEntry(acl, revision, ACCESS_ALLOWED_ACE_TYPE, 0, mask, sid);
}

BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD aceFlags, ACCESS_MASK mask,
                           PSID sid) noexcept {
    return addKnownEntry(acl, revision, ACCESS_ALLOWED_ACE_TYPE, aceFlags, mask, sid);
}

BOOL AddAccessDeniedAceEx(PACL acl, DWORD revision, DWORD aceFlags, ACCESS_MASK mask,
                          PSID sid) noexcept {
    return addKnownEntry(acl, revision, ACCESS_DENIED_ACE_TYPE, aceFlags, mask, sid);
}

BOOL AddMandatoryAce(PACL acl, DWORD revision, DWORD aceFlags, DWORD policy, PSID sid) noexcept {
    // Byte 7 is the last byte of the SID's identifier authority, which is 16 for integrity labels,
    // and the policy has three bits, hence at most 7. An invalid SID skips this test so that
    // addKnownEntry can report it.
    if (IsValidSid(sid) && (static_cast<BYTE*>(sid)[7] != 16 || policy > 7)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // A label entry keeps its policy in the place where other entries keep the access mask.
    return addKnownEntry(acl, revision, SYSTEM_MANDATORY_LABEL_ACE_TYPE, aceFlags, policy, sid);
}

} // namespace win
