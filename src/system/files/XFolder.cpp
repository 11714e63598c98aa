// XFolder's existence test, listings and path joining; the folder tree and
// backslash members are in XFolderTree.cpp, the collection in XFolderCollection.cpp and
// the access list in XFolderAccess.cpp.
#include "system/files/XFolder.h"

#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"

namespace {

// The find records of "<folder>\*.*" that keep passes, in the system's order.
template <class Keep, class Store>
bool listFolder(CXString folder, Keep&& keep, Store&& store) {
    // Works on the by-value copy, so the caller's path is unchanged. Both the pattern and the
    // paths built in store add their own backslash: "C:\Data\" is searched as "C:\Data\*.*".
    XFolder::RemoveTrailingBackslashIfPresent(folder);
    CXString pattern;
    pattern.Format(u"%s\\*.*", static_cast<const win::WCHAR*>(folder));
    win::WIN32_FIND_DATAW found{};
    const win::HANDLE search = win::FindFirstFileW(pattern, &found);
    if (search == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    // FindFirstFileW has already filled in the first entry, so it is handled before the next one
    // is asked for.
    do {
        if (keep(found)) {
            store(folder, found);
        }
    } while (win::FindNextFileW(search, &found));
    win::FindClose(search);
    return true;
}

bool isFolderEntry(const win::WIN32_FIND_DATAW& entry) {
    return (entry.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isDotEntry(const win::WIN32_FIND_DATAW& entry) {
    const std::u16string_view name(entry.cFileName);
    // Compares the whole name, so a folder such as ".cache" is still listed.
    return name == u"." || name == u"..";
}

CXString childPath(const CXString& folder, const win::WIN32_FIND_DATAW& entry) {
    CXString path;
    path.Format(u"%s\\%s", static_cast<const win::WCHAR*>(folder), entry.cFileName);
    return path;
}

} // namespace

XFolder::XFolder() = default;

XFolder::~XFolder() = default;

void XFolder::Dump(DumpArgs /*arguments*/) const {}

int XFolder::DoesFolderExist(const win::WCHAR* path) {
    if (path == nullptr || *path == u'\0') {
        return 0;
    }
    const win::DWORD attributes = win::GetFileAttributesW(path);
    if (attributes != win::INVALID_FILE_ATTRIBUTES) {
        return (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
    }
    const win::DWORD error = win::GetLastError();
    // Only the two "not found" errors prove absence; -1 means the answer is unknown. Callers
    // should compare with 1, because -1 also counts as true in a condition.
    return error == win::ERROR_FILE_NOT_FOUND || error == win::ERROR_PATH_NOT_FOUND ? 0 : -1;
}

bool XFolder::EnumChildFolders(CXString folder, std::vector<CXString>& out) {
    // Cleared before the listing, so old entries never mix with new ones and a failure leaves the
    // vector empty.
    out.clear();
    return listFolder(
        std::move(folder),
        [](const win::WIN32_FIND_DATAW& entry) {
            // Links to folders carry the directory attribute too, so they are listed here and not
            // among the files.
            return isFolderEntry(entry) && !isDotEntry(entry);
        },
        [&](const CXString& base, const win::WIN32_FIND_DATAW& entry) {
            out.push_back(childPath(base, entry));
        });
}

bool XFolder::EnumChildFiles(CXString folder, std::vector<CXString>& out) {
    out.clear();
    return listFolder(
        std::move(folder), [](const win::WIN32_FIND_DATAW& entry) { return !isFolderEntry(entry); },
        [&](const CXString& base, const win::WIN32_FIND_DATAW& entry) {
            out.push_back(childPath(base, entry));
        });
}

// The records hold bare names without the folder, so a caller must join them to its own path
// before opening or deleting a file.
bool XFolder::EnumChildFiles(CXString folder, std::vector<win::WIN32_FIND_DATAW>& out) {
    out.clear();
    return listFolder(
        std::move(folder), [](const win::WIN32_FIND_DATAW& entry) { return !isFolderEntry(entry); },
        [&](const CXString&, const win::WIN32_FIND_DATAW& entry) { out.push_back(entry); });
}

CXString XFolder::XPathCombine(const CXString& first, const CXString& second) {
    CXString combined = first;
    // "C:\Data" and "a.txt" give "C:\Data\a.txt"; an empty first part gives the second alone. A
    // leading backslash in the second part is kept, so "C:\A" and "\b" give two in a row.
    MakeSurePathEndsWithBackslash(combined);
    combined += second;
    return combined;
}
