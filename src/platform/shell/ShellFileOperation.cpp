/*
 * Copies and deletes files and folder trees by recursion over Item records. SHFileOperationW
 * passes the request to operate, which checks it, splits the name lists and calls deleteAll or
 * copyAll. Both turn each name into items with expand, then go down through deleteItem and
 * deleteTree, or copyItem and copyFolder. The helpers that do the work return 0 or an error code,
 * and the first nonzero code is handed straight up, so later items are left untouched.
 */
#include "platform/shell/ShellFileOperation.h"

#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/FaultInjection.h"

#include <string>
#include <vector>

namespace win {
namespace {

constexpr FILEOP_FLAGS kKnownFlags =
    FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

// One entry to work on. The attributes are those seen when the entry was listed or looked up, and
// the choice between file, folder and link rests on them without a second look.
struct Item {
    std::u16string path;
    std::u16string name; // the last component
    DWORD attributes;
};

bool isFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
bool isLink(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Splits a list of null-terminated names that ends with an empty name: "a\0b\0\0" gives "a" and
// "b". A null list gives no names. The list must have its extra null at the end, since nothing
// else stops the loop.
std::vector<std::u16string> namesOf(LPCWSTR list) {
    std::vector<std::u16string> names;
    for (LPCWSTR at = list; at != nullptr && *at != u'\0';) {
        names.emplace_back(at);
        at += names.back().size() + 1;
    }
    return names;
}

std::size_t lastSeparator(std::u16string_view path) {
    return path.find_last_of(u"\\/");
}

// "dir\a.txt" gives "a.txt", and a path without a separator is returned whole.
std::u16string lastComponent(std::u16string_view path) {
    const std::size_t at = lastSeparator(path);
    return std::u16string(at == std::u16string_view::npos ? path : path.substr(at + 1));
}

// Wildcards count in the last component alone; one in a folder further up does not make the name a
// pattern.
bool hasWildcard(std::u16string_view path) {
    return lastComponent(path).find_first_of(u"*?") != std::u16string::npos;
}

// An empty folder gets no separator, so a relative name stays relative.
std::u16string join(std::u16string folder, std::u16string_view name) {
    if (!folder.empty() && folder.back() != u'\\') {
        folder += u'\\';
    }
    return folder + std::u16string(name);
}

std::u16string fullFormOf(std::u16string_view path) {
    DWORD ignored = 0;
    return WindowsPath::fullForm(path, ignored);
}

// Sets error only on failure. A missing parent folder is reported like a missing file, so callers
// have one code for a source that is not there.
DWORD attributesOf(const std::u16string& path, DWORD& error) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND) {
            error = ERROR_FILE_NOT_FOUND;
        }
    }
    return attributes;
}

// The entries a search name matches, "." and ".." left out. A pattern that
// matches nothing gives no entry; a folder that is not there is an error.
DWORD entriesOf(const std::u16string& pattern, std::vector<Item>& items) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? 0 : error;
    }
    const std::size_t separator = lastSeparator(pattern);
    // "*.txt" leaves the folder empty and the names relative; "C:\*" leaves "C:", to which join
    // gives its backslash back.
    const std::u16string folder =
        separator == std::u16string::npos ? u"" : pattern.substr(0, separator);
    do {
        const std::u16string name(found.cFileName);
        if (name != u"." && name != u"..") {
            items.push_back({join(folder, name), name, found.dwFileAttributes});
        }
    } while (FindNextFileW(search, &found) != FALSE);
    // Read before FindClose, which could replace the last error. ERROR_NO_MORE_FILES is the normal
    // end of the search.
    const DWORD error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? 0 : error;
}

// The items a name of pFrom stands for.
DWORD expand(const std::u16string& source, std::vector<Item>& items) {
    // A pattern may give any number of items, even none, without an error, while a plain name
    // gives exactly one or fails.
    if (hasWildcard(source)) {
        return entriesOf(source, items);
    }
    DWORD error = 0;
    const DWORD attributes = attributesOf(source, error);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return error;
    }
    items.push_back({source, lastComponent(source), attributes});
    return 0;
}

