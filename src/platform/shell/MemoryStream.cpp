/*
 * Makes a stream over a copy of the caller's bytes; a null pointer forces the count to 0, so a
 * stray count is never used to read from it.
 */
#include "platform/shell/MemoryStream.h"

#include "platform/com/HGlobalStream.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"

namespace win {

IStream* SHCreateMemStream(const BYTE* bytes, UINT count) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SHCreateMemStream)) {
        return nullptr;
    }
    IStream* stream = HGlobalStream::createOverCopy(bytes, bytes != nullptr ? count : 0);
    if (stream == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return stream;
}

} // namespace win
