/*
 * Looks up a known folder by its GUID through the shell, returns the path as UTF-8 and reports an
 * error when the result is empty.
 */
#include "system/desktop/WindowsDesktopUtilities.h"

#include "errors/DebugUtilities.h"
#include "platform/com/TaskMemory.h"
#include "platform/kernel/LastError.h"
#include "platform/shell/KnownFolders.h"
#include "text/CPStringUtils.h"

std::string WindowsDesktopUtilities::getKnownFolderPathFromShell(const win::GUID& folderId,
                                                                 win::DWORD flags) {
    win::LPWSTR path = nullptr;
    // The null token asks for the folder of the current user.
    const win::HRESULT result = win::SHGetKnownFolderPath(folderId, flags, nullptr, &path);
    std::string folder;
    if (win::SUCCEEDED(result) && path != nullptr && path[0] != u'\0') {
        folder = CPStringUtils::narrowToStdStringForLowLevelUtilities(path);
    }
    // The shell's buffer is the caller's to free even after a failure; CoTaskMemFree accepts null,
    // and folder already has its own text.
    win::CoTaskMemFree(path);
    if (folder.empty()) {
        DebugUtilities::reportErrorForLowLevelUtilities(
            DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), true) +
                ": failed to get path for specified REFKNOWNFOLDERID via SHGetKnownFolderPath()",
            "WindowsDesktopUtilities::getKnownFolderPathFromShell()");
    }
    return folder;
}
