/*
 * Copies and deletes files and directory trees through the shell, with no prompts, progress or
 * error windows. The public methods choose the operation and the source pattern; runShellOperation
 * builds the path lists and turns the result code into true or false.
 */
#include "system/os/OperatingSystem.h"

#include "platform/shell/ShellFileOperation.h"

namespace {

constexpr win::FILEOP_FLAGS kQuietFlags =
    win::FOF_SILENT | win::FOF_NOCONFIRMATION | win::FOF_NOCONFIRMMKDIR | win::FOF_NOERRORUI;

// The source list is the text with one more NUL after its own.
bool runShellOperation(win::UINT function, const CXString& source, const CXString* destination) {
    // The operation record keeps only pointers, so these copies must live until the call returns.
    CXString from = source;
    from += u'\0';
    CXString to;
    if (destination != nullptr) {
        to = *destination;
        to += u'\0';
    }
    win::SHFILEOPSTRUCTW operation{};
    operation.wFunc = function;
    operation.pFrom = from;
    operation.pTo = destination != nullptr ? static_cast<const win::WCHAR*>(to) : nullptr;
    operation.fFlags = kQuietFlags;
    return win::SHFileOperationW(&operation) == 0;
}

} // namespace

bool OperatingSystem::DeleteDirectoryUsingShell(const CXString& folder) {
    return runShellOperation(win::FO_DELETE, folder, nullptr);
}

bool OperatingSystem::CopyDirectoryUsingShell(const CXString& source, const CXString& destination) {
    // The wildcard copies what the folder holds, not the folder itself: C:\a\x.txt copied to C:\b
    // becomes C:\b\x.txt.
    return runShellOperation(win::FO_COPY, source + u"\\*.*", &destination);
}

bool OperatingSystem::CopyFileOrDirectoryUsingShell(const CXString& source,
                                                    const CXString& destination) {
    return runShellOperation(win::FO_COPY, source, &destination);
}
