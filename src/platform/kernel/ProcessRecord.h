// One Linux process as the stand-in's process and thread handles see it:
// its pid and a pidfd, which becomes readable when the process ends. A
// process started here is a child and is reaped exactly once, by whichever
// handle first sees it end; its exit code is then kept for every handle.
// A process opened by id that is not a child here is never reaped; its end is
// seen, its exit code is not (it reads 0).
//
// Exit codes: the child's exit status; for a child ended by a signal, the code
// that TerminateProcess asked for, else 128 plus the signal number.
#pragma once

#include "platform/WinTypes.h"

#include <memory>
#include <mutex>

namespace win {

inline constexpr DWORD STILL_ACTIVE = 259;

class ProcessRecord {
public:
    // Takes over a child started here (its pidfd) and lists it, so that
    // OpenProcess of its pid shares the record until it has been reaped.
    static std::shared_ptr<ProcessRecord> adoptChild(int pid, int pidfd);
    // The record of pid: the child's when it is one started here, else a new
    // one over pidfd_open; null with the last error set.
    static std::shared_ptr<ProcessRecord> open(int pid) noexcept;

    ProcessRecord(int pid, int pidfd, bool child) noexcept;
    ~ProcessRecord();
    ProcessRecord(const ProcessRecord&) = delete;
    ProcessRecord& operator=(const ProcessRecord&) = delete;

    int pid() const noexcept { return pid_; }
    int pidfd() const noexcept { return pidfd_; }
    // Whether the process has ended (a child is reaped here on first sight).
    bool hasEnded() noexcept;
    // STILL_ACTIVE while it runs.
    DWORD exitCode() noexcept;
    // Kills the process (SIGKILL); exitCode then answers code. False with
    // errno set when the signal cannot be sent.
    bool terminate(DWORD code) noexcept;

private:
    // Drops ended children from the list of children (they can no longer be
    // opened by id).
    static void forgetEndedChildren() noexcept;

    const int pid_;
    const int pidfd_;
    const bool child_;
    std::mutex lock_;
    bool ended_ = false;
    bool terminated_ = false;
    DWORD exitCode_ = 0;
    DWORD terminateCode_ = 0;
};

} // namespace win
