#include "platform/kernel/ProcessCreation.h"

#include "platform/WinError.h"
#include "platform/kernel/CommandLineArguments.h"
#include "platform/kernel/EnvironmentBlock.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessHandleObjects.h"
#include "platform/kernel/ProgramSearch.h"
#include "platform/kernel/UnicodeText.h"
#include "platform/machine/FaultInjection.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace win {
namespace {

// The argv or envp of posix_spawn over owned strings.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> strings) : strings_(std::move(strings)) {
        for (std::string& text : strings_) {
            pointers_.push_back(text.data());
        }
        pointers_.push_back(nullptr);
    }
    char** get() noexcept { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// What posix_spawn needs, or false with the last error set.
struct SpawnPlan {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    bool ownEnvironment = false;
    std::string folder;
};

bool planProgram(LPCWSTR applicationName, LPCWSTR commandLine, SpawnPlan& plan) {
    const std::u16string_view line = commandLine != nullptr ? commandLine : u"";
    std::vector<std::u16string> arguments = CommandLineArguments::split(line);
    if (applicationName != nullptr) {
        plan.program = ProgramSearch::findApplication(applicationName);
        if (line.empty()) {
            arguments = {applicationName};
        }
    } else {
        plan.program = ProgramSearch::find(arguments.front());
    }
    if (plan.program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    for (const std::u16string& argument : arguments) {
        plan.arguments.push_back(UnicodeText::toUtf8(argument));
    }
    return true;
}

bool planFolder(LPCWSTR currentDirectory, SpawnPlan& plan) {
    if (currentDirectory == nullptr) {
        return true;
    }
    plan.folder = ProgramSearch::linuxPathOf(currentDirectory);
    struct stat status {};
    if (plan.folder.empty() || ::stat(plan.folder.c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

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
    short spawnFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if ((flags & CREATE_NEW_PROCESS_GROUP) != 0) {
        spawnFlags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, spawnFlags);
    CStringArray argv(plan.arguments);
    CStringArray envp(plan.environment);
    const int error = ::posix_spawn(&pid, plan.program.c_str(), &actions, &attributes, argv.get(),
                                    plan.ownEnvironment ? envp.get() : environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

BOOL fillInformation(pid_t pid, LPPROCESS_INFORMATION information) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        // Without a pidfd the child cannot be waited for: end it now.
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        SetLastError(translateErrno(error));
        return FALSE;
    }
    const std::shared_ptr<ProcessRecord> record = ProcessRecord::adoptChild(pid, pidfd);
    constexpr DWORD kAllAccess = 0x001FFFFF;
    HANDLE process =
        HandleTable::process().addAs<HANDLE>(std::make_shared<ProcessObject>(record, kAllAccess));
    HANDLE thread = HandleTable::process().addAs<HANDLE>(
        std::make_shared<ThreadObject>(record, static_cast<DWORD>(pid)));
    if (process == nullptr || thread == nullptr) {
        CloseHandle(process);
        CloseHandle(thread);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    information->hProcess = process;
    information->hThread = thread;
    information->dwProcessId = static_cast<DWORD>(pid);
    information->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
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
        if (!planProgram(applicationName, commandLine, plan) ||
            !planFolder(currentDirectory, plan)) {
            return FALSE;
        }
        if (environment != nullptr) {
            plan.environment = environmentEntriesOf(
                environment, (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
            plan.ownEnvironment = true;
        }
        pid_t pid = 0;
        const int error = spawn(plan, inheritHandles != FALSE, creationFlags, pid);
        if (error != 0) {
            SetLastError(error == ENOEXEC ? ERROR_BAD_EXE_FORMAT : translateErrno(error));
            return FALSE;
        }
        return fillInformation(pid, processInformation);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

} // namespace win
