/*
 * Starts a program the way the shell does, on top of CreateProcessW. ShellExecuteExW checks the
 * structure, mask, verb and file, then start finds the program, asks for consent when the verb is
 * "runas", launches it and logs the start. Results go back through the caller's structure:
 * hInstApp holds a shell code, hProcess a handle if one was requested, and the last error holds
 * the Win32 cause.
 */
#include "platform/shell/ShellExecute.h"

#include "platform/WinError.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessCreation.h"
#include "platform/kernel/ProgramSearch.h"
#include "platform/machine/FaultInjection.h"
#include "platform/shell/ConsentPrompt.h"
#include "platform/text/WideCrt.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace win {
namespace {

// A mask bit outside this set makes the call fail with ERROR_NOT_SUPPORTED instead of being
// ignored.
constexpr ULONG kKnownMasks = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
constexpr DWORD kStartfUseShowWindow = 0x00000001;
// Any value above 32 tells the caller the start succeeded.
constexpr INT_PTR kStarted = 42;

enum class Verb { Open, RunAs, Unknown };

// A null or empty verb means "open"; case is ignored, so "RunAs" works too.
Verb verbOf(LPCWSTR verb) noexcept {
    if (verb == nullptr || *verb == u'\0' || _wcsicmp(verb, u"open") == 0) {
        return Verb::Open;
    }
    return _wcsicmp(verb, u"runas") == 0 ? Verb::RunAs : Verb::Unknown;
}

// Folds Win32 errors into the few shell codes. Those without a case, such as ERROR_CANCELLED after
// a refused consent, become SE_ERR_ACCESSDENIED; the last error keeps the exact cause.
INT_PTR shellCodeOf(DWORD error) noexcept {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return SE_ERR_PNF;
    case ERROR_NOT_ENOUGH_MEMORY:
        return SE_ERR_OOM;
    case ERROR_NO_ASSOCIATION:
        return SE_ERR_NOASSOC;
    default:
        return SE_ERR_ACCESSDENIED;
    }
}

BOOL fail(SHELLEXECUTEINFOW& info, DWORD error) noexcept {
    info.hInstApp = reinterpret_cast<HINSTANCE>(shellCodeOf(error));
    SetLastError(error);
    return FALSE;
}

// The error for a file that names no program: it may be missing, or be a
// document, which this machine has no association to open with.
DWORD whyNotAProgram(std::u16string_view file) {
    const std::string path = ProgramSearch::linuxPathOf(file);
    std::error_code error;
    // The error_code overload keeps a failed check from throwing; it then counts as not found.
    if (!path.empty() && std::filesystem::exists(path, error)) {
        return ERROR_NO_ASSOCIATION;
    }
    return ERROR_FILE_NOT_FOUND;
}

std::string showName(int show) {
    return show == SW_HIDE ? "hidden (SW_HIDE)" : "shown (nShow " + std::to_string(show) + ")";
}

// Runs after the process exists, so it must not throw: an exception would reach ShellExecuteExW's
// handler and report a running program as failed.
void recordStart(const SHELLEXECUTEINFOW& info, Verb verb, DWORD processId) noexcept {
    try {
        std::string record = HeadlessDesktop::recordHeader("ShellExecute", "\n");
        record += std::string("Verb: ") + (verb == Verb::RunAs ? "runas" : "open") + "\n";
        record += "File: " + HeadlessDesktop::toUtf8(info.lpFile) + "\n";
        record += "Parameters: " +
                  HeadlessDesktop::toUtf8(info.lpParameters != nullptr ? info.lpParameters : u"") +
                  "\n";
        if (info.lpDirectory != nullptr) {
            record += "Directory: " + HeadlessDesktop::toUtf8(info.lpDirectory) + "\n";
        }
        record += "Window: " + showName(info.nShow) + "\n";
        record += "Process: " + std::to_string(processId) + "\n";
        HeadlessDesktop::appendToLog(record);
    } catch (...) {
        // The record is for readers; the program has started all the same.
    }
}

BOOL start(SHELLEXECUTEINFOW& info, Verb verb) {
    const std::u16string_view file = info.lpFile;
    // The file becomes the command line's quoted first argument, which no
    // quote of its own may end early (no Windows file name holds one).
    if (file.find(u'"') != std::u16string_view::npos) {
        return fail(info, ERROR_INVALID_NAME);
    }
    if (ProgramSearch::find(file).empty()) {
        return fail(info, whyNotAProgram(file));
    }
    const std::u16string parameters = info.lpParameters != nullptr ? info.lpParameters : u"";
    // Asked only once the program is found, so no one is prompted for a file that cannot start.
    if (verb == Verb::RunAs && !ConsentPrompt::ask(info.hwnd, file, parameters)) {
        return fail(info, ERROR_CANCELLED);
    }
    // The quotes keep a path with spaces in one piece: C:\My App\a.exe with /x becomes "C:\My
    // App\a.exe" /x. The parameters are appended as given, since they may hold several arguments.
    std::u16string commandLine = u"\"" + std::u16string(file) + u"\"";
    if (!parameters.empty()) {
        commandLine += u" " + parameters;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag wShowWindow is ignored.
    startup.dwFlags = kStartfUseShowWindow;
    startup.wShowWindow = static_cast<WORD>(info.nShow);
    PROCESS_INFORMATION process{};
    // With no application name the program is taken from the command line, which must be a
    // writable buffer, hence data() of a local string.
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       info.lpDirectory, &startup, &process) == FALSE) {
        return fail(info, GetLastError());
    }
    // The structure has no place for the thread handle, so it is closed here in either case.
    CloseHandle(process.hThread);
    // With the flag the caller owns the process handle and must close it; otherwise hProcess stays
    // null.
    if ((info.fMask & SEE_MASK_NOCLOSEPROCESS) != 0) {
        info.hProcess = process.hProcess;
    } else {
        CloseHandle(process.hProcess);
    }
    recordStart(info, verb, process.dwProcessId);
    info.hInstApp = reinterpret_cast<HINSTANCE>(kStarted);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) noexcept {
    // Only the last error is set here: with a null pointer or another size, hInstApp cannot be
    // written, so fail is not used.
    if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared before anything else can fail, so a failed call never leaves an old handle for the
    // caller to close.
    info->hProcess = nullptr;
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::ShellExecuteExW);
        injected != 0) {
        return fail(*info, injected);
    }
    if ((info->fMask & ~kKnownMasks) != 0) {
        return fail(*info, ERROR_NOT_SUPPORTED);
    }
    const Verb verb = verbOf(info->lpVerb);
    if (verb == Verb::Unknown) {
        return fail(*info, ERROR_NO_ASSOCIATION);
    }
    if (info->lpFile == nullptr || *info->lpFile == u'\0') {
        return fail(*info, ERROR_FILE_NOT_FOUND);
    }
    try {
        return start(*info, verb);
    } catch (...) {
        return fail(*info, ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
