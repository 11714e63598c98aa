/*
 * Keeps a table, by pid, of the children started here and learns through a pidfd whether a process
 * has ended. adoptChild fills the table and open looks there before making a record of its own;
 * both first sweep out the children that have ended. Reaping happens in hasEnded alone, so
 * exitCode and the sweep go through it. The table and each record have separate locks, and the
 * table's is never held while a record's is taken.
 */
#include "platform/kernel/ProcessRecord.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/LastError.h"

#include <cerrno>
#include <csignal>
#include <map>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace win {
namespace {

std::mutex childrenLock;
// Children started here that have not yet been seen to end.
std::map<int, std::shared_ptr<ProcessRecord>>& children() {
    // Allocated once and never freed, so the table stays usable while static objects are being
    // destroyed. Callers hold childrenLock.
    static auto* const table = new std::map<int, std::shared_ptr<ProcessRecord>>;
    return *table;
}

bool pidfdReadable(int pidfd) noexcept {
    pollfd entry{pidfd, POLLIN, 0};
    int ready = 0;
    do {
        // The zero timeout makes this a question that never blocks; a failed poll counts as not
        // ended.
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

ProcessRecord::ProcessRecord(int pid, int pidfd, bool child) noexcept
    : pid_(pid), pidfd_(pidfd), child_(child) {}

ProcessRecord::~ProcessRecord() {
    ::close(pidfd_);
}

std::shared_ptr<ProcessRecord> ProcessRecord::adoptChild(int pid, int pidfd) {
    forgetEndedChildren();
    auto record = std::make_shared<ProcessRecord>(pid, pidfd, true);
    const std::lock_guard guard(childrenLock);
    children()[pid] = record;
    return record;
}

std::shared_ptr<ProcessRecord> ProcessRecord::open(int pid) noexcept {
    forgetEndedChildren();
    try {
        {
            const std::lock_guard guard(childrenLock);
            const auto found = children().find(pid);
            if (found != children().end()) {
                return found->second;
            }
        }
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) {
            SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : translateErrno(errno));
            return nullptr;
        }
        return std::make_shared<ProcessRecord>(pid, pidfd, false);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

void ProcessRecord::forgetEndedChildren() noexcept {
    std::vector<std::shared_ptr<ProcessRecord>> listed;
    {
        const std::lock_guard guard(childrenLock);
        for (const auto& entry : children()) {
            listed.push_back(entry.second);
        }
    }
    // Asked outside the list's lock: hasEnded takes the record's own lock.
    for (const auto& record : listed) {
        if (record->hasEnded()) {
            const std::lock_guard guard(childrenLock);
            const auto found = children().find(record->pid());
            // Once reaped, the child's pid may already belong to a newer child adopted in the
            // meantime, so the entry goes only if it still holds this very record.
            if (found != children().end() && found->second == record) {
                children().erase(found);
            }
        }
    }
}

bool ProcessRecord::hasEnded() noexcept {
    const std::lock_guard guard(lock_);
    if (ended_) {
        return true;
    }
    if (!pidfdReadable(pidfd_)) {
        return false;
    }
    ended_ = true;
    if (!child_) {
        return true;
    }
    siginfo_t info{};
    // Waiting through the pidfd cannot reach another process that was given the same pid later,
    // and it returns at once because the pidfd was already readable.
    while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED) !=
               0 &&
           errno == EINTR) {
    }
    if (info.si_code == CLD_EXITED) {
        exitCode_ = static_cast<DWORD>(info.si_status);
    } else {
        // A child ended by signal 11 without terminate reads 128 + 11 = 139; after terminate(5) it
        // reads 5. A child that exited by itself before the kill arrived took the branch above and
        // keeps its own status.
        exitCode_ = terminated_ ? terminateCode_ : 128u + static_cast<DWORD>(info.si_status);
    }
    return true;
}

DWORD ProcessRecord::exitCode() noexcept {
    if (!hasEnded()) {
        return STILL_ACTIVE;
    }
    const std::lock_guard guard(lock_);
    return exitCode_;
}

bool ProcessRecord::terminate(DWORD code) noexcept {
    const std::lock_guard guard(lock_);
    if (ended_) {
        errno = EACCES; // Windows refuses to end a process that has ended
        return false;
    }
    if (::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) != 0) {
        return false;
    }
    // Set under the lock that hasEnded also takes, so the reaping never sees the kill without its
    // code.
    terminated_ = true;
    terminateCode_ = code;
    return true;
}

} // namespace win
