// The progress bar of the headless desktop ("msctls_progress32"): a range and
// a position that stays inside it, and the history of the positions it showed,
// so that a harness can see what a person would have seen move.
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"

#include <vector>

namespace win {

inline constexpr UINT PBM_SETRANGE = 0x0401;
inline constexpr UINT PBM_SETPOS = 0x0402;
inline constexpr UINT PBM_DELTAPOS = 0x0403;
inline constexpr UINT PBM_SETSTEP = 0x0404;
inline constexpr UINT PBM_STEPIT = 0x0405;
inline constexpr UINT PBM_SETRANGE32 = 0x0406;
inline constexpr UINT PBM_GETRANGE = 0x0407;
inline constexpr UINT PBM_GETPOS = 0x0408;

class ProgressBar {
public:
    // The class's window procedure: the PBM_ messages answer the previous
    // position (PBM_SETPOS, PBM_DELTAPOS, PBM_STEPIT) or the previous range
    // (PBM_SETRANGE, PBM_SETRANGE32, as low and high words); the rest goes to
    // DefWindowProcW.
    static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    // Every position the bar showed, oldest first (a change to the same
    // position is not a new one); empty for a window that is no progress bar.
    static std::vector<int> positionsShown(HWND window);
};

} // namespace win
