// The property-store faults a harness sets through WsdDeviceControl.h, kept
// for the process: per call, one index and the error answered there.
#pragma once

#include "platform/WinError.h"
#include "platform/WinTypes.h"
#include "platform/machine/WsdDeviceControl.h"

namespace win::pnp {

void setPropertyStoreFault(machine::PropertyStoreCall call, DWORD index, HRESULT error) noexcept;
// The error set for call at index, or S_OK.
HRESULT propertyStoreFault(machine::PropertyStoreCall call, DWORD index) noexcept;

} // namespace win::pnp
