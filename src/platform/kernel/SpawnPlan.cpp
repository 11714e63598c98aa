/*
 * Gathers what a new process needs (program path, UTF-8 arguments, working folder, environment)
 * and later turns the child's pid into a process handle and a thread handle. The preparing steps
 * store their results in the plan's fields, which are complete only when prepare returns true.
 * publish comes after the child exists, and where either returns false the last error says why.
 */
#include "platform/kernel/SpawnPlan.h"

#include "platform/WinError.h"
#include "platform/kernel/CommandLineArguments.h"
#include "platform/kernel/EnvironmentBlock.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessHandleObjects.h"
#include "platform/kernel/ProgramSearch.h"
#include "platform/kernel/UnicodeText.h"

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace win {
namespace {
constexpr DWORD kAllAccess = 0x001FFFFF;
} // namespace

bool SpawnPlan::prepare(LPCWSTR applicationName, LPCWSTR commandLine, LPVOID environmentBlock,
                        DWORD creationFlags, LPCWSTR currentDirectory) {
    // The program is checked before the folder, so its error is the one reported when both are
    // bad.
    if (!prepareProgram(applicationName, commandLine) || !prepareFolder(currentDirectory)) {
        return false;
    }
    if (environmentBlock != nullptr) {
        environment = environmentEntriesOf(environmentBlock,
                                           (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
        // Set even when the block holds no entries, which keeps an empty environment distinct from
        // none given.
        ownEnvironment = true;
    }
    return true;
}

bool SpawnPlan::prepareProgram(LPCWSTR applicationName, LPCWSTR commandLine) {
    const std::u16string_view line = commandLine != nullptr ? commandLine : u"";
    std::vector<std::u16string> split = CommandLineArguments::split(line);
    // A given application name alone decides which program runs, while the command line still
    // supplies the arguments, argument 0 included. With an empty line the name itself becomes the
    // only argument.
    if (applicationName != nullptr) {
        program = ProgramSearch::findApplication(applicationName);
        if (line.empty()) {
            split = {applicationName};
        }
    } else {
        // The first word of the line names the program and also stays in place as argument 0.
        program = ProgramSearch::find(split.front());
    }
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    for (const std::u16string& argument : split) {
        arguments.push_back(UnicodeText::toUtf8(argument));
    }
    return true;
}

bool SpawnPlan::prepareFolder(LPCWSTR currentDirectory) {
    if (currentDirectory == nullptr) {
        return true;
    }
    folder = ProgramSearch::linuxPathOf(currentDirectory);
    struct stat status {};
    // stat follows symbolic links, so a link to a folder passes, while a plain file is refused.
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

BOOL SpawnPlan::publish(int pid, LPPROCESS_INFORMATION information) noexcept {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        // Without a pidfd the child cannot be waited for: end it now.
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Uses the errno saved before kill and waitpid, since either call may overwrite it.
        SetLastError(translateErrno(error));
        return FALSE;
    }
    try {
        const std::shared_ptr<ProcessRecord> record = ProcessRecord::adoptChild(pid, pidfd);
        HANDLE process = HandleTable::process().addAs<HANDLE>(
            std::make_shared<ProcessObject>(record, kAllAccess));
        HANDLE thread = HandleTable::process().addAs<HANDLE>(
            std::make_shared<ThreadObject>(record, static_cast<DWORD>(pid)));
        if (process == nullptr || thread == nullptr) {
            CloseHandle(process);
            CloseHandle(thread);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        // Filled in only once both handles exist, so a failure leaves the caller's structure
        // untouched.
        information->hProcess = process;
        information->hThread = thread;
        information->dwProcessId = static_cast<DWORD>(pid);
        // On Linux a process's first thread has the pid as its thread id.
        information->dwThreadId = static_cast<DWORD>(pid);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

} // namespace win
