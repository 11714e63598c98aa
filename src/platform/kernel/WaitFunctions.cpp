/*
 * Answers waits by resolving each handle to a Target, which is either a shared object or a process
 * record, and running a Wait over the targets. Each round tries the targets once, answers if they
 * satisfy the wait, and otherwise works out the time left and sleeps before trying again. When a
 * shared object is involved, testing, taking and sleeping all go through one guard on its segment;
 * with processes alone there is no guard and the sleep is a poll on their pidfds. Testing is kept
 * apart from taking, so that a wait for all changes nothing until every target is ready.
 */
#include "platform/kernel/WaitFunctions.h"

#include "platform/machine/FaultInjection.h"
#include "platform/machine/ProcessWaitControl.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LinuxTasks.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/ProcessHandleObjects.h"
#include "platform/kernel/SharedSyncObject.h"
#include "platform/kernel/ThreadCreation.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace win {
namespace {

using Clock = std::chrono::steady_clock;

// The longest sleep while a holder may die or a process may end unseen.
constexpr std::uint32_t kCheckIntervalMs = 10;

// After a successful resolve exactly one pointer is set, and Wait treats a null shared as the mark
// of a process target.
struct Target {
    std::shared_ptr<SharedSyncObject> shared;
    std::shared_ptr<ProcessRecord> process;
};

// Abandoned also satisfies a wait: the mutex is taken over, and the answer tells the caller that
// its holder ended without releasing it.
enum class Readiness { NotReady, Ready, Abandoned };

// The waitable object of a handle, or false with the last error set.
bool resolve(HANDLE handle, Target& target) noexcept {
    HandleTable& table = HandleTable::process();
    if (auto mutex = table.find<MutexObject>(handle)) {
        target.shared = std::move(mutex);
    } else if (auto event = table.find<EventObject>(handle)) {
        target.shared = std::move(event);
    } else if (auto process = table.find<ProcessObject>(handle)) {
        // Process targets return here because the access check at the end reads target.shared,
        // which stays null for them.
        target.process = process->sharedRecord();
        return true;
    } else if (auto thread = table.find<ThreadObject>(handle)) {
        target.process = thread->sharedRecord();
        return true;
    } else if (auto local = table.find<LocalThreadObject>(handle)) {
        // A thread of this process is signalled through its exit event.
        target.shared = table.find<EventObject>(local->exitEvent());
        if (target.shared == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if ((target.shared->access() & SYNCHRONIZE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

class Wait {
public:
    Wait(Target* targets, DWORD count, bool all, DWORD milliseconds) noexcept
        : targets_(targets), count_(count), all_(all), milliseconds_(milliseconds),
          start_(isTimed(milliseconds) ? Clock::now() : Clock::time_point{}) {}

    DWORD run() noexcept {
        SharedObjectSegment* segment = nullptr;
        // One guard serves the whole wait, so the shared objects must lie in a single segment.
        // Processes have no segment and only set hasProcess_.
        for (DWORD i = 0; i < count_; ++i) {
            if (targets_[i].shared == nullptr) {
                hasProcess_ = true;
            } else if (segment == nullptr || segment == &targets_[i].shared->segment()) {
                segment = &targets_[i].shared->segment();
            } else {
                SetLastError(ERROR_INVALID_PARAMETER);
                return WAIT_FAILED;
            }
        }
        if (segment == nullptr) {
            return runOnProcessesOnly();
        }
        SharedObjectSegment::Guard guard(*segment);
        // The first round looks at holders, so a mutex whose holder died before the wait began is
        // taken over at once, even with a zero time-out.
        bool checkHolders = true;
        for (;;) {
            bool foreignHolder = false;
            // Trying comes before the time check, so a wait of 0 ms still takes what is ready now.
            const std::optional<DWORD> answer = tryOnce(&guard, checkHolders, foreignHolder);
            if (answer.has_value()) {
                return *answer;
            }
            const std::uint32_t left = remainingMs();
            if (left == 0) {
                return WAIT_TIMEOUT;
            }
            const bool bounded = foreignHolder || hasProcess_;
            // With 25 ms left and a foreign holder the sleeps are at most 10, 10 and 5 ms; without
            // a holder or process to watch, one sleep may use all the time left.
            const std::uint32_t slice = bounded ? std::min(left, kCheckIntervalMs) : left;
            // A sleep that saw no change may have missed a death: look again.
            checkHolders = !guard.sleepUntilChange(slice);
        }
    }

private:
    // Only a bounded, non-zero time-out needs the clock.
    static bool isTimed(DWORD milliseconds) noexcept {
        return milliseconds != INFINITE && milliseconds != 0;
    }

    // INFINITE - 1 stands for no limit: it is never 0, so run does not time out, and
    // runOnProcessesOnly turns it into poll's -1. For a time-out of 100 with 30 ms spent the
    // result is 70.
    std::uint32_t remainingMs() const noexcept {
        if (milliseconds_ == INFINITE) {
            return INFINITE - 1;
        }
        if (milliseconds_ == 0) {
            return 0;
        }
        // The cast rounds the time spent down to whole milliseconds, so the wait does not end
        // early.
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
        return spent >= milliseconds_ ? 0u : milliseconds_ - static_cast<std::uint32_t>(spent);
    }

    // Only looks and takes nothing. foreignHolder and failed are set but never cleared here, so
    // one pair of flags can collect the findings over several targets.
    Readiness readiness(SharedObjectSegment::Guard* guard, const Target& target, bool checkHolders,
                        bool& foreignHolder, bool& failed) noexcept {
        if (target.shared == nullptr) {
            return target.process->hasEnded() ? Readiness::Ready : Readiness::NotReady;
        }
        SharedObjectSlot* slot = guard != nullptr ? target.shared->slot(*guard) : nullptr;
        if (slot == nullptr) {
            failed = true;
            return Readiness::NotReady;
        }
        if (slot->kind == SharedObjectKind::Event) {
            return slot->signalled != 0 ? Readiness::Ready : Readiness::NotReady;
        }
        // Recursion 0 means the mutex is free. One already held by the calling thread is ready
        // too, otherwise a nested wait would block on itself.
        if (slot->recursion == 0 || slot->ownedByCallingThread()) {
            return Readiness::Ready;
        }
        // The start time goes with the ids because Linux reuses them. When checkHolders is false
        // the holder is assumed alive, and foreignHolder then keeps the next sleep short.
        if (checkHolders &&
            !LinuxTasks::isRunning(slot->ownerPid, slot->ownerTid, slot->ownerStartTime)) {
            return Readiness::Abandoned;
        }
        foreignHolder = true;
        return Readiness::NotReady;
    }

    // Applies the effect of a satisfied wait and must run under the same guard as the readiness
    // test before it. An auto-reset event is cleared, a manual-reset one stays signalled, a mutex
    // gains one level of ownership, and a process is left as it is.
    static void take(SharedObjectSegment::Guard* guard, const Target& target) noexcept {
        SharedObjectSlot* found =
            target.shared != nullptr && guard != nullptr ? target.shared->slot(*guard) : nullptr;
        if (found == nullptr) {
            return;
        }
        SharedObjectSlot& slot = *found;
        if (slot.kind == SharedObjectKind::Event) {
            if (slot.manualReset == 0) {
                slot.signalled = 0;
            }
            return;
        }
        if (slot.ownedByCallingThread()) {
            ++slot.recursion;
            return;
        }
        // Reached for a free or an abandoned mutex. The recursion is set to 1 rather than
        // incremented, since a dead holder may have left it at, say, 3.
        const LinuxTasks::Identity self = LinuxTasks::currentThread();
        slot.ownerPid = self.pid;
        slot.ownerTid = self.tid;
        slot.ownerStartTime = self.startTime;
        slot.recursion = 1;
    }

    // The answer for a wait on one object, which needs no table of states.
    std::optional<DWORD> tryTheOne(SharedObjectSegment::Guard* guard, bool checkHolders,
                                   bool& foreignHolder) noexcept {
        bool failed = false;
        const Readiness state = readiness(guard, targets_[0], checkHolders, foreignHolder, failed);
        if (failed) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (state == Readiness::NotReady) {
            return std::nullopt;
        }
        take(guard, targets_[0]);
        return state == Readiness::Abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
    }

    // The answer when the wait is satisfied now (the objects are then taken).
    std::optional<DWORD> tryOnce(SharedObjectSegment::Guard* guard, bool checkHolders,
                                 bool& foreignHolder) noexcept {
        if (count_ == 1) {
            return tryTheOne(guard, checkHolders, foreignHolder);
        }
        std::array<Readiness, MAXIMUM_WAIT_OBJECTS> states{};
        bool failed = false;
        for (DWORD i = 0; i < count_; ++i) {
            states[i] = readiness(guard, targets_[i], checkHolders, foreignHolder, failed);
            if (failed) {
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
            // Stops at the first ready index, so later targets are neither tested nor taken: with
            // 1 and 3 ready the answer is WAIT_OBJECT_0 + 1, and with 1 abandoned it is 0x81.
            if (!all_ && states[i] != Readiness::NotReady) {
                take(guard, targets_[i]);
                return (states[i] == Readiness::Abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
            }
        }
        if (!all_) {
            return std::nullopt;
        }
        // The first abandoned index decides the answer of a wait for all: if 1 and 2 are
        // abandoned, the result is 0x81 although every target is taken.
        std::optional<DWORD> abandoned;
        for (DWORD i = 0; i < count_; ++i) {
            if (states[i] == Readiness::NotReady) {
                return std::nullopt;
            }
            if (states[i] == Readiness::Abandoned && !abandoned.has_value()) {
                abandoned = WAIT_ABANDONED_0 + i;
            }
        }
        // Taking starts only once every state is known to be ready, so a wait that must go on
        // holds none of its objects meanwhile.
        for (DWORD i = 0; i < count_; ++i) {
            take(guard, targets_[i]);
        }
        return abandoned.value_or(WAIT_OBJECT_0);
    }

    DWORD runOnProcessesOnly() noexcept {
        for (;;) {
            bool unused = false;
            // A null guard is enough here, because readiness and take use it only for shared
            // objects, and there are no mutex holders to check.
            const std::optional<DWORD> answer = tryOnce(nullptr, false, unused);
            if (answer.has_value()) {
                return *answer;
            }
            const std::uint32_t left = remainingMs();
            if (left == 0) {
                return WAIT_TIMEOUT;
            }
            std::array<pollfd, MAXIMUM_WAIT_OBJECTS> entries{};
            nfds_t used = 0;
            for (DWORD i = 0; i < count_; ++i) {
                // The pidfd of an ended process stays readable, so including it would make poll
                // return at once, over and over, in a wait for all that still lacks another
                // process.
                if (!targets_[i].process->hasEnded()) {
                    entries[used++] = {targets_[i].process->pidfd(), POLLIN, 0};
                }
            }
            const int timeout = left >= INFINITE - 1 ? -1 : static_cast<int>(left);
            // A signal only interrupts the sleep: the loop tries again and works out the time left
            // anew.
            if (::poll(entries.data(), used, timeout) < 0 && errno != EINTR) {
                SetLastError(ERROR_GEN_FAILURE);
                return WAIT_FAILED;
            }
        }
    }

    Target* targets_;
    DWORD count_;
    bool all_;
    DWORD milliseconds_;
    Clock::time_point start_;
    // Set by run before its first sleep; it caps the sleeps because the end of a process does not
    // wake a sleeper on the segment.
    bool hasProcess_ = false;
};

} // namespace

namespace {

bool namesProcess(const Target* targets, DWORD count) noexcept {
    for (DWORD i = 0; i < count; ++i) {
        if (targets[i].process != nullptr) {
            return true;
        }
    }
    return false;
}

DWORD runWait(Target* targets, DWORD count, bool all, DWORD milliseconds) noexcept {
    if (milliseconds != INFINITE && machine::processWaitTimeOutsLeft() > 0 &&
        namesProcess(targets, count)) {
        // A harness asked for this wait to time out at once: it still
        // answers when it is satisfied now, and times out only when it is not.
        const DWORD now = Wait(targets, count, all, 0).run();
        // A requested time-out is used up only when the probe itself timed out. If none is left to
        // take by then, the full wait below runs.
        if (now != WAIT_TIMEOUT || machine::takeProcessWaitTimeOut()) {
            return now;
        }
    }
    return Wait(targets, count, all, milliseconds).run();
}

DWORD waitFor(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) noexcept {
    // The upper limit also keeps the count within the fixed arrays of Wait and of this function.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (count == 1) {
        Target target;
        if (!resolve(handles[0], target)) {
            return WAIT_FAILED;
        }
        // For a single handle waiting for one and for all are the same, so the caller's waitAll is
        // not passed on.
        return runWait(&target, 1, true, milliseconds);
    }
    std::array<Target, MAXIMUM_WAIT_OBJECTS> targets;
    // Every handle is resolved before the wait starts, so one bad handle fails the call with
    // nothing taken. The shared pointers keep the resolved objects alive during the wait.
    for (DWORD i = 0; i < count; ++i) {
        if (!resolve(handles[i], targets[i])) {
            return WAIT_FAILED;
        }
    }
    return runWait(targets.data(), count, waitAll != FALSE, milliseconds);
}

} // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::WaitForSingleObject)) {
        return WAIT_FAILED;
    }
    return waitFor(1, &handle, TRUE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                             DWORD milliseconds) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::WaitForMultipleObjects)) {
        return WAIT_FAILED;
    }
    return waitFor(count, handles, waitAll, milliseconds);
}

} // namespace win
