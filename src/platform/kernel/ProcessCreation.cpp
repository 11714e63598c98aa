/*
 * Turns a Windows process start into one posix_spawn call. CreateProcessW rejects bad requests
 * first, then has a SpawnPlan translate the arguments into Linux terms, hands the plan to spawn,
 * and lets SpawnPlan::publish fill the caller's process information from the new pid. Failures
 * before publish return FALSE, and exceptions are caught because the entry point is noexcept.
 */
#include "platform/kernel/ProcessCreation.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SpawnPlan.h"
#include "platform/machine/FaultInjection.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>

extern char** environ;

namespace win {
namespace {

// posix_spawn's error, or 0 with pid set.
int spawn(SpawnPlan& plan, bool inheritHandles, DWORD flags, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (!plan.folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, plan.folder.c_str());
    }
    if (!inheritHandles) {
        // Descriptors 0, 1 and 2 stay open; closing starts at 3 and happens in the child, so the
        // caller's own descriptors are untouched.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    // The child starts with no signal blocked and the default dispositions, as
    // a new Windows process has no inherited signal state.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // An attribute set above takes effect only when its flag bit is set here; without these two
    // bits the mask and dispositions would be ignored.
    short spawnFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if ((flags & CREATE_NEW_PROCESS_GROUP) != 0) {
        spawnFlags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means that the child's own pid becomes its group id.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, spawnFlags);
    // Both arrays must live until posix_spawn returns, since it reads the pointers they hand out.
    CStringArray argv(plan.arguments);
    CStringArray envp(plan.environment);
    // glibc also returns a failed folder change or exec in the child here, so a missing program is
    // an error of this call and not an exit code.
    const int error = ::posix_spawn(&pid, plan.program.c_str(), &actions, &attributes, argv.get(),
                                    plan.ownEnvironment ? envp.get() : environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

} // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, const SECURITY_ATTRIBUTES*,
                    const SECURITY_ATTRIBUTES*, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CreateProcessW)) {
        return FALSE;
    }
    if ((applicationName == nullptr && commandLine == nullptr) || startupInfo == nullptr ||
        processInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((creationFlags & CREATE_SUSPENDED) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    try {
        SpawnPlan plan;
        if (!plan.prepare(applicationName, commandLine, environment, creationFlags,
                          currentDirectory)) {
            return FALSE;
        }
        pid_t pid = 0;
        const int error = spawn(plan, inheritHandles != FALSE, creationFlags, pid);
        if (error != 0) {
            // ENOEXEC means the file was found but has no format the kernel can run.
            SetLastError(error == ENOEXEC ? ERROR_BAD_EXE_FORMAT : translateErrno(error));
            return FALSE;
        }
        return SpawnPlan::publish(pid, processInformation);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

} // namespace win
