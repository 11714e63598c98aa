// FindFirstFileW, FindNextFileW and FindClose: a snapshot of the matching
// names of one folder, taken when the search starts, in a sorted order. The
// search needs FILE_LIST_DIRECTORY on the folder it really reads, however the
// name led there.
#include "platform/WinError.h"
#include "platform/kernel/FileCalls.h"
#include "platform/kernel/FileCreation.h"
#include "platform/kernel/FileSecurity.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/WindowsPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace win {
namespace {

using machine::FaultPoint;

// An open search as the handle table holds it: the finished list of entries and a position in it.
// The folder is not read again after the start, so files made or deleted later do not change what
// the search returns.
class FindObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::FindFile;
    explicit FindObject(std::vector<WIN32_FIND_DATAW> entries)
        : HandleObject(kKind), entries_(std::move(entries)) {}

    // The next entry, false at the end.
    bool next(WIN32_FIND_DATAW& out) {
        // Reading an entry and advancing the position must be one step, so that two threads
        // sharing a search handle get different entries.
        const std::lock_guard guard(lock_);
        if (next_ >= entries_.size()) {
            return false;
        }
        out = entries_[next_++];
        return true;
    }

private:
    std::mutex lock_;
    std::vector<WIN32_FIND_DATAW> entries_;
    std::size_t next_ = 0;
};

// Matches a whole name, ignoring case; '?' takes one UTF-16 unit and '*' a run that may be empty.
// On a mismatch it returns to the latest '*' and lets that swallow one more unit. With "*ab" and
// "aab" the star first takes nothing, 'b' fails against the second 'a', and the retry from index 1
// succeeds.
bool matches(std::u16string_view pattern, std::u16string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::u16string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == u'?' ||
             WindowsPath::equalIgnoringCase(pattern.substr(p, 1), name.substr(n, 1)))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::u16string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the pattern must be stars, which can match nothing:
    // "a*" matches "a", but "a?" does not.
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

// The folder part and the pattern of a search name.
void splitSearch(std::u16string_view name, std::u16string& folder, std::u16string& pattern) {
    const std::size_t last = name.find_last_of(u"\\/");
    // Without a separator, "*.txt" searches "." and "C:*.txt" searches "C:", the drive prefix
    // staying with the folder.
    if (last == std::u16string_view::npos) {
        const bool driveRelative = name.size() >= 2 && name[1] == u':';
        folder = driveRelative ? std::u16string(name.substr(0, 2)) : u".";
        pattern = std::u16string(name.substr(driveRelative ? 2 : 0));
        return;
    }
    // The separator stays on the folder, so "C:\*" gives "C:\" and not the drive-relative "C:". A
    // name ending in a separator leaves an empty pattern, for which findFirst lists nothing.
    folder = std::u16string(name.substr(0, last + 1));
    pattern = std::u16string(name.substr(last + 1));
}

// True for "C:\" and for a share such as "\\server\share", which has one backslash after the
// leading pair; "\\server\share\dir" has two and is an ordinary folder.
bool isRootForm(const std::u16string& full) {
    if (full.size() == 3 && full[1] == u':') {
        return true;
    }
    return full.starts_with(u"\\\\") && std::count(full.begin() + 2, full.end(), u'\\') == 1;
}

