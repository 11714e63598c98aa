/*
 * Builds the default device mode as one block, public part then private bytes, whose dmSize and
 * dmDriverExtra match the lengths really put there.
 */
#include "platform/spooler/DriverDevMode.h"

#include "platform/spooler/DeviceMode.h"
#include "platform/spooler/QueueDevMode.h"

#include <algorithm>
#include <cstring>

namespace win::spooler {

std::vector<BYTE> driverDefaultDevMode(std::u16string_view queueName, const DriverRecord& driver) {
    std::vector<BYTE> bytes = QueueDevMode::defaultFor(queueName);
    // At most the 220 bytes of DEVMODEW: 300 becomes 220, 156 stays.
    const WORD publicSize = std::min<WORD>(driver.devModeSize, sizeof(DEVMODEW));
    // Capped because dmDriverExtra is a WORD; bytes beyond 65535 are left out.
    const WORD privateSize =
        static_cast<WORD>(std::min<std::size_t>(driver.devModePrivate.size(), 0xFFFF));
    bytes.resize(publicSize);
    bytes.insert(bytes.end(), driver.devModePrivate.begin(),
                 driver.devModePrivate.begin() + privateSize);
    std::memcpy(bytes.data() + offsetof(DEVMODEW, dmSize), &publicSize, sizeof publicSize);
    std::memcpy(bytes.data() + offsetof(DEVMODEW, dmDriverExtra), &privateSize, sizeof privateSize);
    return bytes;
}

} // namespace win::spooler
