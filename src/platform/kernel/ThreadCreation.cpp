/*
 * Runs each new thread as a detached pthread and gives the caller a handle for it. The thread and
 * the handle's object are both given one shared exit record, which carries the exit code and an
 * event set at the end. Event, handle and thread are created in that order, so a thread never runs
 * without a handle having been made for it; if pthread_create fails, the handle is closed again.
 */
#include "platform/kernel/ThreadCreation.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/ProcessThreads.h"

#include <pthread.h>

#include <chrono>
#include <future>
#include <thread>

namespace win {
namespace {

struct Start {
    unsigned (*routine)(void*);
    void* argument;
    std::shared_ptr<LocalThreadExit> exit;
    std::promise<DWORD> threadId;
};

void* runThread(void* raw) {
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    // Comes first because _beginthreadex is blocked until the id arrives.
    start->threadId.set_value(GetCurrentThreadId());
    const unsigned result = start->routine(start->argument);
    // The code is stored before the event is set, so whoever wakes on the event finds the final
    // value.
    start->exit->exitCode.store(result);
    SetEvent(start->exit->event);
    return nullptr;
}

} // namespace

// The running thread holds a reference of its own, so closing the handle early does not close the
// event under it. The event is null when its creation failed.
LocalThreadExit::~LocalThreadExit() {
    if (event != nullptr) {
        CloseHandle(event);
    }
}

LocalThreadObject::~LocalThreadObject() = default;

std::uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*routine)(void*), void* argument,
                              unsigned initFlag, unsigned* threadId) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::_beginthreadex)) {
        return 0;
    }
    if (routine == nullptr || (initFlag & CREATE_SUSPENDED_FLAG) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        auto exit = std::make_shared<LocalThreadExit>();
        // Manual reset: once set at the thread's end, the event stays signalled for later waits.
        exit->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (exit->event == nullptr) {
            return 0;
        }
        const HANDLE handle =
            HandleTable::process().addAs<HANDLE>(std::make_shared<LocalThreadObject>(exit));
        if (handle == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        auto start = std::make_unique<Start>(Start{routine, argument, exit, {}});
        // Must be taken before the thread starts: runThread owns Start and may have deleted it by
        // the time pthread_create returns. The future stays valid without it.
        std::future<DWORD> startedAs = start->threadId.get_future();
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        if (stackSize != 0) {
            pthread_attr_setstacksize(&attributes, stackSize);
        }
        pthread_t thread{};
        const int failed = pthread_create(&thread, &attributes, runThread, start.get());
        pthread_attr_destroy(&attributes);
        if (failed != 0) {
            CloseHandle(handle);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        // The new thread owns Start now, and deleting it here too would free it twice. After a
        // failed creation the unique_ptr still owns it and frees it.
        start.release();
        // Only the new thread knows its kernel id; it tells it first thing.
        const DWORD id = startedAs.get();
        if (threadId != nullptr) {
            *threadId = id;
        }
        return reinterpret_cast<std::uintptr_t>(handle);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetExitCodeThread)) {
        return FALSE;
    }
    // The shared pointer keeps the object alive while its code is read, even if another thread
    // closes the handle meanwhile.
    const std::shared_ptr<LocalThreadObject> found =
        HandleTable::process().find<LocalThreadObject>(thread);
    if (found == nullptr || exitCode == nullptr) {
        SetLastError(found == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = found->exitCode();
    return TRUE;
}

void Sleep(DWORD milliseconds) noexcept {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace win
