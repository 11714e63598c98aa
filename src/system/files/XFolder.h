// XFolder: the library's folder operations, all static: create a folder with
// its missing ancestors, delete a folder with its contents, tell whether a
// folder exists, list a folder's child folders or files, join two path parts,
// remove a folder's old files at most once a day (garbage collection guarded
// by the marker file "LastGc.tag"), and give a folder the access list of the
// driver family's shared working folders (SharedFolderAccessList.h).
//
// Nothing here throws for a Windows failure except GarbageCollectFolder,
// which lets the marker write's CPExceptionCreateFileForWriting or
// CPExceptionWriteFile through (a missing folder ends in the first).
//
// No delete here follows a symbolic link: a link met inside a deleted or
// collected folder is removed as the link, and a folder that is itself a link
// loses the link only, so a link planted in a folder cannot lead a delete
// outside it.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"
#include "system/files/SimpleFile.h"
#include "text/CXString.h"

#include <cstdint>
#include <filesystem>
#include <vector>

class KELVO_API XFolder {
public:
    XFolder();
    virtual ~XFolder();
    virtual void Dump(DumpArgs arguments) const;

    // Creates the folder and each missing folder on its way; true when it
    // exists at the end (an existing folder is success).
    static bool CreateFolderAndItsAncestors(const CXString& path);
    static bool CreateFolderAndItsAncestors(const std::filesystem::path& path);

    // 1: the folder is gone (or was never there), or holds only the child
    // folders kept because deleteSubfolders is false; 0: nothing to delete
    // (an empty path, a drive root) or a file or child folder could not be
    // deleted; -1: the emptied folder itself could not be removed. Names that
    // begin with "." are not deleted (so their folder stays, answering -1).
    static int DeleteFolderAndItsContents(const CXString& folder, bool deleteSubfolders);

    // A non-empty path gets a trailing backslash when it has none / loses one.
    static void MakeSurePathEndsWithBackslash(CXString& path);
    static void RemoveTrailingBackslashIfPresent(CXString& path);

    // 1 for an existing folder; 0 for a null or empty path, a file, or a path
    // that is not there; -1 when the attribute query fails otherwise.
    static int DoesFolderExist(const win::WCHAR* path);

    // The folder's own child folders ("." and ".." left out) or files, as full
    // paths "<folder>\<name>" or as the whole find records, in the order the
    // system lists them. False, with the vector empty, when the folder cannot
    // be listed.
    static bool EnumChildFolders(CXString folder, std::vector<CXString>& out);
    static bool EnumChildFiles(CXString folder, std::vector<CXString>& out);
    static bool EnumChildFiles(CXString folder, std::vector<win::WIN32_FIND_DATAW>& out);

    // first, a backslash when first is not empty and does not end with one,
    // then second unchanged.
    static CXString XPathCombine(const CXString& first, const CXString& second);

    // When the folder's marker was written more than 24 hours ago, deletes the
    // folder's files (not its child folders) last written more than age units
    // ago; then rewrites the marker. A folder without a readable marker only
    // gets the marker. Answers true when a file was deleted; deletions that
    // fail (a file another user owns, one already gone) are skipped.
    static bool GarbageCollectFolder(const CXString& folder, std::int64_t age,
                                     SimpleFile::FileTimeUnits unit);

    // Gives the folder the shared access list (SharedFolderAccessList.h);
    // true when every entry was applied, false for a folder that is not there.
    static bool MakeFolderAccessibleToAllAuthenticatedUsers(const CXString& folder);
};
