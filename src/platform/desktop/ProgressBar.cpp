/*
 * Keeps a progress bar's range, position and step in the window's controlState and changes them as
 * PBM_ messages arrive. Position changes pass through moveTo, which clamps the value and records
 * it when it differs, so the history and the position stay in step. The window tree's lock covers
 * both the message handling and the reading of the history.
 */
#include "platform/desktop/ProgressBar.h"

#include "platform/desktop/WindowTree.h"
#include "platform/desktop/Windows.h"

#include <algorithm>

namespace win {
namespace {

// The starting position 0 is not in shown; only later changes are added.
struct ProgressState {
    int low = 0;
    int high = 100;
    int position = 0;
    int step = 10;
    std::vector<int> shown;
};

// The bar's state, made on first use; under the lock.
ProgressState* stateOf(HWND window) {
    const std::shared_ptr<Window> found = WindowTree::find(window);
    if (found == nullptr) {
        return nullptr;
    }
    if (found->controlState == nullptr) {
        found->controlState = std::make_shared<ProgressState>();
    }
    return static_cast<ProgressState*>(found->controlState.get());
}

// Takes a long long so that a sum beyond int is clamped instead of overflowing. A range with high
// below low is treated as the single value low, since std::clamp needs ordered bounds. From 0 in
// the range 0 to 100, a move to 150 stores and records 100 and answers 0.
LRESULT moveTo(ProgressState& state, long long position) {
    const int previous = state.position;
    state.position = static_cast<int>(
        std::clamp<long long>(position, state.low, std::max(state.low, state.high)));
    if (state.position != previous) {
        state.shown.push_back(state.position);
    }
    return previous;
}

LRESULT setRange(ProgressState& state, int low, int high) {
    // Taken before the fields change. Each bound is cut to 16 bits, so a high of 70000 is answered
    // as 4464.
    const LRESULT previous =
        MAKELPARAM(static_cast<WORD>(state.low), static_cast<WORD>(state.high));
    state.low = low;
    state.high = high;
    // Brings the old position into the new range: 80 under a new range of 0 to 50 becomes 50 and
    // is recorded as a move.
    moveTo(state, state.position);
    return previous;
}

} // namespace

LRESULT ProgressBar::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    // The eight PBM_ numbers run without a gap, so two comparisons pick them out. Other messages
    // leave before the lock is taken.
    if (message < PBM_SETRANGE || message > PBM_GETPOS) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        const std::lock_guard guard(WindowTree::lock());
        ProgressState* state = stateOf(window);
        if (state == nullptr) {
            return 0;
        }
        switch (message) {
        case PBM_SETRANGE:
            return setRange(*state, LOWORD(static_cast<WPARAM>(lParam)),
                            HIWORD(static_cast<WPARAM>(lParam)));
        case PBM_SETRANGE32:
            return setRange(*state, static_cast<int>(wParam), static_cast<int>(lParam));
        case PBM_SETPOS:
            return moveTo(*state, static_cast<int>(wParam));
        case PBM_DELTAPOS:
            // The cast to int restores the sign, so a negative delta moves the bar back.
            return moveTo(*state,
                          static_cast<long long>(state->position) + static_cast<int>(wParam));
        case PBM_SETSTEP: {
            const int previous = state->step;
            state->step = static_cast<int>(wParam);
            return previous;
        }
        case PBM_STEPIT: {
            // A step past the top starts again from the bottom, as the control does.
            long long next = static_cast<long long>(state->position) + state->step;
            // From 95 with step 10, next is 105 and the bar goes to 0 + 5 = 5. Landing exactly on
            // 100 stays there. A negative step does not wrap; moveTo stops it at low.
            if (next > state->high) {
                next = state->low + (next - state->high);
            }
            return moveTo(*state, next);
        }
        case PBM_GETRANGE:
            return wParam != 0 ? state->low : state->high;
        default:
            return state->position;
        }
    } catch (...) {
        return 0;
    }
}

std::vector<int> ProgressBar::positionsShown(HWND window) {
    const std::lock_guard guard(WindowTree::lock());
    const std::shared_ptr<Window> found = WindowTree::find(window);
    // controlState does not tell its type, so the procedure is compared before the cast. A bar
    // that has had no PBM_ message has no state yet and gives an empty list, without one being
    // made.
    if (found == nullptr || found->procedure != &ProgressBar::procedure ||
        found->controlState == nullptr) {
        return {};
    }
    return static_cast<ProgressState*>(found->controlState.get())->shown;
}

} // namespace win
