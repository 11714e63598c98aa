// MiscRoutines: deleting folder trees and copying folders and files under the
// overwrite policies.
#include "platform/WinError.h"
#include "platform/kernel/FileTimeComparison.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/kernel/ThreadCreation.h"
#include "platform/shell/ShellFileOperation.h"
#include "system/os/MiscRoutines.h"
#include "system/os/OperatingSystem.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace {

constexpr int kMaxPath = 260;
// No progress window, question or error box appears, so an operation can run unattended and its
// failure shows in the return code alone.
constexpr win::FILEOP_FLAGS kQuietShellFlags =
    win::FOF_SILENT | win::FOF_NOCONFIRMATION | win::FOF_NOCONFIRMMKDIR | win::FOF_NOERRORUI;
// Five polls of 100 ms make DeleteDir wait half a second at most for a removed folder to
// disappear.
constexpr int kRemovalPolls = 5;
constexpr win::DWORD kRemovalPollMilliseconds = 100;

bool isBlank(const CXString& text) {
    for (int i = 0; i < text.GetLength() && text[i] != 0; ++i) {
        if (text[i] != u' ') {
            return false;
        }
    }
    return true;
}

// Every trailing "\" when the path ends in one, else every trailing "/".
void trimTrailingSeparators(CXString& path) {
    const int length = path.GetLength();
    // Only the kind of separator found last is stripped, so "a/\" becomes "a/".
    if (length > 0 && (path[length - 1] == u'\\' || path[length - 1] == u'/')) {
        path.TrimRight(path[length - 1]);
    }
}

// "folder\name"; false when it would be longer than MAX_PATH (never cut).
bool join(const CXString& folder, const win::WCHAR* name, CXString& path) {
    // path is filled even when the answer is false, so callers must test the answer before using
    // it. A folder of 250 units and a name of 10 make 261 with the separator and are refused.
    path.Format(u"%s\\%s", static_cast<const win::WCHAR*>(folder), name);
    return path.GetLength() <= kMaxPath;
}

bool exists(const CXString& path) {
    // For a symbolic link this asks about the link itself, so a link whose target is missing still
    // exists.
    return win::GetFileAttributesW(path) != win::INVALID_FILE_ATTRIBUTES;
}

