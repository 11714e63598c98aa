/*
 * Starts a program under another Linux account with fork and exec. CreateProcessAsUserW checks the
 * token, sends the caller's own user on to CreateProcessW, and otherwise maps the token's user to
 * a uid and its groups before preparing a SpawnPlan. spawnAs forks, runChild changes identity and
 * executes the program, and a close-on-exec pipe carries the child's errno back. The parent waits
 * on that pipe, so a failed start is reported by the call itself. Whatever needs memory is built
 * before the fork.
 */
#include "platform/kernel/ProcessCreationAsUser.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SpawnPlan.h"
#include "platform/machine/FaultInjection.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/ThreadIdentity.h"
#include "platform/security/TokenFunctions.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace win {
namespace {

// The Linux identity a child takes: uid, primary group, supplementary groups.
struct LinuxAccount {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// Gives nothing both when the lookup fails and when no account has this uid; the caller treats the
// two alike.
std::optional<LinuxAccount> linuxAccountOf(std::uint32_t uid) {
    // The strings of entry, pw_name among them, point into this buffer, so it must outlive the
    // getgrouplist calls.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    LinuxAccount account{found->pw_uid, found->pw_gid, std::vector<gid_t>(64)};
    int count = static_cast<int>(account.groups.size());
    // With too little room getgrouplist returns -1 and puts the needed number in count. For 70
    // groups the first call fails with count 70, the vector grows to 70 and the second call fills
    // it; for 3 groups the first call succeeds and the vector is trimmed to 3 below.
    if (::getgrouplist(found->pw_name, found->pw_gid, account.groups.data(), &count) < 0) {
        account.groups.resize(static_cast<std::size_t>(count));
        ::getgrouplist(found->pw_name, found->pw_gid, account.groups.data(), &count);
    }
    account.groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    return account;
}

// What the child does between fork and exec, prepared before the fork so the
// child only makes async-signal-safe calls (the parent may have threads).
struct ChildSteps {
    // The pointers are borrowed from spawnAs's locals and parameters, which stay in place in the
    // child's copy of memory until exec.
    const LinuxAccount* account;
    const char* program;
    char** argv;
    char** envp;
    const char* folder; // null: stay in the caller's folder
    bool inheritHandles;
    bool newProcessGroup;
    int errorPipe; // write end, close-on-exec
};

[[noreturn]] void failInChild(int errorPipe) noexcept {
    // errno is saved first because write may change it. The parent receives the raw int, and _exit
    // then leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent.
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

// Closes every handle above the standard streams except keep.
void closeOtherHandles(int keep) noexcept {
    // With keep 7 this closes 3 to 6 and then 8 upwards; with keep 3 the first range would be
    // empty, so only 4 upwards is closed.
    if (keep > 3) {
        ::syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), 0u);
    }
    ::syscall(SYS_close_range, static_cast<unsigned>(keep < 3 ? 3 : keep + 1), ~0u, 0u);
}

// Raw system calls for the identity change: glibc's wrappers coordinate all
// threads of a process, which has no meaning (and takes locks) after fork.
[[noreturn]] void runChild(const ChildSteps& steps) noexcept {
    // Handlers are reset while all signals are still blocked. The kernel refuses the change for
    // SIGKILL and SIGSTOP, which is harmless as they cannot have handlers, so results are ignored.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &standard, nullptr);
    }
    if (steps.newProcessGroup && ::setpgid(0, 0) != 0) {
        failInChild(steps.errorPipe);
    }
    const LinuxAccount& account = *steps.account;
    // The order matters: groups first, then gid, then uid, because giving up uid 0 also gives up
    // the right to change the groups. Setting real, effective and saved ids together leaves no
    // root id to return to.
    if (::syscall(SYS_setgroups, account.groups.size(), account.groups.data()) != 0 ||
        ::syscall(SYS_setresgid, account.gid, account.gid, account.gid) != 0 ||
        ::syscall(SYS_setresuid, account.uid, account.uid, account.uid) != 0) {
        failInChild(steps.errorPipe);
    }
    // The folder is entered after the identity change, so the account's own permissions decide
    // whether it may be used.
    if (steps.folder != nullptr && ::chdir(steps.folder) != 0) {
        failInChild(steps.errorPipe);
    }
    if (!steps.inheritHandles) {
        // The error pipe is spared so that a failing execve can still be reported; a successful
        // one closes it.
        closeOtherHandles(steps.errorPipe);
    }
    // The signal mask survives exec, so without this the program would start with every signal
    // blocked. It comes last, once no handler of the caller is left.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(steps.program, steps.argv, steps.envp);
    // Reached only when execve fails, as it does not return on success.
    failInChild(steps.errorPipe);
}

