// MiscRoutines: privileges, launching, file tests, shell folders, version
// texts and the installer's service flag.
#include "system/os/MiscRoutines.h"

#include "platform/WinError.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/security/TokenFunctions.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/ShellAllocator.h"
#include "platform/shell/ShellFileInfo.h"
#include "platform/text/WideCrt.h"
#include "system/registry/RegistryKey.h"

#include <string>
#include <vector>

namespace {

constexpr int kMaxPath = 260;
// Goes into STARTUPINFOW.cb, from which CreateProcessW learns the structure's size; 104 bytes is
// that size in a 64-bit build.
constexpr win::DWORD kStartupInfoSize = 104;
// FILE_ATTRIBUTE_READONLY (0x1) and FILE_ATTRIBUTE_ARCHIVE (0x20) together. CreateFileW gives
// attributes to files it creates, so with OPEN_EXISTING the file keeps its own.
constexpr win::DWORD kReadOnlyArchive = 0x21;
constexpr std::size_t kMostVersionParts = 4;

// Empty, or only spaces up to the end.
bool isBlank(const CXString& text) {
    // A null unit inside the text ends the scan as the length does. Tabs are not spaces here and
    // make the text non-blank.
    for (int i = 0; i < text.GetLength() && text[i] != 0; ++i) {
        if (text[i] != u' ') {
            return false;
        }
    }
    return true;
}

bool fitsMaxPath(const CXString& text) {
    return text.GetLength() <= kMaxPath;
}

} // namespace

// --- Privileges and launching ------------------------------------------------

void MiscRoutines::SetTokenPrivs(CXString privilegeName) {
    win::HANDLE token = nullptr;
    if (!win::OpenProcessToken(win::GetCurrentProcess(),
                               win::TOKEN_ADJUST_PRIVILEGES | win::TOKEN_QUERY, &token)) {
        return;
    }
    win::TOKEN_PRIVILEGES privileges{};
    // The null system name looks the privilege up on the local machine. An unknown name skips the
    // adjustment but still reaches CloseHandle.
    if (win::LookupPrivilegeValueW(nullptr, privilegeName, &privileges.Privileges[0].Luid)) {
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = win::SE_PRIVILEGE_ENABLED;
        // This call can enable a privilege the token already holds, but cannot add one. The method
        // reports nothing either way.
        win::AdjustTokenPrivileges(token, win::FALSE, &privileges, 0, nullptr, nullptr);
    }
    win::CloseHandle(token);
}

bool MiscRoutines::LaunchBinary(CXString application, CXString commandLine, WaitTypeEnum wait,
                                void** processHandle, win::STARTUPINFOW* startupInformation) {
    // Cleared before the first check, so every failing return leaves the caller with a null handle
    // and nothing to close.
    if (processHandle != nullptr) {
        *processHandle = nullptr;
    }
    if (!fitsMaxPath(application) || !fitsMaxPath(commandLine)) {
        return false; // a longer text is refused rather than cut
    }
    win::STARTUPINFOW startup{};
    if (startupInformation != nullptr) {
        // The caller's structure is taken whole, cb included, so the caller must have set cb.
        startup = *startupInformation;
    } else {
        startup.cb = kStartupInfoSize;
    }
    // The system may write into the command line, so it gets a copy of its own.
    std::u16string line(static_cast<const win::WCHAR*>(commandLine),
                        static_cast<std::size_t>(commandLine.GetLength()));
    line.push_back(u'\0');
    win::PROCESS_INFORMATION started{};
    // A null application makes CreateProcessW take the program from the first token of the command
    // line; a null command line makes it use the application name instead. The win::TRUE lets the
    // new process inherit this process's inheritable handles.
    const bool created =
        win::CreateProcessW(isBlank(application) ? nullptr
                                                 : static_cast<const win::WCHAR*>(application),
                            isBlank(commandLine) ? nullptr : line.data(), nullptr, nullptr,
                            win::TRUE, 0, nullptr, nullptr, &startup, &started) != win::FALSE;
    if (!created) {
        return false;
    }
    // WaitForInputIdle returns at once for a program without a message queue, such as a console
    // program. The outcome of a wait does not change the answer, which tells whether the process
    // started.
    if (wait == WaitUntilInputIdle) {
        win::WaitForInputIdle(started.hProcess, win::INFINITE);
    } else if (wait == WaitUntilPrimaryThreadEnds) {
        win::WaitForSingleObject(started.hThread, win::INFINITE);
    }
    win::CloseHandle(started.hThread);
    // The process handle has one owner: the caller when it asked for the handle, otherwise this
    // method, which closes it here.
    if (processHandle != nullptr) {
        *processHandle = started.hProcess;
    } else {
        win::CloseHandle(started.hProcess);
    }
    return true;
}

