// OperatingSystem: questions about the Windows installation and the files,
// folders and modules on it. An object holds one loaded module with a count of
// its holders and one file-version block; most other members are static.
//
// Module reference rules: loading adds one holder, GetCurrentModule adds one,
// ReleaseModule removes one without freeing, the unload members remove one
// and free the module when no holder is left (clearing the stored handle).
// The version members read the stored block once and answer from it until
// GetFileVersionBlock replaces it.
#pragma once

#include "CorvaneExport.h"
#include "platform/kernel/FileTypes.h"
#include "platform/resources/ResourceTypes.h"
#include "text/CXString.h"

#include <cstdint>
#include <vector>

class KELVO_API OperatingSystem {
public:
    OperatingSystem();
    // Releases the module as UnloadModule() does.
    virtual ~OperatingSystem();
    OperatingSystem(const OperatingSystem&) = delete;
    OperatingSystem& operator=(const OperatingSystem&) = delete;

    // Modules. LoadModule first releases one holder of the stored module; when
    // throwOnFailure is true and other holders remain it throws
    // CPExceptionOperatingSystemFailure and loads nothing; a failed load throws
    // the same class (or, without throwing, stores and returns null).
    win::HMODULE LoadModule(const CXString& path, bool throwOnFailure);
    win::HMODULE LoadModule(const CXString& path);
    void UnloadModule(win::HMODULE module);
    void UnloadModule();
    win::HMODULE GetCurrentModule();
    void ReleaseModule();
    // The folder of the module's file (before its last backslash); null
    // names the executable.
    CXString GetModulePath(void* module);
    // The module's full path, or only its file name.
    CXString GetNameOfModule(void* module, bool fullPath);
    CXString GetNameOfModule(bool fullPath);

    // Version resources. The version is major, minor, build and revision as
    // four 16-bit parts, most significant first; 0 and false without one.
    bool GetFileVersion(const CXString& path, std::uint64_t& version);
    bool GetFileVersion(void* module, std::uint64_t& version);
    bool GetFileVersion(std::uint64_t& version);
    // Reads the named file's block, replacing the stored one; null without one.
    void* GetFileVersionBlock(const CXString& path);
    // The first translation entry: language in the low 16 bits, code page in
    // the high 16 bits. Throws CPExceptionOperatingSystemFailure without one.
    unsigned int GetFileLanguage(const CXString& path);
    unsigned int GetFileLanguage(void* module);
    // "major.minor.build.revision", or "??.??.??.??" without a version.
    CXString GetDisplayableFileVersion(const CXString& path);
    CXString GetDisplayableFileVersion(void* module);

    // Files. The time and size queries open the file for its attributes
    // only; a null output or a file that does not open gives false.
    static bool GetFileCreationTime(const CXString& path, win::FILETIME* time);
    static bool GetFileModifiedTime(const CXString& path, win::FILETIME* time);
    static bool GetFileSize(const CXString& path, win::LARGE_INTEGER* size);
    static bool DeleteFileW(const CXString& path);
    // Sets or clears read-only and hidden together; a file whose attributes
    // cannot be read is left alone.
    void SetFileReadonlyHidden(const CXString& path, bool set);
    // False also for a file whose attributes cannot be read.
    bool FileIsReadOnly(const CXString& path);

    // Folders. CreateDirectoryW creates every missing folder of the chain.
    static bool CreateDirectoryW(const CXString& path);
    // Deletes the files matching pattern in the folder's tree and the folders
    // left empty; runs in the process's current directory, restored at the
    // end. A folder name of 260 characters or more is refused (false).
    static bool DeleteDirectory(const CXString& folder, const CXString& pattern);
    // 1 deleted (or missing, or a subfolder kept with deleteSubfolders false),
    // 0 refused or failed (drive roots, a file that would not go), -1 when the
    // emptied folder itself would not go. Names beginning with "." stay.
    static int DeleteDirectoryRecursively(CXString folder, bool deleteSubfolders);
    // The shell's file operation, silent and without confirmations.
    static bool DeleteDirectoryUsingShell(const CXString& folder);
    static bool CopyDirectoryUsingShell(const CXString& source, const CXString& destination);
    static bool CopyFileOrDirectoryUsingShell(const CXString& source, const CXString& destination);

    // Paths, each read into a zeroed buffer of 260 characters (empty after a
    // failure). The temporary path keeps its trailing backslash.
    static CXString GetTempPathW();
    static CXString GetWindowsDirectoryW();
    static CXString GetSystemDirectoryW();
    static CXString GetCurrentDirectoryW();
    static CXString GetTempFileNameW(const win::WCHAR* folder, const win::WCHAR* prefix,
                                     unsigned int unique);
    // In the temporary path.
    static CXString GetTempFileNameW(const win::WCHAR* prefix, unsigned int unique);
    // The same two members exist on XFolder.
    static void MakeSurePathEndsWithBackslash(CXString& path);
    static void RemoveTrailingBackslashIfPresent(CXString& path);

private:
    bool readVersionBlock(const CXString& path);
    bool readFixedFileVersion(std::uint64_t& version) const;

    std::uint16_t m_internetExplorerVersion[4] = {};
    bool m_internetExplorerVersionQueried = false;
    bool m_internetExplorerVersionValid = false;
    std::uint32_t m_metricCountry = 0;
    std::uint32_t m_highContrast = 0;
    std::uint32_t m_uiTheme = 0;
    win::HMODULE m_module = nullptr;
    std::uint32_t m_moduleReferences = 0;
    std::uint16_t m_language = 0;
    std::uint16_t m_codePage = 0;
    std::vector<unsigned char> m_versionBlock;
};
