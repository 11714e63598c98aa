// The global atom table of the headless desktop: texts of up to 255
// characters, in any letter case, each with a count of adds, numbered from
// 0xC000 up. "#<number>" names an integer atom below 0xC000, which is not
// kept in the table.
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"

namespace win {

// The text's atom (another add of a known text counts up); 0 with
// ERROR_INVALID_PARAMETER for a null, empty or longer text.
KELVO_API ATOM GlobalAddAtomW(LPCWSTR text) noexcept;
// 0 with ERROR_FILE_NOT_FOUND when the text has no atom.
KELVO_API ATOM GlobalFindAtomW(LPCWSTR text) noexcept;
// Counts one add off; the atom goes at the last. 0 on success, the atom with
// ERROR_INVALID_HANDLE when there is no such atom.
KELVO_API ATOM GlobalDeleteAtom(ATOM atom) noexcept;
// The atom's text; 0 with ERROR_INVALID_HANDLE.
KELVO_API UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int bufferMax) noexcept;

} // namespace win
