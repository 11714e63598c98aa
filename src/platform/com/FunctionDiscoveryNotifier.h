// The threads of asynchronous Function Discovery queries: each reports the
// query's instances to its sink (QUA_ADD, one call per instance) holding a
// reference to the sink meanwhile, as Function Discovery's own threads do.
// A harness holds them back or waits for them through WsdDeviceControl.h.
#pragma once

#include "platform/WinTypes.h"
#include "platform/com/FunctionDiscovery.h"
#include "platform/com/PnpDeviceDirectory.h"

#include <memory>
#include <vector>

namespace win::pnp {

// Starts a thread that reports the devices to sink; E_OUTOFMEMORY when it
// cannot be started.
HRESULT notifyLater(IFunctionDiscoveryNotification* sink,
                    std::vector<std::shared_ptr<const DeviceRecord>> devices) noexcept;

// For the class's instances: a function instance of the device.
IFunctionInstance* newFunctionInstance(std::shared_ptr<const DeviceRecord> device);

void holdNotifications(bool held) noexcept;
bool waitForNotifications(DWORD milliseconds) noexcept;

} // namespace win::pnp
