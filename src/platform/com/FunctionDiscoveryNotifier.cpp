/*
 * Delivers query results to a sink from a detached thread per query. One shared state, guarded by
 * a mutex, holds the gate that keeps threads back and the count of those still running.
 * notifyLater takes a sink reference and counts the thread before starting it; the thread waits at
 * the gate, reports each device, drops the reference and then leaves the count.
 */
#include "platform/com/FunctionDiscoveryNotifier.h"

#include "platform/WinError.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace win::pnp {
namespace {

// A held thread reports after this long at the latest, so a harness that
// forgets to let go cannot hang a process.
constexpr std::chrono::seconds kLongestHold{10};

// One condition variable serves two waits, for the gate to open and for the count to reach 0, so
// changes are announced with notify_all.
struct NotifierState {
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    unsigned running = 0;
};

NotifierState& state() {
    static NotifierState shared;
    return shared;
}

void report(IFunctionDiscoveryNotification* sink,
            const std::vector<std::shared_ptr<const DeviceRecord>>& devices) {
    NotifierState& shared = state();
    {
        std::unique_lock hold(shared.lock);
        // Returns at once when the gate is open. The lock is dropped before the sink is called, so
        // OnUpdate may take its time or use the hold and wait functions without a deadlock.
        shared.changed.wait_for(hold, kLongestHold, [&] { return !shared.held; });
    }
    for (const auto& device : devices) {
        IFunctionInstance* instance = nullptr;
        try {
            instance = newFunctionInstance(device);
        } catch (...) {
            // A device whose instance cannot be made is skipped, and the remaining ones are still
            // reported.
            continue;
        }
        sink->OnUpdate(QUA_ADD, 0, instance);
        instance->Release();
    }
    // The sink is released before the count drops, so whoever sees the count at 0 knows this
    // thread has finished with the sink.
    sink->Release();
    const std::lock_guard guard(shared.lock);
    --shared.running;
    shared.changed.notify_all();
}

} // namespace

HRESULT notifyLater(IFunctionDiscoveryNotification* sink,
                    std::vector<std::shared_ptr<const DeviceRecord>> devices) noexcept {
    NotifierState& shared = state();
    sink->AddRef();
    try {
        {
            const std::lock_guard guard(shared.lock);
            // Counted before the thread exists; otherwise a wait right after this function returns
            // could see 0 and miss it.
            ++shared.running;
        }
        std::thread(report, sink, std::move(devices)).detach();
        return S_OK;
    } catch (...) {
        const std::lock_guard guard(shared.lock);
        --shared.running;
        sink->Release();
        return E_OUTOFMEMORY;
    }
}

void holdNotifications(bool held) noexcept {
    NotifierState& shared = state();
    const std::lock_guard guard(shared.lock);
    shared.held = held;
    shared.changed.notify_all();
}

// True once no thread is running, false on timeout; 0 milliseconds just tests. Threads kept back
// at the gate count as running.
bool waitForNotifications(DWORD milliseconds) noexcept {
    NotifierState& shared = state();
    std::unique_lock hold(shared.lock);
    return shared.changed.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                   [&] { return shared.running == 0; });
}

} // namespace win::pnp
