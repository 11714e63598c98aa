/*
 * Keeps one process-wide list of restart actions, guarded by a mutex that is held while the list
 * is changed or copied, but not while the actions run.
 */
#include "platform/machine/MachineRestart.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace win::machine {
namespace {

struct RestartActions {
    std::mutex lock;
    std::vector<RestartAction> actions;
};

// Built on first use, so a part may register while the library loads.
RestartActions& restartActions() {
    static RestartActions actions;
    return actions;
}

} // namespace

void onRestart(RestartAction action) {
    RestartActions& registry = restartActions();
    const std::lock_guard<std::mutex> held(registry.lock);
    if (action != nullptr && std::find(registry.actions.begin(), registry.actions.end(), action) ==
                                 registry.actions.end()) {
        registry.actions.push_back(action);
    }
}

DWORD restart() {
    std::vector<RestartAction> actions;
    {
        RestartActions& registry = restartActions();
        const std::lock_guard<std::mutex> held(registry.lock);
        // Running from a copy lets an action call onRestart without deadlocking on the mutex; what
        // it adds runs at the next restart.
        actions = registry.actions;
    }
    DWORD first = 0;
    for (const RestartAction action : actions) {
        const DWORD error = action();
        // Results of 0, 5 and 32 make restart return 5.
        if (first == 0) {
            first = error;
        }
    }
    return first;
}

} // namespace win::machine
