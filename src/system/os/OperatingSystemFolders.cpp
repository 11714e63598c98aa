#include "system/os/OperatingSystem.h"

#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"

namespace {

constexpr int kShortestRemovableFolder = 4; // "C:\x"; drive roots are refused
constexpr win::DWORD kDirectoryNameLimit = win::MAX_PATH;

// A folder that is there counts as made; a file of that name does not,
// although the system answers ERROR_ALREADY_EXISTS for both.
bool createdOrExists(const CXString& path) {
    if (win::CreateDirectoryW(path, nullptr) != win::FALSE) {
        return true;
    }
    if (win::GetLastError() != win::ERROR_ALREADY_EXISTS) {
        return false;
    }
    const win::DWORD attributes = win::GetFileAttributesW(path);
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

constexpr win::DWORD kLinkToFolder =
    win::FILE_ATTRIBUTE_REPARSE_POINT | win::FILE_ATTRIBUTE_DIRECTORY;

bool isLinkToFolder(win::DWORD attributes) {
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           (attributes & kLinkToFolder) == kLinkToFolder;
}

// A link met in a deleted tree goes as the link, never what it leads to: its
// attributes are not touched (they would be the target's).
bool removeLink(const CXString& path, win::DWORD attributes) {
    return isLinkToFolder(attributes) ? win::RemoveDirectoryW(path) != win::FALSE
                                      : win::DeleteFileW(path) != win::FALSE;
}

bool isDirectory(const win::WIN32_FIND_DATAW& found) {
    return (found.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isDotName(const win::WIN32_FIND_DATAW& found) {
    const CXString name(found.cFileName);
    return name.Compare(u".") == 0 || name.Compare(u"..") == 0;
}

// Where the chain of folders to create starts: after the first ":\", else in
// a "\\server\share" path after the backslash that follows the server name;
// -1 when neither.
int chainStart(const CXString& path) {
    const int drive = path.Find(u":\\");
    if (drive >= 0) {
        return drive + 2;
    }
    const int unc = path.Find(u"\\\\");
    if (unc < 0) {
        return -1;
    }
    const int afterServer = path.Find(u'\\', unc + 2);
    return afterServer < 0 ? -1 : afterServer + 1;
}

// The entries of one search: each directory found is handed on; with
// deleteFiles, every other entry gets normal attributes and, when that
// succeeds, is deleted.
void walkPatternForDeletion(const CXString& searched, const CXString& pattern, bool deleteFiles) {
    win::WIN32_FIND_DATAW found{};
    const win::HANDLE search = win::FindFirstFileW(searched, &found);
    if (search == win::INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (isDirectory(found)) {
            if (isLinkToFolder(found.dwFileAttributes)) {
                win::RemoveDirectoryW(found.cFileName); // never walked into
            } else if (!isDotName(found)) {
                OperatingSystem::DeleteDirectory(CXString(found.cFileName), pattern);
            }
        } else if (deleteFiles &&
                   win::SetFileAttributesW(found.cFileName, win::FILE_ATTRIBUTE_NORMAL)) {
            win::DeleteFileW(found.cFileName);
        }
    } while (win::FindNextFileW(search, &found));
    win::FindClose(search);
}

} // namespace

bool OperatingSystem::CreateDirectoryW(const CXString& path) {
    if (createdOrExists(path)) {
        return true;
    }
    CXString chain = path;
    RemoveTrailingBackslashIfPresent(chain);
    const int start = chainStart(chain);
    for (int at = start < 0 ? -1 : chain.Find(u'\\', start); at >= 0;
         at = chain.Find(u'\\', at + 1)) {
        if (!createdOrExists(chain.Left(at))) {
            return false;
        }
    }
    return createdOrExists(chain);
}

bool OperatingSystem::DeleteDirectory(const CXString& folder, const CXString& pattern) {
    // Names the directory operations cannot hold whole are refused, never cut.
    if (static_cast<win::DWORD>(folder.GetLength()) >= kDirectoryNameLimit) {
        return false;
    }
    win::WCHAR saved[kDirectoryNameLimit] = {};
    const win::DWORD savedLength = win::GetCurrentDirectoryW(kDirectoryNameLimit, saved);
    if (savedLength == 0 || savedLength >= kDirectoryNameLimit) {
        return false;
    }
    if (folder.Compare(u".") == 0 || folder.Compare(u"..") == 0) {
        return true;
    }
    if (!win::SetCurrentDirectoryW(folder)) {
        return false;
    }
    win::WCHAR resolved[kDirectoryNameLimit] = {};
    const win::DWORD resolvedLength =
        win::GetFullPathNameW(pattern, kDirectoryNameLimit, resolved, nullptr);
    if (resolvedLength == 0 || resolvedLength >= kDirectoryNameLimit) {
        win::SetCurrentDirectoryW(saved);
        return false;
    }
    walkPatternForDeletion(pattern, pattern, true);
    walkPatternForDeletion(CXString(u"*.*"), pattern, false);
    win::SetCurrentDirectoryW(saved);
    CXString name = folder;
    RemoveTrailingBackslashIfPresent(name);
    // A folder that still holds files not matching the pattern stays.
    win::RemoveDirectoryW(name);
    return true;
}

int OperatingSystem::DeleteDirectoryRecursively(CXString folder, bool deleteSubfolders) {
    if (folder.IsEmpty()) {
        return 0;
    }
    RemoveTrailingBackslashIfPresent(folder);
    if (folder.GetLength() < kShortestRemovableFolder) {
        return 0;
    }
    // A folder that is itself a link loses the link only.
    if (isLinkToFolder(win::GetFileAttributesW(folder))) {
        return win::RemoveDirectoryW(folder) ? 1 : -1;
    }
    win::WIN32_FIND_DATAW found{};
    const win::HANDLE search = win::FindFirstFileW(folder + u"\\*.*", &found);
    if (search == win::INVALID_HANDLE_VALUE) {
        return 1;
    }
    bool subfolderStays = false;
    do {
        if (found.cFileName[0] == u'.') {
            continue;
        }
        const CXString path = folder + u"\\" + found.cFileName;
        if ((found.dwFileAttributes & win::FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            (deleteSubfolders || !isDirectory(found))) {
            if (!removeLink(path, found.dwFileAttributes)) {
                win::FindClose(search);
                return 0;
            }
        } else if (!isDirectory(found)) {
            win::SetFileAttributesW(path, win::FILE_ATTRIBUTE_NORMAL);
            if (!win::DeleteFileW(path)) {
                win::FindClose(search);
                return 0;
            }
        } else if (!deleteSubfolders) {
            subfolderStays = true;
        } else if (DeleteDirectoryRecursively(path, true) != 1) {
            win::FindClose(search);
            return 0;
        }
    } while (win::FindNextFileW(search, &found));
    const win::DWORD ended = win::GetLastError();
    win::FindClose(search);
    if (ended != win::ERROR_NO_MORE_FILES) {
        return 0;
    }
    if (subfolderStays) {
        return 1;
    }
    win::SetFileAttributesW(folder, win::FILE_ATTRIBUTE_NORMAL);
    return win::RemoveDirectoryW(folder) ? 1 : -1;
}
