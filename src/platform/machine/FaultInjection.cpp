#include "platform/machine/FaultInjection.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace win::faults {
namespace {

struct ArmedFailure {
    std::string function;
    DWORD error;
    unsigned remaining;
};

struct ArmedFailures {
    std::mutex lock;
    std::vector<ArmedFailure> failures;
};

constinit std::atomic<bool> gAnythingArmed{false};

ArmedFailures& armedFailures() {
    static ArmedFailures failures;
    return failures;
}

} // namespace

void failNextCalls(const char* function, DWORD error, unsigned count) {
    ArmedFailures& armed = armedFailures();
    const std::lock_guard<std::mutex> guard(armed.lock);
    std::erase_if(armed.failures,
                  [function](const ArmedFailure& f) { return f.function == function; });
    if (count > 0) {
        armed.failures.push_back({function, error, count});
    }
    gAnythingArmed.store(!armed.failures.empty(), std::memory_order_release);
}

void disarmAll() noexcept {
    ArmedFailures& armed = armedFailures();
    const std::lock_guard<std::mutex> guard(armed.lock);
    armed.failures.clear();
    gAnythingArmed.store(false, std::memory_order_release);
}

bool takeArmedFailure(const char* function, DWORD& error) noexcept {
    if (!gAnythingArmed.load(std::memory_order_acquire)) {
        return false;
    }
    ArmedFailures& armed = armedFailures();
    const std::lock_guard<std::mutex> guard(armed.lock);
    for (auto it = armed.failures.begin(); it != armed.failures.end(); ++it) {
        if (it->function == function) {
            error = it->error;
            if (--it->remaining == 0) {
                armed.failures.erase(it);
            }
            gAnythingArmed.store(!armed.failures.empty(), std::memory_order_release);
            return true;
        }
    }
    return false;
}

} // namespace win::faults
