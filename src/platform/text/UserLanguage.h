// The language identifier of the emulated user's default locale (en-US
// 0x0409, de-DE 0x0407), as GetUserDefaultLangID answers it.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

using LANGID = WORD;

// The user default locale's language identifier; 0x0409 when the locale has
// no identifier the stand-in knows.
KELVO_API LANGID GetUserDefaultLangID() noexcept;

} // namespace win
