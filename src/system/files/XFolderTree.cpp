// XFolder's folder tree and path members: those of OperatingSystem, with one
// behaviour for both classes.
#include "system/files/XFolder.h"
#include "system/os/OperatingSystem.h"

bool XFolder::CreateFolderAndItsAncestors(const CXString& path) {
    return OperatingSystem::CreateDirectoryW(path);
}

bool XFolder::CreateFolderAndItsAncestors(const std::filesystem::path& path) {
    // The text goes on with its explicit length to the CXString overload, which does the creating,
    // so both forms answer alike.
    const std::u16string text = path.u16string();
    return CreateFolderAndItsAncestors(CXString(text.c_str(), static_cast<int>(text.size())));
}

// The answer is a three-way number, not a bool: 1, 0 or -1 comes through unchanged, and a test for
// nonzero would take -1 for success.
int XFolder::DeleteFolderAndItsContents(const CXString& folder, bool deleteSubfolders) {
    return OperatingSystem::DeleteDirectoryRecursively(folder, deleteSubfolders);
}

void XFolder::MakeSurePathEndsWithBackslash(CXString& path) {
    OperatingSystem::MakeSurePathEndsWithBackslash(path);
}

void XFolder::RemoveTrailingBackslashIfPresent(CXString& path) {
    OperatingSystem::RemoveTrailingBackslashIfPresent(path);
}
