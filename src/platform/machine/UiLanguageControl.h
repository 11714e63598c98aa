// Test control of the calling user's user-interface language (the answer of
// GetUserDefaultUILanguage, platform/text/UserInterfaceLanguage.h), as a user
// would choose the display language in the control panel. Part of the
// control interface (namespace win::machine).
#pragma once

#include "CorvaneExport.h"
#include "platform/text/UserLanguage.h"

namespace win::machine {

// Sets the calling user's display language; 0 goes back to the installed
// language (0x0409). FALSE when the user's hive cannot be written.
KELVO_API BOOL setUserDefaultUILanguage(LANGID language) noexcept;

} // namespace win::machine