bool entryFor(const std::filesystem::path& path, const std::u16string& name,
              WIN32_FIND_DATAW& entry) {
    struct stat status {};
    // The length counts UTF-16 units. At most MAX_PATH - 1 may pass, which leaves room in
    // cFileName for the terminator.
    if (name.size() >= MAX_PATH) {
        return false; // a name Windows could not hold
    }
    // A link to nowhere is listed as the link it is, so a tree holding one can
    // still be emptied.
    if (::stat(path.c_str(), &status) != 0 && ::lstat(path.c_str(), &status) != 0) {
        return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FileCalls::describe(path.c_str(), status, data);
    // Clearing the entry also supplies the terminator of cFileName, since the copy below writes
    // the name's units alone.
    entry = WIN32_FIND_DATAW{};
    entry.dwFileAttributes = data.dwFileAttributes;
    entry.ftCreationTime = data.ftCreationTime;
    entry.ftLastAccessTime = data.ftLastAccessTime;
    entry.ftLastWriteTime = data.ftLastWriteTime;
    entry.nFileSizeHigh = data.nFileSizeHigh;
    entry.nFileSizeLow = data.nFileSizeLow;
    // A symbolic link is a reparse point on Windows: searches report it so, so
    // that a walk over folders can refuse to follow a link back into itself.
    struct stat linkStatus {};
    // The earlier stat followed the link, so the status may be the target's; a separate lstat is
    // needed to learn that the name itself is a link. Size and times remain those already
    // described.
    if (::lstat(path.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode)) {
        entry.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        entry.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    }
    std::copy(name.begin(), name.end(), entry.cFileName);
    return true;
}

// Folding the case of each unit makes "b.txt" sort after "A.txt" and before "C.txt".
std::u16string sortKey(const WIN32_FIND_DATAW& entry) {
    std::u16string key(entry.cFileName);
    for (char16_t& unit : key) {
        unit = WindowsPath::foldCase(unit);
    }
    return key;
}

HANDLE findFirst(LPCWSTR fileName, WIN32_FIND_DATAW* findData) {
    if (fileName == nullptr || findData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string folderName;
    std::u16string pattern;
    splitSearch(fileName, folderName, pattern);
    DWORD error = 0;
    const std::u16string folderFull = WindowsPath::fullForm(folderName, error);
    if (folderFull.empty()) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    const std::optional<std::filesystem::path> real = FileCalls::resolve(folderFull.c_str());
    if (!real) {
        return INVALID_HANDLE_VALUE;
    }
    const std::filesystem::path& folder = *real;
    struct stat status {};
    // The check applies to the resolved folder, before anything is read from it. If stat fails,
    // opendir below gets to report the reason.
    if (::stat(folder.c_str(), &status) == 0) {
        if (const DWORD refusal = FileSecurity::checkList(folder)) {
            SetLastError(refusal);
            return INVALID_HANDLE_VALUE;
        }
    }
    // By Windows convention "*.*" means every name, while matches would demand a dot and miss
    // "README".
    if (pattern == u"*.*") {
        pattern.resize(1); // "*"; resizing keeps GCC's overlap check quiet
    }
    // The owner closes the directory on each way out, including an exception while the list grows.
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (directory == nullptr) {
        SetLastError(errno == ENOTDIR || errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                                         : FileCalls::errorFor(folder, errno));
        return INVALID_HANDLE_VALUE;
    }
    const bool root = isRootForm(folderFull);
    std::vector<WIN32_FIND_DATAW> entries;
    while (const dirent* found = ::readdir(directory.get())) {
        const std::string_view bytes(found->d_name);
        // A root folder has no "." and ".." entries on Windows, so they are dropped there; other
        // folders keep them if the pattern matches.
        if ((root && (bytes == "." || bytes == "..")) || FileCreation::isStagingName(bytes)) {
            continue;
        }
        const std::u16string name = WindowsPath::fromUtf8(bytes);
        WIN32_FIND_DATAW entry;
        // The pattern is tested first, so names that do not match cost no stat. The path is built
        // from the raw bytes, not from the converted name, so the conversion cannot lead to a
        // different file. An entry that vanished since readdir is left out.
        if (!pattern.empty() && matches(pattern, name) && entryFor(folder / bytes, name, entry)) {
            entries.push_back(entry);
        }
    }
    if (entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::sort(entries.begin(), entries.end(),
              [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
                  return sortKey(a) < sortKey(b);
              });
    auto search = std::make_shared<FindObject>(std::move(entries));
    // The list is not empty here, so this succeeds. It moves the position past the first entry
    // before the handle exists, and FindNextFileW starts with the second.
    search->next(*findData);
    const HANDLE handle = HandleTable::process().addAs<HANDLE>(std::move(search));
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

} // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData) noexcept {
    return FileCalls::entry(FaultPoint::FindFirstFileW, INVALID_HANDLE_VALUE,
                            [&] { return findFirst(fileName, findData); });
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* findData) noexcept {
    return FileCalls::entry(FaultPoint::FindNextFileW, FALSE, [&] {
        // Holding the object keeps the search alive through this call even if another thread
        // closes the handle meanwhile.
        const std::shared_ptr<FindObject> search = HandleTable::process().find<FindObject>(find);
        if (search == nullptr || findData == nullptr) {
            return FileCalls::fail(search == nullptr ? ERROR_INVALID_HANDLE
                                                     : ERROR_INVALID_PARAMETER);
        }
        // The position stays at the end, so further calls fail with the same error.
        return search->next(*findData) ? TRUE : FileCalls::fail(ERROR_NO_MORE_FILES);
    });
}

BOOL FindClose(HANDLE find) noexcept {
    return FileCalls::entry(FaultPoint::FindClose, FALSE, [&] {
        // The typed remove accepts a FindFile handle alone; a handle of another kind fails and
        // stays open.
        return HandleTable::process().remove<FindObject>(find) != nullptr
                   ? TRUE
                   : FileCalls::fail(ERROR_INVALID_HANDLE);
    });
}

} // namespace win
