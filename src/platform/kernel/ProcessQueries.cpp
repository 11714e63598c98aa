/*
 * Answers questions about processes and ends them, through handles and /proc. OpenProcess wraps a
 * ProcessRecord and the requested access in a ProcessObject; the functions that take a handle get
 * that object back through processFor and work on its record. Access is stored at opening and
 * tested later, by the functions that require a particular right. Names and owners are read from
 * /proc at each call, while K32EnumProcesses needs no handle and lists the numeric folders there.
 */
#include "platform/kernel/ProcessQueries.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessHandleObjects.h"
#include "platform/kernel/UnicodeText.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/machine/FaultInjection.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace win {
namespace {

// The returned shared pointer keeps the object alive for the whole call, even if another thread
// closes the handle meanwhile. Callers need only return their failure value on null, as the error
// is already set.
std::shared_ptr<ProcessObject> processFor(HANDLE handle) noexcept {
    std::shared_ptr<ProcessObject> process = HandleTable::process().find<ProcessObject>(handle);
    if (process == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return process;
}

// The program file's name of pid: the link /proc/<pid>/exe, else the task
// name the kernel keeps.
std::string programNameOf(int pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink((folder + "/exe").c_str(), buffer, sizeof buffer - 1);
    if (length > 0) {
        std::string path(buffer, static_cast<std::size_t>(length));
        constexpr std::string_view kDeleted = " (deleted)";
        if (path.ends_with(kDeleted)) {
            path.resize(path.size() - kDeleted.size());
        }
        // For "/usr/bin/app" the last slash is at 8, so the name starts at 9. Without a slash,
        // npos + 1 wraps to 0 and the whole text is kept.
        return path.substr(path.find_last_of('/') + 1);
    }
    // The exe link is unreadable for kernel threads and for processes the caller may not inspect,
    // but comm is still there; Linux cuts that name to 15 characters.
    const int fd = ::open((folder + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    const ssize_t read = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // A failed read gives -1, which must become 0 before the cast, or it would turn into a huge
    // length.
    std::string name(buffer, static_cast<std::size_t>(std::max<ssize_t>(read, 0)));
    // The kernel ends comm with a newline that is not part of the name.
    while (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// The effective uid in /proc/<pid>/status ("Uid:\treal\teffective\t...").
bool effectiveUidOf(int pid, std::uint32_t& uid) noexcept {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t read = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (read <= 0) {
        return false;
    }
    // strstr needs a terminated text; the read left one byte free for this zero.
    buffer[read] = '\0';
    // The leading newline ties the match to the start of a line. It counts among the 5 characters
    // skipped below.
    const char* line = std::strstr(buffer, "\nUid:");
    if (line == nullptr) {
        return false;
    }
    char* end = nullptr;
    std::strtoul(line + 5, &end, 10); // the real uid
    // Continues where the first number ended. For "Uid:\t1000\t0\t..." the first call passes over
    // 1000 and this one gives 0, the effective uid of a set-uid root program.
    const unsigned long effective = std::strtoul(end, &end, 10);
    uid = static_cast<std::uint32_t>(effective);
    return true;
}

} // namespace

// Either query right is enough. uid is written only on success, but pid is already set when the
// process turns out to have ended.
bool processOwnerOf(HANDLE handle, int& pid, std::uint32_t& uid) noexcept {
    const std::shared_ptr<ProcessObject> process = processFor(handle);
    if (process == nullptr) {
        return false;
    }
    if ((process->access() & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)) ==
        0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    pid = process->record().pid();
    // The end is tested first because a pid can be used again, and /proc might then describe a
    // different process.
    if (process->record().hasEnded() || !effectiveUidOf(pid, uid)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

BOOL GetExitCodeProcess(HANDLE handle, DWORD* exitCode) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetExitCodeProcess)) {
        return FALSE;
    }
    // The handle is checked before the pointer, so a bad handle is reported as such even when
    // exitCode is null.
    const std::shared_ptr<ProcessObject> process = processFor(handle);
    if (process == nullptr) {
        return FALSE;
    }
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = process->record().exitCode();
    return TRUE;
}

BOOL TerminateProcess(HANDLE handle, UINT exitCode) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::TerminateProcess)) {
        return FALSE;
    }
    const std::shared_ptr<ProcessObject> process = processFor(handle);
    if (process == nullptr) {
        return FALSE;
    }
    if ((process->access() & PROCESS_TERMINATE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!process->record().terminate(exitCode)) {
        // terminate leaves its reason in errno, so no other call may come between the two.
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : translateErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// Fails at once whatever the timeout. The last error tells the cases apart: ERROR_NOT_GUI_PROCESS
// for a valid handle, ERROR_INVALID_HANDLE from processFor otherwise.
DWORD WaitForInputIdle(HANDLE handle, DWORD) noexcept {
    if (processFor(handle) != nullptr) {
        SetLastError(ERROR_NOT_GUI_PROCESS);
    }
    return WAIT_FAILED;
}

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::OpenProcess)) {
        return nullptr;
    }
    // Pids are ints here, so an id above INT_MAX would turn negative in the cast below.
    if (processId == 0 || processId > static_cast<DWORD>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<ProcessRecord> record = ProcessRecord::open(static_cast<int>(processId));
    // The last error stays as ProcessRecord::open left it.
    if (record == nullptr) {
        return nullptr;
    }
    try {
        // desiredAccess is only recorded here; for example, TerminateProcess later refuses a
        // handle opened without PROCESS_TERMINATE.
        HANDLE handle = HandleTable::process().addAs<HANDLE>(
            std::make_shared<ProcessObject>(std::move(record), desiredAccess));
        if (handle == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
        return handle;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL K32EnumProcesses(DWORD* processIds, DWORD size, DWORD* bytesReturned) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::K32EnumProcesses)) {
        return FALSE;
    }
    if (bytesReturned == nullptr || (processIds == nullptr && size != 0)) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    DIR* folder = ::opendir("/proc");
    if (folder == nullptr) {
        SetLastError(translateErrno(errno));
        return FALSE;
    }
    // Only whole ids count: size 10 has room for 2, and 8 is then reported. Further ids are
    // dropped without an error, so a completely filled buffer may mean that there are more. With
    // size 0 the room is 0 and a null processIds is never touched.
    const DWORD room = size / sizeof(DWORD);
    DWORD written = 0;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        // Accepts names that are digits to the end, such as "1234"; for "self" nothing is
        // converted and end stays at the start.
        if (written < room && end != entry->d_name && *end == '\0') {
            processIds[written++] = static_cast<DWORD>(id);
        }
    }
    ::closedir(folder);
    *bytesReturned = written * static_cast<DWORD>(sizeof(DWORD));
    return TRUE;
}

DWORD K32GetModuleBaseNameW(HANDLE handle, HMODULE module, LPWSTR baseName, DWORD size) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::K32GetModuleBaseNameW)) {
        return 0;
    }
    const std::shared_ptr<ProcessObject> process = processFor(handle);
    if (process == nullptr) {
        return 0;
    }
    // Only the main module can be named, so module must be null. Rejecting size 0 also keeps size
    // - 1 below from wrapping around.
    if (module != nullptr || baseName == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string name;
    try {
        name = UnicodeText::toUtf16(programNameOf(process->record().pid()));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Neither the exe link nor comm gave a name, as when the process has gone.
    if (name.empty()) {
        SetLastError(ERROR_PARTIAL_COPY);
        return 0;
    }
    // Keeps one place for the zero: an 11-character name with size 5 gives 4 characters and the
    // answer 4, with the last error left alone.
    const std::size_t copied = std::min<std::size_t>(name.size(), size - 1);
    std::copy_n(name.begin(), copied, baseName);
    baseName[copied] = u'\0';
    return static_cast<DWORD>(copied);
}

} // namespace win
