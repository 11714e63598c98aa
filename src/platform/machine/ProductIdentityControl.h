// Test control of the emulated machine's product identity: the UUID and the
// identifying number (serial) that WMI's Win32_ComputerSystemProduct answers
// (platform/com/Wbem.h). Without a set identity WMI gives the host's DMI
// data where it can be read, else the machine's own random UUID and serial
// "0". Part of the control interface (namespace win::machine).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win::machine {

// The machine answers with these texts from now on, also where the host's
// DMI data could be read; an empty text is answered as it is. FALSE when the
// machine's registry cannot be written.
KELVO_API BOOL setProductIdentity(LPCWSTR uuid, LPCWSTR serial) noexcept;
// Back to the host's DMI data where it can be read.
KELVO_API BOOL useHostProductIdentity() noexcept;

// For the WMI classes: whether a harness set the identity.
bool productIdentityIsSet() noexcept;

} // namespace win::machine
