/*
 * Converts ACLs between their packed Windows bytes and AclModel, a list of AceRecord objects that
 * each own a copy of one entry's bytes. parse checks the header and walks the entries by their
 * size fields, refusing the whole ACL at the first bad one. build does the reverse and writes the
 * size and count fields itself, so code that edits a model need not maintain them. Multi-byte
 * fields are put together byte by byte, which makes the code independent of alignment and host
 * byte order.
 */
#include "platform/security/AclBytes.h"

#include "platform/kernel/Heap.h"

#include <cstring>
#include <stdexcept>

namespace win {
namespace {

constexpr std::size_t kAclHeaderSize = 8;
constexpr std::size_t kAceHeaderSize = 4;
// The four-byte entry header is followed by a four-byte mask, so the SID starts at 8.
constexpr std::size_t kKnownSidOffset = 8;
// The largest multiple of four that fits the 16-bit size field.
constexpr std::size_t kMaxAclSize = 0xFFFC;

WORD readLe16(const BYTE* bytes) noexcept {
    return static_cast<WORD>(bytes[0] | bytes[1] << 8);
}

void writeLe16(BYTE* bytes, std::size_t value) noexcept {
    bytes[0] = static_cast<BYTE>(value);
    bytes[1] = static_cast<BYTE>(value >> 8);
}

} // namespace

AceRecord::AceRecord(BYTE type, BYTE flags, ACCESS_MASK mask, const Sid& sid) {
    // The size must be set before setMask, which does nothing on an entry shorter than 8 bytes. A
    // 12-byte SID makes a 20-byte entry.
    bytes_.resize(kKnownSidOffset + sid.size());
    bytes_[0] = type;
    bytes_[1] = flags;
    writeLe16(bytes_.data() + 2, bytes_.size());
    setMask(mask);
    std::memcpy(bytes_.data() + kKnownSidOffset, sid.data(), sid.size());
}

bool AceRecord::isKnownType(BYTE type) noexcept {
    return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE ||
           type == SYSTEM_AUDIT_ACE_TYPE || type == SYSTEM_ALARM_ACE_TYPE ||
           type == SYSTEM_MANDATORY_LABEL_ACE_TYPE;
}

bool AceRecord::hasKnownLayout() const noexcept {
    return isKnownType(type());
}

ACCESS_MASK AceRecord::mask() const noexcept {
    // parse accepts entries of other types with a bare 4-byte header, and those have no mask to
    // read.
    if (bytes_.size() < kKnownSidOffset) {
        return 0;
    }
    // The bytes are widened to DWORD first; shifted as plain int, a high byte of 0x80 or more
    // would run into the sign bit.
    return DWORD{bytes_[4]} | DWORD{bytes_[5]} << 8 | DWORD{bytes_[6]} << 16 |
           DWORD{bytes_[7]} << 24;
}

void AceRecord::setMask(ACCESS_MASK mask) noexcept {
    for (int i = 0; i < 4 && bytes_.size() >= kKnownSidOffset; ++i) {
        bytes_[4 + i] = static_cast<BYTE>(mask >> (8 * i));
    }
}

Sid AceRecord::sid() const {
    if (!hasKnownLayout() || bytes_.size() <= kKnownSidOffset) {
        return {};
    }
    return Sid::fromBytes(bytes_.data() + kKnownSidOffset, bytes_.size() - kKnownSidOffset)
        .value_or(Sid());
}

std::optional<AclModel> AclBytes::parse(const void* bytes, std::size_t available) {
    const auto* acl = static_cast<const BYTE*>(bytes);
    if (acl == nullptr || available < kAclHeaderSize) {
        return std::nullopt;
    }
    const BYTE revision = acl[0];
    const std::size_t size = readLe16(acl + 2);
    const std::size_t count = readLe16(acl + 4);
    // From here on the ACL's own size is the limit, not available, so bytes behind the ACL are
    // ignored.
    if (revision < ACL_REVISION || revision > ACL_REVISION_DS || size < kAclHeaderSize ||
        size > available) {
        return std::nullopt;
    }
    AclModel model;
    model.revision = revision;
    std::size_t offset = kAclHeaderSize;
    for (std::size_t i = 0; i < count; ++i) {
        // offset never passes size: it starts at 8, size is at least 8, and a step adds at most
        // size - offset. The subtraction therefore cannot wrap.
        if (size - offset < kAceHeaderSize) {
            return std::nullopt;
        }
        const std::size_t aceSize = readLe16(acl + offset + 2);
        if (aceSize < kAceHeaderSize || aceSize % 4 != 0 || aceSize > size - offset) {
            return std::nullopt;
        }
        // The length test comes first because aceSize - kKnownSidOffset would wrap for a 4-byte
        // entry. Entries of other types skip the SID check and are kept by size alone.
        if (AceRecord::isKnownType(acl[offset]) &&
            (aceSize < kKnownSidOffset ||
             Sid::validLength(acl + offset + kKnownSidOffset, aceSize - kKnownSidOffset) == 0)) {
            return std::nullopt;
        }
        model.entries.emplace_back(std::vector<BYTE>(acl + offset, acl + offset + aceSize));
        offset += aceSize;
    }
    return model;
}

std::optional<AclModel> AclBytes::parseInMemory(const ACL* acl) {
    if (acl == nullptr) {
        return std::nullopt;
    }
    return parse(acl, acl->AclSize);
}

std::vector<BYTE> AclBytes::build(const AclModel& acl) {
    std::vector<BYTE> bytes(kAclHeaderSize);
    for (const AceRecord& entry : acl.entries) {
        // Entries are padded to a multiple of four, as Windows keeps them.
        std::vector<BYTE> padded = entry.bytes();
        padded.resize((padded.size() + 3) & ~std::size_t{3});
        // The size field has to include the padding, or a reader would step into it instead of to
        // the next entry: 21 bytes become 24, while 20 stay 20.
        writeLe16(padded.data() + 2, padded.size());
        bytes.insert(bytes.end(), padded.begin(), padded.end());
    }
    // Checked before the size is written, since writeLe16 would silently drop the higher bits.
    // With entries of at least 4 bytes, this limit also keeps the count within 16 bits.
    if (bytes.size() > kMaxAclSize) {
        throw std::length_error("an ACL holds at most 65532 bytes");
    }
    bytes[0] = acl.revision;
    writeLe16(bytes.data() + 2, bytes.size());
    writeLe16(bytes.data() + 4, acl.entries.size());
    return bytes;
}

ACL* AclBytes::toLocalBlock(const AclModel& acl) noexcept {
    try {
        const std::vector<BYTE> bytes = build(acl);
        void* block = LocalAlloc(LPTR, bytes.size());
        if (block != nullptr) {
            std::memcpy(block, bytes.data(), bytes.size());
        }
        return static_cast<ACL*>(block);
    } catch (...) {
        // An ACL too large for build also ends here, so null does not always mean that memory ran
        // out.
        return nullptr;
    }
}

// Needs a non-null ACL. The sum of entry sizes is capped at AclSize, so callers can subtract the
// result from AclSize without wrapping.
DWORD AclBytes::bytesInUse(const ACL* acl) noexcept {
    const auto* bytes = reinterpret_cast<const BYTE*>(acl);
    std::size_t offset = kAclHeaderSize;
    for (WORD i = 0; i < acl->AceCount && offset + kAceHeaderSize <= acl->AclSize; ++i) {
        const std::size_t aceSize = readLe16(bytes + offset + 2);
        if (aceSize < kAceHeaderSize) {
            break;
        }
        offset += aceSize;
    }
    return static_cast<DWORD>(std::min<std::size_t>(offset, acl->AclSize));
}

} // namespace win