bool isLink(win::DWORD attributes) {
    // The bit marks every reparse point, so junctions and mounted folders count as links along
    // with symbolic links.
    return (attributes & win::FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool isFolder(win::DWORD attributes) {
    return (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isDotEntry(const win::WCHAR* name) {
    // Only the two exact names match; ".git" or "..old" is an ordinary entry. Without this test a
    // recursive delete would enter the folder itself through "." and its parent through "..".
    return (name[0] == u'.' && name[1] == 0) ||
           (name[0] == u'.' && name[1] == u'.' && name[2] == 0);
}

// A shell operation on one name of each list (double-zero-terminated).
int shellOperation(win::UINT function, const CXString& from, const CXString* to) {
    // The shell reads pFrom and pTo as lists of names, each ended by a null, with one more null
    // ending the list. Without the second null it would read on past the text. Both strings must
    // live until SHFileOperationW returns.
    std::u16string fromList(static_cast<const win::WCHAR*>(from),
                            static_cast<std::size_t>(from.GetLength()));
    fromList.append(2, u'\0');
    std::u16string toList;
    if (to != nullptr) {
        toList.assign(static_cast<const win::WCHAR*>(*to),
                      static_cast<std::size_t>(to->GetLength()));
        toList.append(2, u'\0');
    }
    win::SHFILEOPSTRUCTW operation{};
    operation.wFunc = function;
    operation.pFrom = fromList.c_str();
    operation.pTo = to != nullptr ? toList.c_str() : nullptr;
    operation.fFlags = kQuietShellFlags;
    return win::SHFileOperationW(&operation);
}

// A name beside path for a replacement being built or an old tree set aside,
// unique in the process; false when it would be longer than MAX_PATH.
bool sideName(const CXString& path, const win::WCHAR* role, CXString& side) {
    // The counter is atomic, so calls on different threads get different numbers; the process id
    // keeps two running processes apart.
    static std::atomic<unsigned> counter{0};
    // The name extends the path itself, so it lies in the same parent folder and a later move
    // between the two is a rename within that folder.
    side.Format(u"%s.%s-%u-%u", static_cast<const win::WCHAR*>(path), role,
                static_cast<unsigned>(win::GetCurrentProcessId()), counter.fetch_add(1));
    // A path that fits by itself can fail here: 250 units plus ".klt-new-1234-0" (15 units) make
    // 265.
    return side.GetLength() <= kMaxPath;
}

// Whether the folder holds anything besides "." and "..".
bool hasEntries(const CXString& folder) {
    CXString pattern;
    win::WIN32_FIND_DATAW entry{};
    const win::HANDLE search = join(folder, u"*.*", pattern) ? win::FindFirstFileW(pattern, &entry)
                                                             : win::INVALID_HANDLE_VALUE;
    bool found = false;
    for (bool more = search != win::INVALID_HANDLE_VALUE; more && !found;
         more = win::FindNextFileW(search, &entry) != win::FALSE) {
        found = !isDotEntry(entry.cFileName);
    }
    if (search != win::INVALID_HANDLE_VALUE) {
        win::FindClose(search);
    }
    return found;
}

// A file entry: its attributes are reset and it is deleted. A link to a file
// is deleted as the link, and what it leads to is not touched.
bool deleteFileEntry(const CXString& path, win::DWORD attributes) {
    if (isLink(attributes)) {
        return win::DeleteFileW(path) != win::FALSE;
    }
    // DeleteFileW refuses a read-only file, so the attributes go first; when they cannot be reset,
    // no delete is tried.
    return win::SetFileAttributesW(path, win::FILE_ATTRIBUTE_NORMAL) && win::DeleteFileW(path);
}

} // namespace

// --- Deleting ------------------------------------------------------------------

bool MiscRoutines::DeleteDir(CXString folder, bool recursive, bool scheduleAtReboot,
                             bool contentsOnly) {
    // Trimmed first so that join puts exactly one separator between the folder and each name.
    trimTrailingSeparators(folder);
    const win::DWORD folderAttributes = win::GetFileAttributesW(folder);
    if (folderAttributes == win::INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    if (isLink(folderAttributes)) {
        // A link is never descended: emptying it would empty its target.
        if (contentsOnly) {
            return false;
        }
        win::RemoveDirectoryW(folder);
        return !exists(folder);
    }
    bool allDeleted = true;
    CXString pattern;
    win::WIN32_FIND_DATAW entry{};
    const win::HANDLE search = join(folder, u"*.*", pattern) ? win::FindFirstFileW(pattern, &entry)
                                                             : win::INVALID_HANDLE_VALUE;
    for (bool more = search != win::INVALID_HANDLE_VALUE; more;
         more = win::FindNextFileW(search, &entry) != win::FALSE) {
        if (isDotEntry(entry.cFileName)) {
            continue;
        }
        CXString path;
        if (!join(folder, entry.cFileName, path)) {
            allDeleted = false; // a name too long to form is not touched
            continue;
        }
        // Without recursive, a sub-folder is passed over and allDeleted stays as it was. The
        // folder is then not empty, so the RemoveDirectoryW at the end fails and the final exists
        // test reports it.
        if (isFolder(entry.dwFileAttributes)) {
            if (recursive && isLink(entry.dwFileAttributes)) {
                win::RemoveDirectoryW(path); // the link goes, its target stays
            } else if (recursive) {
                // The sub-folder removes itself too, since contentsOnly is false. Its answer is
                // dropped: one that survives keeps this folder from being removed, which the final
                // exists test sees.
                DeleteDir(path, recursive, scheduleAtReboot, false);
            }
            continue;
        }
        if (!deleteFileEntry(path, entry.dwFileAttributes)) {
            allDeleted = false;
            // The exists test keeps a file that has meanwhile gone out of the restart list. A null
            // new name with this flag means delete at restart. Files alone are registered, so
            // their folder is still there afterwards.
            if (scheduleAtReboot && exists(path)) {
                win::MoveFileExW(path, nullptr, win::MOVEFILE_DELAY_UNTIL_REBOOT);
            }
        }
    }
    // An open search holds a handle on the folder, which would keep it from disappearing, so it is
    // closed before RemoveDirectoryW.
    if (search != win::INVALID_HANDLE_VALUE) {
        win::FindClose(search);
    }
    if (contentsOnly) {
        return allDeleted;
    }
    win::RemoveDirectoryW(folder);
    // Windows finishes removing a folder when the last handle to it is closed, so one held briefly
    // elsewhere can outlive the call. When a file stayed behind, the folder cannot go and the wait
    // is skipped.
    for (int poll = 0; allDeleted && poll < kRemovalPolls && exists(folder); ++poll) {
        win::Sleep(kRemovalPollMilliseconds);
    }
    return !exists(folder);
}

// --- Copying folders -----------------------------------------------------------

bool MiscRoutines::XCopyFileDir(CXString sourceFolder, CXString destinationFolder, CXString pattern,
                                bool createDestination, bool clearDestinationFirst,
                                OverwriteFilesEnum policy, bool passThrough) {
    trimTrailingSeparators(sourceFolder);
    trimTrailingSeparators(destinationFolder);
    win::WCHAR saved[kMaxPath + 1] = {};
    const win::DWORD savedLength = win::GetCurrentDirectoryW(kMaxPath, saved);
    // GetCurrentDirectoryW returns the size it needs when the buffer is too small. Without a
    // complete saved path the directory could not be restored, so the method stops before changing
    // it.
    if (savedLength == 0 || savedLength >= kMaxPath) {
        return false;
    }
    if (sourceFolder.Compare(u".") == 0 || sourceFolder.Compare(u"..") == 0) {
        return false;
    }
    // From here relative names resolve against the source folder. That lets the bare pattern find
    // its entries, and it also places a relative destinationFolder inside the source, so absolute
    // folders are expected. Each return after this change restores the saved directory first.
    if (!win::SetCurrentDirectoryW(sourceFolder)) {
        return false;
    }
    if (clearDestinationFirst) {
        // With these arguments DeleteDir removes the files directly in the destination and leaves
        // sub-folders and the folder itself. The answer is dropped, so a file that will not go
        // does not stop the copy.
        DeleteDir(destinationFolder, false, false, true);
    }
    if (createDestination && !win::PathFileExistsW(destinationFolder)) {
        OperatingSystem::CreateDirectoryW(destinationFolder);
    }
    // Covers both a creation that failed and a missing folder that createDestination did not allow
    // to be made.
    if (!win::PathFileExistsW(destinationFolder)) {
        win::SetCurrentDirectoryW(saved);
        return false;
    }
    win::WIN32_FIND_DATAW entry{};
    const win::HANDLE search = pattern.GetLength() <= kMaxPath
                                   ? win::FindFirstFileW(pattern, &entry)
                                   : win::INVALID_HANDLE_VALUE;
    for (bool more = search != win::INVALID_HANDLE_VALUE; more;
         more = win::FindNextFileW(search, &entry) != win::FALSE) {
        if (isDotEntry(entry.cFileName)) {
            continue;
        }
        CXString from;
        CXString to;
        if (!join(sourceFolder, entry.cFileName, from) ||
            !join(destinationFolder, entry.cFileName, to)) {
            continue;
        }
        const bool folder = isFolder(entry.dwFileAttributes);
        // A folder made here already exists when XCopyFile compares it. Under the two newer
        // policies its write time is that of its creation, so an earlier source is merged into it
        // rather than replacing it.
        if (folder && createDestination && !win::PathFileExistsW(to)) {
            OperatingSystem::CreateDirectoryW(to);
        }
        XCopyFile(from, to, policy, passThrough, folder);
    }
    if (search != win::INVALID_HANDLE_VALUE) {
        win::FindClose(search);
    }
    win::SetCurrentDirectoryW(saved);
    return true;
}

// --- Copying one file or folder ------------------------------------------------

bool MiscRoutines::XCopyFile(CXString source, CXString destination, OverwriteFilesEnum policy, bool,
                             bool isFolder) {
    if (isBlank(source) || isBlank(destination) || destination.GetLength() > kMaxPath ||
        !win::PathFileExistsW(source)) {
        return false;
    }
    // Leaving the switch by break means the destination may be replaced; every other outcome
    // returns from inside it.
    switch (policy) {
    case AlwaysOverwrite:
        break;
    case NeverOverwrite:
        // win::TRUE makes CopyFileW fail when the destination exists, so the test and the copy are
        // one step. False therefore means either that the file was there or that the copy failed.
        return !isFolder && win::CopyFileW(source, destination, win::TRUE) != win::FALSE;
    case OverwriteIfNewer:
    case OverwriteIfNewerOrSame: {
        const VersionEnum order = CompareSourceWithDestination(source, destination);
        // Equal versions give VersionsAreSame, which replaces under OverwriteIfNewerOrSame and
        // keeps the destination under OverwriteIfNewer. VersionNotComparable allows neither.
        const bool allowed =
            order == FirstIsNewer || (policy == OverwriteIfNewerOrSame && order == VersionsAreSame);
        if (allowed) {
            break;
        }
        // A folder that loses the comparison is merged rather than skipped, so entries the
        // destination lacks still arrive.
        if (isFolder) {
            MergeFolder(source, destination);
        }
        return false;
    }
    default:
        return false;
    }
    if (isFolder) {
        ReplaceFolder(source, destination);
        return false;
    }
    return ReplaceFile(source, destination);
}

// The copy is made under a name of its own beside the destination and then
// renamed over it, so a copy that fails (a locked source, a full disk) leaves
// the old destination as it was.
bool MiscRoutines::ReplaceFile(const CXString& source, const CXString& destination) {
    CXString fresh;
    if (!sideName(destination, u"klt-new", fresh)) {
        return false;
    }
    // Read before anything changes: the value tells whether there was a destination and is what a
    // failed rename puts back.
    const win::DWORD oldAttributes = win::GetFileAttributesW(destination);
    if (!win::CopyFileW(source, fresh, win::TRUE)) {
        win::DeleteFileW(fresh);
        return false;
    }
    if (oldAttributes != win::INVALID_FILE_ATTRIBUTES) {
        // MoveFileExW cannot replace a read-only file, so the old attributes are cleared first.
        // That happens after the copy succeeded, so a failed copy leaves even the attributes
        // alone.
        win::SetFileAttributesW(destination, win::FILE_ATTRIBUTE_NORMAL); // read-only too
    }
    // MOVEFILE_COPY_ALLOWED is left out, so this is a rename or a failure, never a second copy.
    // The new file keeps the attributes CopyFileW brought from the source.
    if (!win::MoveFileExW(fresh, destination, win::MOVEFILE_REPLACE_EXISTING)) {
        win::DeleteFileW(fresh);
        if (oldAttributes != win::INVALID_FILE_ATTRIBUTES) {
            win::SetFileAttributesW(destination, oldAttributes);
        }
        return false;
    }
    return true;
}

// The source's contents are copied into a new folder beside the destination;
// only when that copy is complete is the old tree set aside, the new one put
// in its place and the old one deleted.
void MiscRoutines::ReplaceFolder(const CXString& source, const CXString& destination) {
    CXString fresh;
    CXString old;
    CXString everything;
    // Creating the folder is the last operand, so a name that is too long is found before anything
    // is put on the disk.
    if (!sideName(destination, u"klt-new", fresh) || !sideName(destination, u"klt-old", old) ||
        !join(source, u"*.*", everything) || !OperatingSystem::CreateDirectoryW(fresh)) {
        return;
    }
    // An empty source has nothing to copy: its replacement is the empty folder.
    if (hasEntries(source) && shellOperation(win::FO_COPY, everything, &fresh) != 0) {
        shellOperation(win::FO_DELETE, fresh, nullptr);
        return;
    }
    const bool hadOld = exists(destination);
    // Without MOVEFILE_REPLACE_EXISTING the move fails if the set-aside name is already taken. The
    // destination is then still in place, and only the new copy has to be cleared away.
    if (hadOld && !win::MoveFileExW(destination, old, 0)) {
        shellOperation(win::FO_DELETE, fresh, nullptr);
        return;
    }
    // The destination's name is free at this point. If the new folder cannot take it, the old tree
    // is moved back before the copy is deleted.
    if (!win::MoveFileExW(fresh, destination, 0)) {
        if (hadOld) {
            win::MoveFileExW(old, destination, 0);
        }
        shellOperation(win::FO_DELETE, fresh, nullptr);
        return;
    }
    if (hadOld) {
        // The flags lack FOF_ALLOWUNDO, so the old tree is not sent to the recycle bin. If part of
        // it will not go, the replacement stands and the rest stays under its set-aside name.
        shellOperation(win::FO_DELETE, old, nullptr);
    }
}

// The source's contents go into the destination (made when missing); what
// only the destination has stays.
void MiscRoutines::MergeFolder(const CXString& source, const CXString& destination) {
    if (!win::PathFileExistsW(destination)) {
        OperatingSystem::CreateDirectoryW(destination);
    }
    CXString everything;
    // An empty source has given the destination its folder already and needs no copy. The "*.*"
    // makes the shell copy the contents; naming the source alone would put a sub-folder of that
    // name inside the destination.
    if (hasEntries(source) && join(source, u"*.*", everything)) {
        shellOperation(win::FO_COPY, everything, &destination);
    }
}

MiscRoutines::VersionEnum MiscRoutines::CompareSourceWithDestination(const CXString& source,
                                                                     const CXString& destination) {
    // A missing destination counts as older, so both newer policies copy to it.
    if (!win::PathFileExistsW(destination)) {
        return FirstIsNewer;
    }
    std::uint64_t sourceVersion = 0;
    std::uint64_t destinationVersion = 0;
    OperatingSystem sourceFile;
    OperatingSystem destinationFile;
    const bool sourceVersioned = sourceFile.GetFileVersion(source, sourceVersion);
    const bool destinationVersioned =
        destinationFile.GetFileVersion(destination, destinationVersion);
    // Version resources decide before file times do: 6.1.7601.0 (0x000600011DB10000) is newer than
    // 6.1.7600.0 (0x000600011DB00000), whenever the two files were written.
    if (sourceVersioned && destinationVersioned) {
        return sourceVersion > destinationVersion
                   ? FirstIsNewer
                   : (sourceVersion < destinationVersion ? FirstIsOlder : VersionsAreSame);
    }
    // The side with a version wins over the side without one, even when the other file was written
    // later.
    if (sourceVersioned || destinationVersioned) {
        return sourceVersioned ? FirstIsNewer : FirstIsOlder;
    }
    win::WIN32_FILE_ATTRIBUTE_DATA sourceData{};
    win::WIN32_FILE_ATTRIBUTE_DATA destinationData{};
    const bool sourceRead =
        win::GetFileAttributesExW(source, win::GetFileExInfoStandard, &sourceData) != win::FALSE;
    const bool destinationRead = win::GetFileAttributesExW(destination, win::GetFileExInfoStandard,
                                                           &destinationData) != win::FALSE;
    // Write times count when neither side has a version. If neither side's attributes can be read,
    // the result is VersionNotComparable and XCopyFile replaces nothing.
    if (!sourceRead) {
        return destinationRead ? FirstIsOlder : VersionNotComparable;
    }
    if (!destinationRead) {
        return FirstIsNewer;
    }
    // CopyFileW keeps the last write time, so an unchanged file copied earlier compares as the
    // same where both file systems store times equally finely.
    const win::LONG order =
        win::CompareFileTime(&sourceData.ftLastWriteTime, &destinationData.ftLastWriteTime);
    return order > 0 ? FirstIsNewer : (order < 0 ? FirstIsOlder : VersionsAreSame);
}