// --- File tests and shell folders --------------------------------------------

bool MiscRoutines::DoesThisFileExist(CXString path) {
    if (!fitsMaxPath(path)) {
        return false;
    }
    // Opening is stricter than looking up attributes: a folder fails without backup semantics, and
    // so does a file that another process holds open for writing, because only read sharing is
    // offered.
    const win::HANDLE file =
        win::CreateFileW(path, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING,
                         kReadOnlyArchive, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    win::CloseHandle(file);
    return true;
}

bool MiscRoutines::DoesThisFileOrFolderExist(CXString path) {
    return win::GetFileAttributesW(path) != win::INVALID_FILE_ATTRIBUTES;
}

bool MiscRoutines::IsFileValidExe(CXString path) {
    win::SHFILEINFOW info{};
    return win::SHGetFileInfoW(path, 0, &info, sizeof info, win::SHGFI_EXETYPE) != 0;
}

bool MiscRoutines::GetCSIDLPath(CXString& path, int csidl) {
    win::PIDLIST_ABSOLUTE list = nullptr;
    if (win::SHGetSpecialFolderLocation(nullptr, csidl, &list) < 0 || list == nullptr) {
        return false;
    }
    win::WCHAR buffer[kMaxPath] = {};
    const bool found = win::SHGetPathFromIDListW(list, buffer) != win::FALSE;
    // Assigned even when the conversion fails, as it does for a virtual folder that has no file
    // system path.
    path = CXString(buffer);
    win::IMalloc* allocator = nullptr;
    // The shell allocated the item list and the caller must free it with the shell's allocator;
    // Release then gives back the reference SHGetMalloc handed out.
    if (win::SHGetMalloc(&allocator) >= 0 && allocator != nullptr) {
        allocator->Free(list);
        allocator->Release();
    }
    return found;
}

// --- Version texts -------------------------------------------------------------

bool MiscRoutines::GetULLVersionFromStringVersion(CXString text, std::uint64_t& version) {
    version = 0;
    if (isBlank(text)) {
        return false;
    }
    const std::vector<CXString> parts = text.Tokenize(u'.');
    if (parts.empty() || parts.size() > kMostVersionParts) {
        return false;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kMostVersionParts; ++i) {
        const std::uint32_t part =
            i < parts.size() ? static_cast<std::uint32_t>(win::_wtoi(parts[i])) : 0;
        // "6.1" ends as 0x0006000100000000. With the carry, "1.65536" gives the same value as
        // "2.0".
        value = value * 65536 + part; // a part above 65535 carries into the field above
    }
    version = value;
    return true;
}

MiscRoutines::VersionEnum MiscRoutines::CompareFileVersionStrings(CXString first, CXString second) {
    std::uint64_t left = 0;
    std::uint64_t right = 0;
    if (isBlank(first) || isBlank(second) || !GetULLVersionFromStringVersion(first, left) ||
        !GetULLVersionFromStringVersion(second, right)) {
        return VersionNotComparable;
    }
    // The numbers are compared, not the texts, so "6.10" is newer than "6.9".
    return left > right ? FirstIsNewer : (left < right ? FirstIsOlder : VersionsAreSame);
}

// --- Installer flag ------------------------------------------------------------

unsigned int MiscRoutines::ReadRegistryInstallAndRunServiceFlagForMsiInstaller() {
    return RegistryKey::ReadOneRegistryDword(win::HKEY_LOCAL_MACHINE,
                                             u"SOFTWARE\\Kelvo\\PrinterDriver\\V6.0\\Options",
                                             u"InstallAndRunService", 1);
}
