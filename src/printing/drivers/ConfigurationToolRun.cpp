/*
 * Builds a checked path and command line for the configuration tool, starts it elevated and
 * hidden, and waits for its verdict. installDriver refuses to start anything unless both toolPath
 * and parameters give a value. It then owns the process handle until waitForTool has read the exit
 * code or ended the process.
 */
#include "printing/drivers/ConfigurationToolRun.h"

#include "platform/WinError.h"
#include "platform/desktop/WindowTypes.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/shell/ShellExecute.h"

#include <string_view>

namespace {

constexpr std::u16string_view kToolName = u"KelvoPrinterConfiguration.exe";
// Negative as an HRESULT, so an exit code that can't be read counts as a failed installation.
constexpr win::DWORD kExitCodeWhenUnread = 0x80004005; // E_FAIL
constexpr win::UINT kExitCodeWhenEnded = 1;

bool isDriveLetter(char16_t c) noexcept {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// A "." or ".." piece would let the folder text lead somewhere else.
bool hasRelativePiece(std::u16string_view path) noexcept {
    // Splits at both kinds of slash. The <= lets the piece after the last separator be tested too:
    // "C:\a\.." gives "C:", "a" and "..", the last starting at 5 of 7 units. Only whole pieces
    // count, so a folder named "v1..2" passes.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) {
            end = path.size();
        }
        const std::u16string_view piece = path.substr(start, end - start);
        if (piece == u"." || piece == u"..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The exit code of the tool, or nothing when it had to be ended.
std::optional<win::DWORD> waitForTool(win::HANDLE process) {
    // A wait that fails is treated like one that runs out of time: the tool is ended and no code
    // is returned.
    if (win::WaitForSingleObject(process, ConfigurationToolRun::kWaitMilliseconds) !=
        win::WAIT_OBJECT_0) {
        win::TerminateProcess(process, kExitCodeWhenEnded);
        return std::nullopt;
    }
    win::DWORD code = 0;
    if (!win::GetExitCodeProcess(process, &code)) {
        code = kExitCodeWhenUnread;
    }
    return code;
}

} // namespace

std::optional<std::u16string> ConfigurationToolRun::toolPath(const CXString& packageFolder) {
    const std::u16string_view folder(static_cast<const win::WCHAR*>(packageFolder),
                                     static_cast<std::size_t>(packageFolder.GetLength()));
    // The length is tested first, which keeps the three indexes in range. "C:tools", "C:/tools"
    // and "\\server\share" are all refused.
    const bool absolute =
        folder.size() >= 3 && isDriveLetter(folder[0]) && folder[1] == u':' && folder[2] == u'\\';
    if (!absolute || hasRelativePiece(folder)) {
        return std::nullopt;
    }
    std::u16string path(folder);
    if (path.back() != u'\\') {
        path += u'\\';
    }
    path += kToolName;
    return path;
}

std::optional<std::u16string> ConfigurationToolRun::parameters(const CXString& driverName) {
    const std::u16string_view name(static_cast<const win::WCHAR*>(driverName),
                                   static_cast<std::size_t>(driverName.GetLength()));
    if (name.find(u'"') != std::u16string_view::npos) {
        return std::nullopt;
    }
    std::u16string text = u"-APDI -i \"";
    text += name;
    // Backslashes before the closing quote would escape it: each is doubled.
    const std::size_t lastOther = name.find_last_not_of(u'\\');
    // For "Model\" the last other character is at 4 of 6 units, so one backslash is trailing and
    // one more is added before the quote. A name of nothing but backslashes has all of them
    // doubled, and an empty name gives an empty pair of quotes.
    const std::size_t trailing =
        lastOther == std::u16string_view::npos ? name.size() : name.size() - lastOther - 1;
    text.append(trailing, u'\\');
    text += u'"';
    return text;
}

bool ConfigurationToolRun::installDriver(const CXString& packageFolder,
                                         const CXString& driverName) {
    const std::optional<std::u16string> path = toolPath(packageFolder);
    const std::optional<std::u16string> arguments = parameters(driverName);
    if (!path.has_value() || !arguments.has_value()) {
        return false;
    }
    win::SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The first flag makes the call hand back the process handle that the wait needs; the second
    // keeps the call from returning before the launch is complete.
    info.fMask = win::SEE_MASK_NOCLOSEPROCESS | win::SEE_MASK_NOASYNC;
    info.lpVerb = u"RunAs";
    // info keeps bare pointers into path and arguments, so both strings must live until the call
    // returns.
    info.lpFile = path->c_str();
    info.lpParameters = arguments->c_str();
    info.nShow = win::SW_HIDE;
    // A declined elevation prompt fails the call. A launch can also succeed without a process
    // handle, and with nothing to wait for it counts as failed.
    if (!win::ShellExecuteExW(&info) || info.hProcess == nullptr) {
        return false;
    }
    const std::optional<win::DWORD> code = waitForTool(info.hProcess);
    win::CloseHandle(info.hProcess);
    // 0x80004005 turns negative and means failure, while 0 or 1 means success. A tool that had to
    // be ended has no code here, so its exit code 1 is not mistaken for success.
    return code.has_value() && static_cast<win::HRESULT>(*code) >= 0;
}
