// AllocateLocallyUniqueId: a LUID no other call answers while the machine
// runs. The high part is the calling process's id and the low part counts up
// within the process, so values stay apart across processes too.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/security/SecurityTypes.h"

namespace win {

// FALSE with ERROR_NOACCESS for a null pointer.
KELVO_API BOOL AllocateLocallyUniqueId(LUID* luid) noexcept;

} // namespace win
