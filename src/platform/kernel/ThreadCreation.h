// Threads that the library starts itself (the runtime's _beginthreadex), and
// Sleep. A thread handle is a kernel object: WaitForSingleObject on it returns
// when the thread's routine has returned, and CloseHandle closes it without
// stopping the thread. The handle's signal is an unnamed event of the machine
// folder's shared objects, so a wait may mix it with events and mutexes.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/HandleTable.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace win {

inline constexpr unsigned CREATE_SUSPENDED_FLAG = 0x4;

// Starts routine(argument) on a new thread (stackSize 0: the default) and
// returns its handle as an integer, with the thread id in threadId when
// given; 0 when no thread can be started (ERROR_NOT_ENOUGH_MEMORY), or with
// ERROR_INVALID_PARAMETER for a null routine or a suspended start, which
// the stand-in does not offer.
KELVO_API std::uintptr_t _beginthreadex(void* security, unsigned stackSize,
                                        unsigned (*routine)(void*), void* argument,
                                        unsigned initFlag, unsigned* threadId) noexcept;
// The routine's result once it has returned; STILL_ACTIVE (259) before.
KELVO_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) noexcept;
KELVO_API void Sleep(DWORD milliseconds) noexcept;

// What a started thread and its handles share: the event that is set when the
// routine returns, and its result.
struct LocalThreadExit {
    HANDLE event = nullptr;
    std::atomic<DWORD> exitCode{259};
    ~LocalThreadExit();
};

class LocalThreadObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::LocalThread;
    explicit LocalThreadObject(std::shared_ptr<LocalThreadExit> exit) noexcept
        : HandleObject(kKind), exit_(std::move(exit)) {}
    ~LocalThreadObject() override;

    HANDLE exitEvent() const noexcept { return exit_->event; }
    DWORD exitCode() const noexcept { return exit_->exitCode.load(); }

private:
    std::shared_ptr<LocalThreadExit> exit_;
};

} // namespace win
