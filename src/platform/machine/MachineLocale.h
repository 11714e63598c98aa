// The emulated machine's user locale, for test harnesses: what a user would
// choose in the control panel, read back by GetLocaleInfoEx and
// GetUserDefaultLocaleName (platform/text/LocaleInformation.h) and by the
// runtime's setlocale with the empty name. Part of the control interface
// (namespace win::machine).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win::machine {

// Changes the user locale ("de-DE") as a user would in the control panel: it
// writes the calling user's "Control Panel\\International" value "LocaleName"
// and drops the user's overrides of the old locale ("iCountry", "iMeasure");
// null goes back to en-US. FALSE, with nothing changed, for a locale the
// machine does not know.
KELVO_API BOOL setUserDefaultLocale(LPCWSTR localeName) noexcept;

} // namespace win::machine
