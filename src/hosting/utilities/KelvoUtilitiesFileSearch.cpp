// The recursive file search of KelvoUtilities. It works on full paths built
// from the folder given, never on the process's current directory, so other
// threads of a host that rely on that directory are not disturbed; and it does
// not descend into folders that are links (reparse points), so a link back to
// an ancestor cannot make it loop.
#include "hosting/utilities/KelvoUtilities.h"

#include "platform/kernel/FileTypes.h"
#include "platform/kernel/Files.h"

#include <string>
#include <string_view>

namespace KelvoUtilities {
namespace {

// Paths are held in buffers of this many characters, terminator included.
constexpr win::DWORD kPathBuffer = 260;

std::u16string_view viewOf(const CXString& text) {
    return {text, static_cast<std::size_t>(text.GetLength())};
}

// The full form of name, or an empty text when it cannot be resolved within
// the path buffer.
std::u16string fullPathOf(const std::u16string& name) {
    win::WCHAR buffer[kPathBuffer];
    const win::DWORD length = win::GetFullPathNameW(name.c_str(), kPathBuffer, buffer, nullptr);
    if (length == 0 || length >= kPathBuffer) {
        return {};
    }
    return std::u16string(buffer, length);
}

std::u16string joined(std::u16string folder, std::u16string_view name) {
    if (!folder.empty() && folder.back() != u'\\') {
        folder += u'\\';
    }
    folder += name;
    return folder;
}

// The root a path beginning with one backslash is taken against: the drive
// ("C:") or the share ("\\server\share") of folder.
std::u16string rootOf(const std::u16string& folder) {
    if (folder.size() >= 2 && folder[1] == u':') {
        return folder.substr(0, 2);
    }
    const std::size_t server = folder.find(u'\\', 2);
    return server == std::u16string::npos ? folder
                                          : folder.substr(0, folder.find(u'\\', server + 1));
}

// The full form of a pattern's folder part, taken from folder as resolving it
// with folder as the current directory would take it.
std::u16string resolvedFolderPart(const std::u16string& folder, std::u16string_view part) {
    const bool hasDrive = part.size() >= 2 && part[1] == u':';
    if (hasDrive && part.size() > 2 && part[2] != u'\\' && part[2] != u'/' &&
        rootOf(folder) == std::u16string{part[0], u':'}) {
        return fullPathOf(joined(folder, part.substr(2))); // "C:name" on the folder's drive
    }
    if (hasDrive || part.starts_with(u"\\\\") || part[0] == u'/') {
        return fullPathOf(std::u16string(part));
    }
    if (part[0] == u'\\') {
        return fullPathOf(rootOf(folder) + std::u16string(part));
    }
    return fullPathOf(joined(folder, part));
}

// The full search name of pattern taken from folder. Only the folder part is
// resolved: the last component may hold wildcards, which are no part of a
// path name.
std::u16string searchNameFor(const std::u16string& folder, std::u16string_view pattern) {
    const std::size_t last = pattern.find_last_of(u"\\/");
    if (last == std::u16string_view::npos) {
        const std::u16string search = joined(folder, pattern);
        return search.size() < kPathBuffer ? search : std::u16string();
    }
    const std::u16string where = resolvedFolderPart(folder, pattern.substr(0, last + 1));
    if (where.empty()) {
        return {};
    }
    const std::u16string search = joined(where, pattern.substr(last + 1));
    return search.size() < kPathBuffer ? search : std::u16string();
}

// Calls visit with every entry of the search name, in the file system's order.
template <class Visit>
void forEachEntry(const std::u16string& searchName, Visit visit) {
    win::WIN32_FIND_DATAW entry{};
    const win::HANDLE search = win::FindFirstFileW(searchName.c_str(), &entry);
    if (search == win::INVALID_HANDLE_VALUE) {
        return; // nothing matches (or the folder went away meanwhile)
    }
    do {
        visit(entry);
    } while (win::FindNextFileW(search, &entry));
    win::FindClose(search);
}

bool isDirectory(const win::WIN32_FIND_DATAW& entry) {
    return (entry.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isDotEntry(std::u16string_view name) {
    return name == u"." || name == u"..";
}

bool searchFolder(const std::u16string& folder, std::u16string_view pattern, bool fullPaths,
                  std::vector<CXString>& results) {
    const std::u16string searchName = searchNameFor(folder, pattern);
    if (searchName.empty()) {
        return false;
    }
    const std::u16string prefix = searchName.substr(0, searchName.find_last_of(u'\\') + 1);
    forEachEntry(searchName, [&](const win::WIN32_FIND_DATAW& entry) {
        if (!isDirectory(entry)) {
            const std::u16string name(entry.cFileName);
            const std::u16string shown = fullPaths ? prefix + name : name;
            results.emplace_back(shown.data(), static_cast<int>(shown.size()));
        }
    });
    forEachEntry(joined(folder, u"*.*"), [&](const win::WIN32_FIND_DATAW& entry) {
        const std::u16string_view name(entry.cFileName);
        if (isDirectory(entry) && !isDotEntry(name) &&
            (entry.dwFileAttributes & win::FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            searchFolder(joined(folder, name), pattern, fullPaths, results);
        }
    });
    return true;
}

} // namespace

bool FindFilesInSubdirectories(const CXString& folder, const CXString& pattern, bool fullPaths,
                               std::vector<CXString>& results) {
    const std::u16string_view folderName = viewOf(folder);
    if (isDotEntry(folderName)) {
        return true;
    }
    const std::u16string full = fullPathOf(std::u16string(folderName));
    if (full.empty()) {
        return false;
    }
    const win::DWORD attributes = win::GetFileAttributesW(full.c_str());
    if (attributes == win::INVALID_FILE_ATTRIBUTES ||
        (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false; // the folder cannot be entered
    }
    return searchFolder(full, viewOf(pattern), fullPaths, results);
}

} // namespace KelvoUtilities
