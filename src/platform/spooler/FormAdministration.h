// Who may change the spooler's forms database through a printer handle:
// whoever may administer the print server. Printer handles do not yet record
// the access they were granted, so the calling thread's identity decides:
// SYSTEM and the members of Administrators may, nobody else.
#pragma once

#include "platform/WinTypes.h"

namespace win::spooler {

// 0 when the calling thread may add and change forms through printer (an
// open printer handle), else ERROR_ACCESS_DENIED.
DWORD formAdministrationError(HANDLE printer) noexcept;

} // namespace win::spooler
