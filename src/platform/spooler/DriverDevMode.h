// The default device mode a queue gets from its driver when it takes the
// driver: the spooler's default public part for the queue (QueueDevMode.h),
// cut to the driver's dmSize, followed by the driver's private bytes.
#pragma once

#include "platform/WinTypes.h"
#include "platform/spooler/DriverRecord.h"

#include <string_view>
#include <vector>

namespace win::spooler {

std::vector<BYTE> driverDefaultDevMode(std::u16string_view queueName, const DriverRecord& driver);

} // namespace win::spooler
