// Reading and building ACLs in their Windows layout (SecurityTypes.h) through
// a byte view that knows its length, so an ACL from outside is checked before
// use: its header, each entry's size within the ACL, and the SID of every entry
// whose layout this stand-in knows (allowed, denied, audit, alarm, label).
// Entries of other types (object and callback entries) are kept as they are.
#pragma once

#include "CorvaneExport.h"
#include "platform/security/Sid.h"

#include <optional>
#include <vector>

namespace win {

// One ACE, as its bytes.
class KELVO_API AceRecord {
public:
    // A known-layout entry (header, mask, SID).
    AceRecord(BYTE type, BYTE flags, ACCESS_MASK mask, const Sid& sid);
    // Bytes already checked by AclBytes::parse.
    explicit AceRecord(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}

    BYTE type() const noexcept { return bytes_[0]; }
    BYTE flags() const noexcept { return bytes_[1]; }
    void setFlags(BYTE flags) noexcept { bytes_[1] = flags; }
    // Whether the entry has the header-mask-SID layout.
    bool hasKnownLayout() const noexcept;
    ACCESS_MASK mask() const noexcept;
    void setMask(ACCESS_MASK mask) noexcept;
    // The entry's SID (known layouts only; empty otherwise).
    Sid sid() const;
    const std::vector<BYTE>& bytes() const noexcept { return bytes_; }

    static bool isKnownType(BYTE type) noexcept;

private:
    std::vector<BYTE> bytes_;
};

struct AclModel {
    BYTE revision = ACL_REVISION;
    std::vector<AceRecord> entries;
};

class KELVO_API AclBytes {
public:
    // The ACL at bytes when it is valid within available bytes.
    static std::optional<AclModel> parse(const void* bytes, std::size_t available);
    // An in-memory ACL as Windows functions get it: its own size field says how
    // far it reaches.
    static std::optional<AclModel> parseInMemory(const ACL* acl);
    // The Windows bytes of an ACL (size = header plus entries); throws
    // std::length_error past the 65532 bytes an ACL can hold.
    static std::vector<BYTE> build(const AclModel& acl);
    // A LocalAlloc copy of build(acl); null when memory runs out.
    static ACL* toLocalBlock(const AclModel& acl) noexcept;
    // The bytes in use of a valid in-memory ACL (header plus entries).
    static DWORD bytesInUse(const ACL* acl) noexcept;
};

} // namespace win
