// The user's desktop settings that the library asks through
// SystemParametersInfoW, answered from the calling user's hive where Windows
// keeps them: high contrast in "Control Panel\Accessibility\HighContrast"
// ("Flags", decimal text of the HCF_ bits).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr UINT SPI_GETHIGHCONTRAST = 0x0042;

inline constexpr DWORD HCF_HIGHCONTRASTON = 0x00000001;
inline constexpr DWORD HCF_AVAILABLE = 0x00000002;

struct HIGHCONTRASTW {
    UINT cbSize;
    DWORD dwFlags;
    LPWSTR lpszDefaultScheme;
};

// SPI_GETHIGHCONTRAST: param is a HIGHCONTRASTW whose cbSize and uiParam are
// sizeof(HIGHCONTRASTW) (else FALSE with ERROR_INVALID_PARAMETER); fills its
// flags, and points the scheme name at the stand-in's own empty text. Another
// action fails with ERROR_INVALID_PARAMETER. The update flags are ignored.
KELVO_API BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID param,
                                     UINT updateFlags) noexcept;

} // namespace win
