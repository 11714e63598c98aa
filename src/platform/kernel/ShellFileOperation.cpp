/*
 * Splits a list of source names, turns wildcards into full paths, and deletes or copies each path
 * with everything below it. The DWORD helpers return 0 or a Windows error code; a nonzero code
 * ends the work at once and passes up to the caller, and nothing already done is undone. Folders
 * are walked by expanding their own wildcard, so deletion, copying and the caller's patterns share
 * one listing routine.
 */
#include "platform/kernel/ShellFileOperation.h"

#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"

#include <string>
#include <vector>

namespace win {
namespace {

std::vector<std::u16string> nameList(LPCWSTR list) {
    std::vector<std::u16string> names;
    // An empty name ends the list, so a null list or one that starts with NUL gives no names.
    for (LPCWSTR at = list; at != nullptr && *at != u'\0';) {
        names.emplace_back(at);
        // Steps over the name and its NUL: after "ab" the pointer moves 3 characters, onto the
        // next name or the closing NUL.
        at += names.back().size() + 1;
    }
    return names;
}

// Keeps the trailing backslash so a found name can be appended directly: "C:\a\*.txt" gives
// "C:\a\". A path without a backslash gives an empty string, so its matches stay relative.
std::u16string folderOf(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string fileNameOf(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool isDotEntry(const WIN32_FIND_DATAW& found) {
    const std::u16string_view name(found.cFileName);
    return name == u"." || name == u"..";
}

bool isFolder(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The full paths a source names: itself, or the matches of its wildcard.
DWORD expand(const std::u16string& source, std::vector<std::u16string>& paths) {
    if (source.find_first_of(u"*?") == std::u16string::npos) {
        if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return GetLastError();
        }
        paths.push_back(source);
        return 0;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(source.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A pattern without matches adds no paths and counts as success; other search errors are
        // passed on.
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    do {
        // Following "." or ".." would send the recursive callers back into the same folder or up
        // into its parent.
        if (!isDotEntry(found)) {
            paths.push_back(folderOf(source) + found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return 0;
}

DWORD deleteTree(const std::u16string& path) {
    if (!isFolder(path)) {
        // DeleteFileW refuses a read-only file, so the attributes are reset first. The result is
        // ignored because the deletion itself reports what matters.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileW(path.c_str()) ? 0 : GetLastError();
    }
    std::vector<std::u16string> children;
    // The listing is complete and its search handle closed before the first child goes, so
    // deleting does not disturb the enumeration.
    if (const DWORD error = expand(path + u"\\*", children)) {
        return error;
    }
    for (const std::u16string& child : children) {
        if (const DWORD error = deleteTree(child)) {
            return error;
        }
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // RemoveDirectoryW takes only an empty folder, hence the children first.
    return RemoveDirectoryW(path.c_str()) ? 0 : GetLastError();
}

DWORD makeFolder(const std::u16string& path) {
    // A folder that is already there is accepted, which lets a copy merge into an existing tree.
    if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        return 0;
    }
    return GetLastError();
}

DWORD copyTree(const std::u16string& from, const std::u16string& to) {
    if (!isFolder(from)) {
        // FALSE lets the copy overwrite an existing target file.
        return CopyFileW(from.c_str(), to.c_str(), FALSE) ? 0 : GetLastError();
    }
    if (const DWORD error = makeFolder(to)) {
        return error;
    }
    std::vector<std::u16string> children;
    if (const DWORD error = expand(from + u"\\*", children)) {
        return error;
    }
    for (const std::u16string& child : children) {
        if (const DWORD error = copyTree(child, to + u"\\" + fileNameOf(child))) {
            return error;
        }
    }
    return 0;
}

DWORD deleteAll(const std::vector<std::u16string>& sources) {
    for (const std::u16string& source : sources) {
        std::vector<std::u16string> paths;
        if (const DWORD error = expand(source, paths)) {
            return error;
        }
        for (const std::u16string& path : paths) {
            if (const DWORD error = deleteTree(path)) {
                return error;
            }
        }
    }
    return 0;
}

DWORD copyAll(const std::vector<std::u16string>& sources, std::u16string destination) {
    // Trailing backslashes go, so "D:\out\" becomes "D:\out"; the length limit of 3 keeps a drive
    // root such as "D:\" whole.
    while (destination.size() > 3 && destination.back() == u'\\') {
        destination.pop_back();
    }
    const bool single =
        sources.size() == 1 && sources[0].find_first_of(u"*?") == std::u16string::npos;
    // One plain source takes the destination as its new name unless that is a folder: "C:\a.txt"
    // to "D:\b" creates the file "D:\b", but "D:\b\a.txt" when "D:\b" is a folder. Several sources
    // or a wildcard need a folder to go into.
    if (single && !isFolder(destination)) {
        if (GetFileAttributesW(sources[0].c_str()) == INVALID_FILE_ATTRIBUTES) {
            return GetLastError();
        }
        return copyTree(sources[0], destination);
    }
    if (const DWORD error = makeFolder(destination)) {
        return error;
    }
    for (const std::u16string& source : sources) {
        std::vector<std::u16string> paths;
        // Each source is expanded only when its turn comes, so a missing later one is noticed
        // after the earlier ones were copied.
        if (const DWORD error = expand(source, paths)) {
            return error;
        }
        for (const std::u16string& path : paths) {
            if (const DWORD error = copyTree(path, destination + u"\\" + fileNameOf(path))) {
                return error;
            }
        }
    }
    return 0;
}

} // namespace

int SHFileOperationW(SHFILEOPSTRUCTW* operation) noexcept {
    try {
        if (operation == nullptr || operation->pFrom == nullptr) {
            return static_cast<int>(ERROR_INVALID_PARAMETER);
        }
        operation->fAnyOperationsAborted = FALSE;
        const std::vector<std::u16string> sources = nameList(operation->pFrom);
        if (sources.empty()) {
            return static_cast<int>(ERROR_INVALID_PARAMETER);
        }
        switch (operation->wFunc) {
        case FO_DELETE:
            return static_cast<int>(deleteAll(sources));
        case FO_COPY:
            if (operation->pTo == nullptr || *operation->pTo == u'\0') {
                return static_cast<int>(ERROR_INVALID_PARAMETER);
            }
            return static_cast<int>(copyAll(sources, operation->pTo));
        default:
            return static_cast<int>(ERROR_INVALID_PARAMETER);
        }
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so a failed allocation in the string and list work must become
        // an error code here.
        return static_cast<int>(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
