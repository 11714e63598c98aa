// The one place where opening a named kernel object is checked against the
// object's security descriptor for the calling thread's identity, and where
// the length of a self-relative descriptor handed to a create function is
// found.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>

namespace win {

class NamedObjectAccess {
public:
    // The access granted for desired (a mask of the object's rights) by the
    // descriptor (length 0: the object was made with the default security);
    // 0 with the last error ERROR_ACCESS_DENIED when it grants less.
    static DWORD grantedAccess(const std::uint8_t* descriptor, std::size_t length,
                               DWORD desired) noexcept;

    // The byte length of a self-relative descriptor, read from its header and
    // the parts it points to; 0 when it is not self-relative or is malformed.
    static std::size_t selfRelativeLength(const void* descriptor) noexcept;
};

} // namespace win
