// XFolder::MakeFolderAccessibleToAllAuthenticatedUsers: the shared access
// list of SharedFolderAccessList.h put on a folder.
#include "system/files/XFolder.h"

#include "platform/kernel/LastError.h"
#include "system/security/SharedFolderAccessList.h"

bool XFolder::MakeFolderAccessibleToAllAuthenticatedUsers(const CXString& folder) {
    CXString path = folder;
    RemoveTrailingBackslashIfPresent(path);
    if (DoesFolderExist(path) != 1) {
        return false;
    }
    const win::DWORD error = SharedFolderAccessList::applyToFolder(path);
    win::SetLastError(error);
    return error == 0;
}
