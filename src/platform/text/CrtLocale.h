// The runtime locale of the stand-in: what the Windows runtime's setlocale
// chooses for its own locale-dependent functions (here the wide strftime). It
// starts as "C", as the Windows runtime does; the empty name selects the
// emulated machine's user locale. Linux's own C locale is never touched, so
// the choice cannot change how the rest of the process reads or prints numbers.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <array>
#include <string>

namespace win {

// Category numbers as the Windows runtime has them.
enum CrtLocaleCategory : int {
    CRT_LC_ALL = 0,
    CRT_LC_COLLATE = 1,
    CRT_LC_CTYPE = 2,
    CRT_LC_MONETARY = 3,
    CRT_LC_NUMERIC = 4,
    CRT_LC_TIME = 5,
};

// locale: "" (the user's default), "C" or a locale name ("de-DE"); null only
// asks. Returns
// the name now in force for the category ("C", "English_United States.1252"),
// or null (nothing changed) for an unknown category or locale. The text stays valid until the
// thread's next call.
KELVO_API const char* setlocale(int category, const char* locale) noexcept;

// The time texts of the runtime's current LC_TIME locale: names (Sunday and
// January first) and the date and time pictures in the Windows notation
// ("M/d/yyyy", "h:mm:ss tt").
struct CrtTimeTexts {
    std::array<std::u16string, 7> dayNames;
    std::array<std::u16string, 7> abbreviatedDayNames;
    std::array<std::u16string, 12> monthNames;
    std::array<std::u16string, 12> abbreviatedMonthNames;
    std::u16string am;
    std::u16string pm;
    std::u16string shortDatePicture;
    std::u16string longDatePicture;
    std::u16string timePicture;
};

CrtTimeTexts currentCrtTimeTexts();

// The locale the runtime's LC_CTYPE category is set to: empty for "C", else
// the locale name ("de-DE"). Case tables are built from it (CrtLocaleCase.h).
std::u16string currentCrtCtypeLocaleName();

// Build and destroy the runtime's category choices; called only by the
// library's load-order place (at load and at unload).
void buildCrtLocaleAtLoad();
void destroyCrtLocaleAtUnload() noexcept;

} // namespace win
