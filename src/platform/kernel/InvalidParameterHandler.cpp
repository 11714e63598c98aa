/*
 * Keeps one handler per thread and one for the whole process, and picks between them when a
 * runtime function reports a bad argument. The process slot is atomic because any thread may swap
 * it while another reads it.
 */
#include "platform/kernel/InvalidParameterHandler.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace win {
namespace {
thread_local _invalid_parameter_handler tThreadHandler = nullptr;
std::atomic<_invalid_parameter_handler> gProcessHandler{nullptr};
} // namespace

_invalid_parameter_handler
_set_thread_local_invalid_parameter_handler(_invalid_parameter_handler handler) noexcept {
    const _invalid_parameter_handler previous = tThreadHandler;
    tThreadHandler = handler;
    return previous;
}

_invalid_parameter_handler
_set_invalid_parameter_handler(_invalid_parameter_handler handler) noexcept {
    return gProcessHandler.exchange(handler);
}

void invokeInvalidParameterHandler() noexcept {
    _invalid_parameter_handler handler = tThreadHandler;
    if (handler == nullptr) {
        handler = gProcessHandler.load();
    }
    if (handler != nullptr) {
        // No details are passed on. If the handler returns, so does this function, and the caller
        // continues to its own failure result.
        handler(nullptr, nullptr, nullptr, 0, 0);
        return;
    }
    std::fputs("Invalid parameter passed to a C runtime function.\n", stderr);
    std::abort();
}

} // namespace win
