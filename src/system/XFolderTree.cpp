// XFolder's folder tree members: creating a folder chain and deleting a
// folder with its contents.
#include "system/XFolder.h"

#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"

namespace {

constexpr win::DWORD kLinkToFolder =
    win::FILE_ATTRIBUTE_REPARSE_POINT | win::FILE_ATTRIBUTE_DIRECTORY;

// Creating a folder that is there counts as success; a file of that name does
// not, although the system answers ERROR_ALREADY_EXISTS for both.
bool createOne(const CXString& path) {
    if (win::CreateDirectoryW(path, nullptr)) {
        return true;
    }
    return win::GetLastError() == win::ERROR_ALREADY_EXISTS && XFolder::DoesFolderExist(path) == 1;
}

// Where the chain of folders to create starts: after "X:\", or after the
// server name of "\\server\share"; -1 when the path has neither.
int chainStart(const CXString& path) {
    const int drive = path.Find(u":\\");
    if (drive >= 0) {
        return drive + 2;
    }
    const int server = path.Find(u"\\\\");
    if (server < 0) {
        return -1;
    }
    const int afterServer = path.Find(u'\\', server + 2);
    return afterServer < 0 ? -1 : afterServer + 1;
}

bool isLinkToFolder(win::DWORD attributes) {
    return (attributes & kLinkToFolder) == kLinkToFolder;
}

// A link found in the tree goes as the link; what it leads to stays.
bool removeLink(const CXString& path, win::DWORD attributes) {
    return isLinkToFolder(attributes) ? win::RemoveDirectoryW(path) != win::FALSE
                                      : win::DeleteFileW(path) != win::FALSE;
}

bool deleteFile(const CXString& path) {
    win::SetFileAttributesW(path, win::FILE_ATTRIBUTE_NORMAL);
    return win::DeleteFileW(path) != win::FALSE;
}

} // namespace

bool XFolder::CreateFolderAndItsAncestors(const CXString& path) {
    if (createOne(path)) {
        return true;
    }
    CXString chain = path;
    RemoveTrailingBackslashIfPresent(chain);
    const int start = chainStart(chain);
    for (int at = start < 0 ? -1 : chain.Find(u'\\', start); at >= 0;
         at = chain.Find(u'\\', at + 1)) {
        if (!createOne(chain.Left(at))) {
            return false;
        }
    }
    return createOne(chain);
}

bool XFolder::CreateFolderAndItsAncestors(const std::filesystem::path& path) {
    const std::u16string text = path.u16string();
    return CreateFolderAndItsAncestors(CXString(text.c_str(), static_cast<int>(text.size())));
}

int XFolder::DeleteFolderAndItsContents(const CXString& folderIn, bool deleteSubfolders) {
    if (folderIn.IsEmpty()) {
        return 0;
    }
    CXString folder = folderIn;
    RemoveTrailingBackslashIfPresent(folder);
    if (folder.GetLength() < 4) {
        return 0; // a drive root
    }
    const win::DWORD own = win::GetFileAttributesW(folder);
    if (own != win::INVALID_FILE_ATTRIBUTES && isLinkToFolder(own)) {
        return win::RemoveDirectoryW(folder) ? 1 : -1;
    }
    CXString pattern;
    pattern.Format(u"%s\\*.*", static_cast<const win::WCHAR*>(folder));
    win::WIN32_FIND_DATAW found{};
    const win::HANDLE search = win::FindFirstFileW(pattern, &found);
    if (search == win::INVALID_HANDLE_VALUE) {
        return 1;
    }
    bool keptSubfolder = false;
    do {
        if (found.cFileName[0] == u'.') {
            continue;
        }
        CXString path;
        path.Format(u"%s\\%s", static_cast<const win::WCHAR*>(folder), found.cFileName);
        const win::DWORD attributes = found.dwFileAttributes;
        const bool isFolder = (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool done = true;
        if (isFolder && !deleteSubfolders) {
            keptSubfolder = true;
        } else if ((attributes & win::FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            done = removeLink(path, attributes);
        } else if (isFolder) {
            done = DeleteFolderAndItsContents(path, true) == 1;
        } else {
            done = deleteFile(path);
        }
        if (!done) {
            win::FindClose(search);
            return 0;
        }
    } while (win::FindNextFileW(search, &found));
    const win::DWORD ended = win::GetLastError();
    win::FindClose(search);
    if (ended != win::ERROR_NO_MORE_FILES) {
        return 0;
    }
    if (keptSubfolder) {
        return 1;
    }
    win::SetFileAttributesW(folder, win::FILE_ATTRIBUTE_NORMAL);
    return win::RemoveDirectoryW(folder) ? 1 : -1;
}
