// The language of the emulated user's user interface, as
// GetUserDefaultUILanguage answers it. It is kept apart from the user locale
// (UserLanguage.h), as on Windows: a German user interface may show English
// number formats and the other way round. The machine keeps it in the
// calling user's hive, "Control Panel\Desktop" value "MultiUILanguageId"
// (REG_DWORD, the LANGID); without that value the user sees the language the
// machine was installed with, English (United States, 0x0409).
#pragma once

#include "CorvaneExport.h"
#include "platform/text/UserLanguage.h"

namespace win {

KELVO_API LANGID GetUserDefaultUILanguage() noexcept;

} // namespace win
