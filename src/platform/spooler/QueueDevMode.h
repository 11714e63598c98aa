// The device modes a queue of the emulated spooler keeps: the default one the
// spooler reports for a queue that was given none, and the sizes it accepts
// from a caller.
#pragma once

#include "platform/WinTypes.h"
#include "platform/spooler/DeviceMode.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace win::spooler {

class QueueDevMode {
public:
    // 220 bytes: the queue's name (at most 31 characters), spec version
    // 0x0401, portrait, letter paper, one copy, no private bytes.
    static std::vector<BYTE> defaultFor(std::u16string_view queueName);
    // A dmSize of a DEVMODEW's public part: through dmFields at least, 220 at most.
    static bool hasValidSize(WORD dmSize) noexcept {
        return dmSize >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD) && dmSize <= sizeof(DEVMODEW);
    }
};

} // namespace win::spooler
