// Case mapping of the stand-in's C runtime, taken from its own runtime locale
// (win::setlocale, LC_CTYPE) and never from the host program's C locale. In
// the "C" locale only A to Z and a to z change, as in the Windows runtime; in
// any other locale a value of 0..255 is taken as the character U+0000..U+00FF
// (the ANSI code page agrees with it from 0xA0 on, where its letters are) and
// maps to its Unicode case partner when that lies in the same range, and a
// UTF-16 unit maps by its Unicode simple case mapping. The library hands the
// tables code points, so a value never becomes a character it did not mean.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <array>

namespace win {

// The single-byte tables of one locale; values outside 0..255 pass unchanged.
class KELVO_API CrtCaseTable {
public:
    int toUpper(int value) const noexcept {
        return value >= 0 && value <= 0xFF ? upper_[static_cast<unsigned>(value)] : value;
    }
    int toLower(int value) const noexcept {
        return value >= 0 && value <= 0xFF ? lower_[static_cast<unsigned>(value)] : value;
    }
    // The table of the "C" locale.
    static const CrtCaseTable& classic() noexcept;
    // The table of every other locale.
    static const CrtCaseTable& latin1() noexcept;

private:
    CrtCaseTable() noexcept = default;

    std::array<unsigned char, 256> upper_{};
    std::array<unsigned char, 256> lower_{};
};

// The table of the runtime's current LC_CTYPE locale. Fetch it once per text:
// the runtime locale is read under a lock.
KELVO_API const CrtCaseTable& currentCrtCaseTable() noexcept;

// One UTF-16 unit in the runtime's current LC_CTYPE locale; a surrogate, and a
// unit whose mapping leaves the 16-bit range, stays as it is.
KELVO_API WCHAR crtWideToUpper(WCHAR unit) noexcept;
KELVO_API WCHAR crtWideToLower(WCHAR unit) noexcept;
// White space of a UTF-16 unit as the "C" locale classifies it, whatever the
// host program's locale.
KELVO_API bool crtWideIsSpace(WCHAR unit) noexcept;

} // namespace win
