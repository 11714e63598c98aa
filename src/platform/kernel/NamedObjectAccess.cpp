/*
 * Connects named kernel objects with security descriptors: it asks the access check what a stored
 * descriptor grants the calling thread, measures a caller's self-relative descriptor, and builds
 * the default one from the thread's effective token.
 */
#include "platform/kernel/NamedObjectAccess.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/security/AccessCheck.h"
#include "platform/security/SecurityInheritance.h"
#include "platform/security/ThreadIdentity.h"

#include <algorithm>
#include <cstring>

namespace win {
namespace {

// Self-relative descriptor header:
//
// | offset | size | field                                   |
// |--------|------|-----------------------------------------|
// | 0      | 1    | revision (1)                            |
// | 2      | 2    | control (0x8000: self-relative)         |
// | 4      | 4    | owner SID offset (0: none)              |
// | 8      | 4    | group SID offset                        |
// | 12     | 4    | SACL offset                             |
// | 16     | 4    | DACL offset                             |
//
// A SID is 8 bytes plus 4 per sub-authority (count at byte 1); an ACL gives
// its size at bytes 2-3.
constexpr std::size_t kHeaderSize = 20;
constexpr std::uint16_t kSelfRelative = 0x8000;
// The two present bits say whether the matching list offset in the header is meaningful.
constexpr std::uint16_t kDaclPresent = 0x0004;
constexpr std::uint16_t kSaclPresent = 0x0010;

// Puts the value together byte by byte, so the address needs no alignment.
std::uint32_t read32(const std::uint8_t* bytes) noexcept {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t read16(const std::uint8_t* bytes) noexcept {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

} // namespace

// Zero is the refusal signal, with the reason in the last error. The function is noexcept, so an
// exception from the check is caught here and reported as lack of memory.
DWORD NamedObjectAccess::grantedAccess(const std::uint8_t* descriptor, std::size_t length,
                                       DWORD desired) noexcept {
    try {
        ACCESS_MASK granted = 0;
        const DWORD error = ObjectAccessCheck::checkStoredForCallingThread(
            descriptor, length, desired, mappings::kSyncObject, granted);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return 0;
        }
        return granted;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

std::size_t NamedObjectAccess::selfRelativeLength(const void* descriptor) noexcept {
    if (descriptor == nullptr) {
        return 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(descriptor);
    const std::uint16_t control = read16(bytes + 2);
    if (bytes[0] != 1 || (control & kSelfRelative) == 0) {
        return 0;
    }
    // The length is the furthest end of the header and its parts, whatever their order. With an
    // owner SID of one sub-authority at 20, the end moves from 20 to 20 + 8 + 4 = 32; a DACL of 28
    // bytes at 32 moves it to 60.
    std::size_t end = kHeaderSize;
    for (const std::size_t field : {4u, 8u}) {
        const std::uint32_t offset = read32(bytes + field);
        if (offset != 0) {
            end = std::max<std::size_t>(end, offset + 8u + 4u * bytes[offset + 1]);
        }
    }
    const std::pair<std::size_t, std::uint16_t> lists[] = {{12u, kSaclPresent},
                                                           {16u, kDaclPresent}};
    for (const auto& [field, present] : lists) {
        const std::uint32_t offset = read32(bytes + field);
        // A list counts if its present bit is set and its offset is not zero; otherwise it takes
        // up no bytes.
        if ((control & present) != 0 && offset != 0) {
            end = std::max<std::size_t>(end, offset + read16(bytes + offset + 2));
        }
    }
    return end;
}

// Unlike the two functions above, this one may throw, so a noexcept caller has to catch.
std::vector<std::uint8_t> NamedObjectAccess::defaultDescriptorForCallingThread() {
    const std::shared_ptr<TokenData> creator = ThreadIdentity::effectiveToken();
    return DescriptorBytes::buildSelfRelative(
        SecurityInheritance::forNewObject(nullptr, nullptr, false, *creator));
}

} // namespace win
