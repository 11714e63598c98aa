// The one place where opening a named kernel object is checked against the
// object's security descriptor for the calling thread's identity, where the
// length of a self-relative descriptor handed to a create function is found,
// and where an object created without one gets its creator's default.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win {

class NamedObjectAccess {
public:
    // The access granted for desired (a mask of the object's rights) by the
    // stored descriptor; 0 with the last error ERROR_ACCESS_DENIED when it
    // grants less, ERROR_INVALID_SECURITY_DESCR when the bytes do not decode
    // (an empty descriptor included: no descriptor grants nothing).
    static DWORD grantedAccess(const std::uint8_t* descriptor, std::size_t length,
                               DWORD desired) noexcept;

    // The byte length of a self-relative descriptor, read from its header and
    // the parts it points to; 0 when it is not self-relative or is malformed.
    static std::size_t selfRelativeLength(const void* descriptor) noexcept;

    // The self-relative descriptor of an object the calling thread creates
    // without one, as Windows gives it from the creator's token: owned by
    // the token's default owner, SYSTEM, Administrators and the creator
    // allowed everything, labelled with the creator's level when it is below
    // medium. Throws std::bad_alloc.
    static std::vector<std::uint8_t> defaultDescriptorForCallingThread();
};

} // namespace win
