/*
 * Builds, byte by byte, the security descriptor for named mutexes and events shared between users.
 * Account SIDs are turned from text into binary, wrapped in allow entries and joined into one
 * access list. The header and the owner's SID go in front, with offsets computed from the sizes of
 * the parts. The result is one block without pointers, and it is empty when the creator's SID is
 * not usable.
 */
#include "system/security/KernelObjectAccessList.h"

#include "platform/kernel/NamedObjects.h"
#include "platform/security/ThreadIdentity.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ObjectKind = KernelObjectAccessList::ObjectKind;

constexpr std::u16string_view kAuthenticatedUsers = u"S-1-5-11";
constexpr std::u16string_view kLocalSystem = u"S-1-5-18";
constexpr std::u16string_view kAdministrators = u"S-1-5-32-544";

constexpr std::uint8_t kAccessAllowedAceType = 0;
constexpr std::uint16_t kSelfRelativeWithDacl = 0x8004; // SE_SELF_RELATIVE | SE_DACL_PRESENT

win::DWORD allAccess(ObjectKind kind) noexcept {
    return kind == ObjectKind::Mutex ? win::MUTEX_ALL_ACCESS : win::EVENT_ALL_ACCESS;
}

// The binary form of a SID text "S-1-<authority>-<sub>-...": revision, count
// of sub-authorities, 48-bit authority big-endian, sub-authorities
// little-endian; empty for a text that is not one.
ByteBuffer binarySid(std::u16string_view text) {
    // "S-1-5-32-544" is read as 5, 32 and 544: the first number is the authority, the rest are
    // sub-authorities.
    if (!text.starts_with(u"S-1-")) {
        return {};
    }
    std::vector<std::uint64_t> numbers;
    std::uint64_t value = 0;
    bool digits = false;
    for (const char16_t c : text.substr(4)) {
        // The limit is tested before the multiplication, so value cannot overflow; a longer number
        // falls through to the last branch and rejects the text.
        if (c >= u'0' && c <= u'9' && value <= 0xFFFFFFFFFFFull) {
            value = value * 10 + static_cast<std::uint64_t>(c - u'0');
            digits = true;
        } else if (c == u'-' && digits) {
            numbers.push_back(value);
            value = 0;
            digits = false;
        } else {
            return {};
        }
    }
    // The last number is not in the list yet. An empty list therefore means an authority alone,
    // and 15 entries here make the authority and the maximum of 15 sub-authorities.
    if (!digits || numbers.empty() || numbers.size() > 15) {
        return {};
    }
    numbers.push_back(value);
    // For "S-1-5-11" the result is 01 01, 00 00 00 00 00 05, 0B 00 00 00: 8 bytes and 4 for each
    // sub-authority.
    ByteBuffer sid = ByteBuffer::createFromByteValue(1);
    sid.append(ByteBuffer::createFromByteValue(static_cast<unsigned char>(numbers.size() - 1)));
    for (int shift = 40; shift >= 0; shift -= 8) {
        sid.append(ByteBuffer::createFromByteValue(
            static_cast<unsigned char>((numbers.front() >> shift) & 0xFF)));
    }
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        // A sub-authority has 32 bits, while the parser lets larger numbers through for the
        // authority's sake.
        if (numbers[i] > 0xFFFFFFFFu) {
            return {};
        }
        sid.append(ByteBuffer::createFromLongValue(static_cast<win::LONG>(numbers[i])));
    }
    return sid;
}

ByteBuffer allowedAce(win::DWORD mask, const ByteBuffer& sid) {
    ByteBuffer ace = ByteBuffer::createFromByteValue(kAccessAllowedAceType);
    ace.append(ByteBuffer::createFromByteValue(0));
    // The 8 bytes are type, flags, size and mask. The 12-byte SID of "S-1-5-11" makes an entry of
    // 20.
    ace.append(ByteBuffer::createFromWordValue(static_cast<unsigned short>(8 + sid.size())));
    ace.append(ByteBuffer::createFromLongValue(static_cast<win::LONG>(mask)));
    ace.append(sid);
    return ace;
}

} // namespace

win::DWORD KernelObjectAccessList::SharedAccess(ObjectKind kind) noexcept {
    return win::SYNCHRONIZE |
           (kind == ObjectKind::Mutex ? win::MUTEX_MODIFY_STATE : win::EVENT_MODIFY_STATE);
}

ByteBuffer KernelObjectAccessList::CreateSelfRelativeDescriptor(ObjectKind kind) {
    const ByteBuffer creator = binarySid(win::ThreadIdentity::currentUserSidText());
    if (creator.empty()) {
        return {};
    }
    const std::pair<std::u16string_view, win::DWORD> entries[] = {
        {kAuthenticatedUsers, SharedAccess(kind)},
        {kLocalSystem, allAccess(kind)},
        {kAdministrators, allAccess(kind)},
    };
    ByteBuffer aces;
    for (const auto& [sid, mask] : entries) {
        aces.append(allowedAce(mask, binarySid(sid)));
    }
    // The creator's SID is known only at run time, so its entry follows the fixed table.
    aces.append(allowedAce(allAccess(kind), creator));

    constexpr std::size_t kHeaderSize = 20;
    // The owner's SID follows the header directly and the list follows the SID. A creator SID of
    // 28 bytes puts the list at offset 48.
    const std::size_t daclOffset = kHeaderSize + creator.size();
    ByteBuffer descriptor = ByteBuffer::createFromByteValue(1); // revision
    descriptor.append(ByteBuffer::createFromByteValue(0));
    descriptor.append(ByteBuffer::createFromWordValue(kSelfRelativeWithDacl));
    descriptor.append(ByteBuffer::createFromLongValue(static_cast<win::LONG>(kHeaderSize)));
    // An offset of 0 marks a part as absent.
    descriptor.append(ByteBuffer::createFromLongValue(0)); // group
    descriptor.append(ByteBuffer::createFromLongValue(0)); // SACL
    descriptor.append(ByteBuffer::createFromLongValue(static_cast<win::LONG>(daclOffset)));
    descriptor.append(creator);
    // The ACL header: revision 2, size, count of entries.
    descriptor.append(ByteBuffer::createFromByteValue(2));
    descriptor.append(ByteBuffer::createFromByteValue(0));
    // The size covers the 8-byte list header too: entries of 20, 20, 24 and 36 bytes give 108.
    descriptor.append(
        ByteBuffer::createFromWordValue(static_cast<unsigned short>(8 + aces.size())));
    // Must equal the number of entries appended above, three from the table and the creator's;
    // change it with the table.
    descriptor.append(ByteBuffer::createFromWordValue(4));
    descriptor.append(ByteBuffer::createFromWordValue(0));
    descriptor.append(aces);
    return descriptor;
}
