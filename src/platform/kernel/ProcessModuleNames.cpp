/*
 * Finds the program path of a process and copies it into the caller's buffer. GetModuleFileNameExW
 * passes the calling process's pseudo handle to GetModuleFileNameW; any other handle is resolved
 * by readablePid to a pid, whose /proc link programPathOf reads and converts, and copyCut delivers
 * the result. A zero answer means failure throughout.
 */
#include "platform/kernel/ProcessModuleNames.h"

#include "platform/WinError.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/ProcessHandleObjects.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/FaultInjection.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

namespace win {
namespace {

DWORD fail(DWORD error) noexcept {
    SetLastError(error);
    return 0;
}

// The pid behind a handle that may read module names, or 0 with the error set.
int readablePid(HANDLE handle) noexcept {
    const std::shared_ptr<ProcessObject> process =
        HandleTable::process().find<ProcessObject>(handle);
    if (process == nullptr) {
        fail(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Both bits of kFull are needed together, hence the comparison with kFull and not with 0:
    // PROCESS_QUERY_INFORMATION alone is refused, while the limited right suffices by itself.
    constexpr DWORD kFull = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
    if ((process->access() & kFull) != kFull &&
        (process->access() & PROCESS_QUERY_LIMITED_INFORMATION) == 0) {
        fail(ERROR_ACCESS_DENIED);
        return 0;
    }
    return process->record().pid();
}

// The Windows form of /proc/<pid>/exe; empty when the link cannot be read
// (the process has ended or its program file is gone from /proc).
std::u16string programPathOf(int pid) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(buffer, static_cast<std::size_t>(length));
    // Linux adds this suffix to the link once the program file is unlinked; "/usr/bin/app
    // (deleted)" becomes "/usr/bin/app" again.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    return WindowsPath::fromLinux(path);
}

DWORD copyCut(const std::u16string& name, LPWSTR fileName, DWORD size) noexcept {
    const std::size_t copied = std::min<std::size_t>(name.size(), size - 1);
    std::copy_n(name.begin(), copied, fileName);
    fileName[copied] = u'\0';
    if (copied < name.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    return static_cast<DWORD>(copied);
}

} // namespace

DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetModuleFileNameExW)) {
        return 0;
    }
    if (fileName == nullptr || size == 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // Only the pseudo handle takes this path, which skips the access check and allows a module; a
    // handle from OpenProcess goes through /proc even for the calling process.
    if (process == GetCurrentProcess()) {
        try {
            return GetModuleFileNameW(module, fileName, size);
        } catch (...) {
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    const int pid = readablePid(process);
    if (pid == 0) {
        return 0;
    }
    if (module != nullptr) {
        return fail(ERROR_INVALID_PARAMETER); // modules of other processes are not known here
    }
    std::u16string name;
    // An exception leaving this noexcept function would end the program, so a failed allocation
    // becomes an error code.
    try {
        name = programPathOf(pid);
    } catch (...) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (name.empty()) {
        return fail(ERROR_PARTIAL_COPY);
    }
    return copyCut(name, fileName, size);
}

// Same function under its second name, so it also shares the fault injection point.
DWORD K32GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName,
                              DWORD size) noexcept {
    return GetModuleFileNameExW(process, module, fileName, size);
}

} // namespace win
