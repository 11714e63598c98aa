// XFolder::MakeFolderAccessibleToAllAuthenticatedUsers: the shared access
// list of SharedFolderAccessList.h put on a folder.
#include "system/XFolder.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "system/SharedFolderAccessList.h"

bool XFolder::MakeFolderAccessibleToAllAuthenticatedUsers(const CXString& folder) {
    CXString path = folder;
    RemoveTrailingBackslashIfPresent(path);
    if (DoesFolderExist(path) != 1) {
        return false;
    }
    // The emulated machine keeps no access lists on files yet, so none of the
    // entries can be applied.
    win::SetLastError(win::ERROR_NOT_SUPPORTED);
    return false;
}