DWORD lastErrorUnless(BOOL done) {
    return done != FALSE ? 0 : GetLastError();
}

// Declared ahead because deleteItem and deleteTree call each other.
DWORD deleteItem(const Item& item);

// Empties the folder before removing it, as RemoveDirectoryW takes only an empty one. The children
// are collected into a list first, so the search is over before anything in the folder is deleted.
DWORD deleteTree(const std::u16string& folder) {
    std::vector<Item> children;
    if (const DWORD error = entriesOf(join(folder, u"*"), children); error != 0) {
        return error;
    }
    for (const Item& child : children) {
        if (const DWORD error = deleteItem(child); error != 0) {
            return error;
        }
    }
    // A read-only folder could not be removed. The result is not checked here; if the folder still
    // resists, RemoveDirectoryW reports it.
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    return lastErrorUnless(RemoveDirectoryW(folder.c_str()));
}

DWORD deleteItem(const Item& item) {
    // This test must come before the folder test: a link to a folder has both attributes, and
    // deleteTree would delete the contents of its target.
    if (isLink(item.attributes)) {
        // The link goes, never what it leads to.
        return lastErrorUnless(isFolder(item.attributes) ? RemoveDirectoryW(item.path.c_str())
                                                         : DeleteFileW(item.path.c_str()));
    }
    if (isFolder(item.attributes)) {
        return deleteTree(item.path);
    }
    // DeleteFileW refuses a read-only file, so the attribute is cleared first.
    if ((item.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(item.path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    return lastErrorUnless(DeleteFileW(item.path.c_str()));
}

// Each name is expanded just before its items are deleted, so it sees what earlier names removed:
// a plain name listed twice fails the second time with ERROR_FILE_NOT_FOUND, while a pattern with
// nothing left to match passes.
DWORD deleteAll(const std::vector<std::u16string>& sources) {
    for (const std::u16string& source : sources) {
        std::vector<Item> items;
        if (const DWORD error = expand(source, items); error != 0) {
            return error;
        }
        for (const Item& item : items) {
            if (const DWORD error = deleteItem(item); error != 0) {
                return error;
            }
        }
    }
    return 0;
}

// Makes folder and its missing ancestors.
DWORD makeFolderChain(const std::u16string& folder) {
    const std::u16string full = fullFormOf(folder);
    if (full.empty()) {
        return ERROR_PATH_NOT_FOUND;
    }
    // The search starts at 3 to skip the root "C:\". For "C:\a\b\c" the loop makes "C:\a" and
    // "C:\a\b", and the call after it makes the full path.
    for (std::size_t at = full.find(u'\\', 3); at != std::u16string::npos;
         at = full.find(u'\\', at + 1)) {
        // Failure is ignored, since an ancestor is often there already; one that could not be made
        // shows up as the failure of the last folder.
        CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
    }
    if (CreateDirectoryW(full.c_str(), nullptr) == FALSE &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        return GetLastError();
    }
    return 0;
}

// Declared ahead because copyItem and copyFolder call each other.
DWORD copyItem(const Item& item, const std::u16string& target);

DWORD copyFolder(const Item& item, const std::u16string& target) {
    const std::u16string from = fullFormOf(item.path);
    const std::u16string to = fullFormOf(target);
    if (WindowsPath::equalIgnoringCase(from, to)) {
        return DE_SAMEFILE;
    }
    // With from "C:\a" (4 characters), "C:\a\b" has a backslash at index 4 and is refused, while
    // "C:\ab" is not. Without this test the new folder would turn up among the children of its own
    // source and the copy would go ever deeper.
    if (to.size() > from.size() && to[from.size()] == u'\\' &&
        WindowsPath::equalIgnoringCase(std::u16string_view(to).substr(0, from.size()), from)) {
        return DE_DESTSUBTREE;
    }
    DWORD error = 0;
    const DWORD existing = attributesOf(target, error);
    // A folder already there is merged into, but a file of that name is not replaced by a folder.
    if (existing != INVALID_FILE_ATTRIBUTES && !isFolder(existing)) {
        return ERROR_ALREADY_EXISTS;
    }
    if (existing == INVALID_FILE_ATTRIBUTES && CreateDirectoryW(target.c_str(), nullptr) == FALSE) {
        return GetLastError();
    }
    std::vector<Item> children;
    if (const DWORD failed = entriesOf(join(item.path, u"*"), children); failed != 0) {
        return failed;
    }
    for (const Item& child : children) {
        if (const DWORD failed = copyItem(child, join(target, child.name)); failed != 0) {
            return failed;
        }
    }
    return 0;
}

DWORD copyItem(const Item& item, const std::u16string& target) {
    if (isFolder(item.attributes)) {
        // A link to a folder is not followed: it could lead out of the tree
        // or back into it.
        return isLink(item.attributes) ? 0 : copyFolder(item, target);
    }
    // Compared in full form and without case, before the target's attributes are changed, since
    // the target could be the source itself.
    if (WindowsPath::equalIgnoringCase(fullFormOf(item.path), fullFormOf(target))) {
        return DE_SAMEFILE;
    }
    DWORD error = 0;
    const DWORD existing = attributesOf(target, error);
    if (existing != INVALID_FILE_ATTRIBUTES && isFolder(existing)) {
        return ERROR_ALREADY_EXISTS;
    }
    // CopyFileW does not overwrite a read-only file, so the attribute is cleared first.
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    return lastErrorUnless(CopyFileW(item.path.c_str(), target.c_str(), FALSE));
}

DWORD copyAll(const std::vector<std::u16string>& sources, const std::u16string& destination) {
    // Decided once for the whole request. "a.txt" copied to a missing "b" becomes the file "b",
    // while "*.txt" makes "b" a folder even when it matches a single file.
    bool intoFolder = sources.size() > 1;
    for (const std::u16string& source : sources) {
        intoFolder = intoFolder || hasWildcard(source);
    }
    DWORD error = 0;
    const DWORD existing = attributesOf(destination, error);
    intoFolder = intoFolder || (existing != INVALID_FILE_ATTRIBUTES && isFolder(existing));
    for (const std::u16string& source : sources) {
        std::vector<Item> items;
        if (const DWORD failed = expand(source, items); failed != 0) {
            return failed;
        }
        // Done after expand, so a missing first source leaves no new folder behind, while a
        // pattern without matches still makes it. Repeating it for each source does no harm, as an
        // existing folder is accepted.
        if (intoFolder) {
            if (const DWORD failed = makeFolderChain(destination); failed != 0) {
                return failed;
            }
        }
        for (const Item& item : items) {
            const std::u16string target = intoFolder ? join(destination, item.name) : destination;
            if (const DWORD failed = copyItem(item, target); failed != 0) {
                return failed;
            }
        }
    }
    return 0;
}

// Checks the whole request before touching any file. pTo is read for a copy alone, so a delete may
// leave it unset.
DWORD operate(SHFILEOPSTRUCTW& operation) {
    if ((operation.fFlags & ~kKnownFlags) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::vector<std::u16string> sources = namesOf(operation.pFrom);
    if (sources.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    if (operation.wFunc == FO_DELETE) {
        return deleteAll(sources);
    }
    if (operation.wFunc != FO_COPY) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::vector<std::u16string> destinations = namesOf(operation.pTo);
    if (destinations.size() != 1) {
        return ERROR_INVALID_PARAMETER;
    }
    return copyAll(sources, destinations.front());
}

} // namespace

int SHFileOperationW(SHFILEOPSTRUCTW* operation) noexcept {
    if (operation == nullptr) {
        return static_cast<int>(ERROR_INVALID_PARAMETER);
    }
    // Set before anything can fail, so the caller finds it cleared after an error too.
    operation->fAnyOperationsAborted = FALSE;
    if (const DWORD error = machine::takeInjectedFailure(machine::FaultPoint::SHFileOperationW)) {
        return static_cast<int>(error);
    }
    // No exception may leave a noexcept function; whatever is thrown below is answered as lack of
    // memory.
    try {
        return static_cast<int>(operate(*operation));
    } catch (...) {
        return static_cast<int>(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