// The child's errno before exec, or 0 once exec has closed the pipe.
int readChildError(int readEnd) noexcept {
    // End of file gives got 0, meaning exec succeeded and closed the write end. A full int is the
    // errno from failInChild.
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(readEnd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// fork and exec as the account; the child's or fork's errno, or 0 with pid set.
int spawnAs(SpawnPlan& plan, const LinuxAccount& account, bool inheritHandles, DWORD flags,
            pid_t& pid) {
    // These allocate, so they are built before the fork: another thread might hold the allocator's
    // lock at that moment, and the child could then never take it.
    CStringArray argv(plan.arguments);
    CStringArray envp(plan.environment);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return errno;
    }
    const ChildSteps steps{&account,
                           plan.program.c_str(),
                           argv.get(),
                           plan.ownEnvironment ? envp.get() : environ,
                           plan.folder.empty() ? nullptr : plan.folder.c_str(),
                           inheritHandles,
                           (flags & CREATE_NEW_PROCESS_GROUP) != 0,
                           pipeEnds[1]};
    // Signals stay blocked across fork, so that no handler of the caller runs
    // in the child before the child has reset them.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid = ::fork();
    if (pid == 0) {
        runChild(steps);
    }
    // Read at once, before the calls below can overwrite errno.
    const int forkError = pid < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(pipeEnds[1]);
    // The parent's write end must already be closed here, or the read would never see end of file
    // after a successful exec.
    const int childError = forkError == 0 ? readChildError(pipeEnds[0]) : forkError;
    ::close(pipeEnds[0]);
    // A child that failed before exec is reaped here, since no handle will be published for it and
    // it would stay a zombie.
    if (forkError == 0 && childError != 0) {
        ::waitpid(pid, nullptr, 0);
    }
    return childError;
}

BOOL fail(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

} // namespace

BOOL CreateProcessAsUserW(HANDLE token, LPCWSTR applicationName, LPWSTR commandLine,
                          const SECURITY_ATTRIBUTES* processAttributes,
                          const SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles,
                          DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                          LPSTARTUPINFOW startupInfo,
                          LPPROCESS_INFORMATION processInformation) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CreateProcessAsUserW)) {
        return FALSE;
    }
    if ((applicationName == nullptr && commandLine == nullptr) || startupInfo == nullptr ||
        processInformation == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if ((creationFlags & CREATE_SUSPENDED) != 0) {
        return fail(ERROR_NOT_SUPPORTED);
    }
    const std::shared_ptr<TokenData> user =
        TokenHandle::tokenOf(token, TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY);
    // The last error stays as tokenOf left it.
    if (user == nullptr) {
        return FALSE;
    }
    if (user->type() != TokenPrimary) {
        return fail(ERROR_BAD_TOKEN_TYPE);
    }
    try {
        // Compared before the root check, so an unprivileged caller can still start programs as
        // itself. CreateProcessW repeats the parameter checks and has its own fault injection
        // point.
        if (user->user() == ThreadIdentity::processToken()->user()) {
            return CreateProcessW(applicationName, commandLine, processAttributes, threadAttributes,
                                  inheritHandles, creationFlags, environment, currentDirectory,
                                  startupInfo, processInformation);
        }
        if (::geteuid() != 0) {
            return fail(ERROR_PRIVILEGE_NOT_HELD);
        }
        const std::optional<std::uint32_t> uid = AccountDirectory::uidOfSid(user->user());
        // A user without a uid and a uid without an account both leave this empty and end in the
        // same error.
        const std::optional<LinuxAccount> account =
            uid ? linuxAccountOf(*uid) : std::optional<LinuxAccount>{};
        if (!account) {
            return fail(ERROR_NO_SUCH_USER);
        }
        SpawnPlan plan;
        // Runs in the parent, still under the caller's identity; only the child changes account.
        if (!plan.prepare(applicationName, commandLine, environment, creationFlags,
                          currentDirectory)) {
            return FALSE;
        }
        pid_t pid = 0;
        const int error = spawnAs(plan, *account, inheritHandles != FALSE, creationFlags, pid);
        if (error != 0) {
            // error may come from pipe2, fork or a step in the child; all are errno values and
            // share one translation.
            return fail(error == ENOEXEC ? ERROR_BAD_EXE_FORMAT : translateErrno(error));
        }
        return SpawnPlan::publish(pid, processInformation);
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
