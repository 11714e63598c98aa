// OperatingSystem: questions about the Windows installation the library runs
// on and about the files, folders and modules on it.
//
// Facts: its version, asked two ways (the version-verification service, which
// answers as the host process's compatibility declaration allows, and the
// kernel's own version record), whether it is a server, the native processor,
// a coarse version enumeration with display texts, the user's paper and
// measurement conventions, high contrast, the theme and the computer name. No
// fact member throws: a failed system call gives false (or the documented
// default). Process-wide answers are cached in static members on first use
// (0 not yet known, 1 no, 2 yes), per-object answers in the object; neither is
// ever reset, so a process keeps its first answer.
//
// Modules and versions: an object holds one loaded module with a count of its
// holders and one file-version block. Loading adds one holder,
// GetCurrentModule adds one, ReleaseModule removes one without freeing, the
// unload members remove one and free the module when no holder is left
// (clearing the stored handle). The version members read the stored block
// once and answer from it until GetFileVersionBlock replaces it.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/WindowTypes.h"
#include "platform/kernel/FileTypes.h"
#include "platform/resources/ResourceTypes.h"
#include "text/CXString.h"

#include <atomic>
#include <cstdint>
#include <vector>

class KELVO_API OperatingSystem {
public:
    enum OperatingSystemType : std::int32_t {
        OSUnknown = 0, // as an argument: the current system
        OSWin2000 = 3,
        OSWinXP32 = 4,
        OSWinXP64 = 5,
        OSWinServer2003_32 = 6,
        OSWinServer2003_64 = 7,
        OSVista32 = 8,
        OSVista64 = 9,
        OSWin7_32 = 10,
        OSWin7_64 = 11,
        OSWinServer2008_32 = 12,
        OSWinServer2008_64 = 13,
        OSWin8_32 = 14,
        OSWin8_64 = 15,
        OSWinServer2012_32 = 16,
        OSWinServer2012_64 = 17,
        OSWin8Pt1_32 = 18,
        OSWin8Pt1_64 = 19,
        OSNewer = 22,
        OSOther = 23, // also: detection under way
    };
    enum TriValueType : std::uint32_t { TriUnknown = 0, TriNo = 1, TriYes = 2 };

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

    // Folders. CreateDirectoryW creates every missing folder of the chain; a
    // file in the way makes it fail. No delete here walks into a symbolic
    // link: a link met in the tree, or a folder that is itself a link, is
    // removed as the link and what it leads to stays.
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

    // Facts of the installation.
    // Version verification: at least the version named, as the host process
    // is allowed to see it.
    static bool IsOsVersionXPOrLater();
    static bool IsOsVersionVistaOrLater();
    static bool IsOsVersionWin7OrLater();
    static bool IsOsVersionWin8OrLater();
    static bool IsOsVersionWin8Pt1OrLater();
    static bool IsOsVersionGreaterThanOrEqual(win::DWORD major, win::DWORD minor);

    // The kernel's version record, false when it cannot be read. Windows 10
    // and the 2016 server: major 10 or more; Windows 11: 10.0 workstation,
    // build 22000 or later; the print-support API v2: the same from 22621.
    static bool IsOsVersionWin10();
    static bool IsOsVersionWinServer2016();
    static bool IsOsVersionWin11();
    static bool IsPsaApiV2Supported();
    // The system's major above major, or equal with its minor at least minor.
    static bool IsOsVersionGreaterThanOrEqualWin81(win::DWORD major, win::DWORD minor);

    // The Small Business or the Enterprise suite. IsServerOsVersion answers
    // false on any failure; IsServerOS false when the system is too old for
    // the question (ERROR_OLD_WIN_VERSION), answerOnError on other failures.
    static bool IsServerOsVersion();
    static bool IsServerOS(bool answerOnError);

    // Never, in this x86-64 library.
    static bool IsArm64Device();
    static bool Isx86ProcessOnArm64Device();

    // The native machine as an image-file machine constant (0x8664, 0x14C or
    // what the system reports); 0 when the process-machine query fails.
    static unsigned short GetNativeOsArchitecture();
    static bool Is_x64Windows();
    // The detected version enumeration, cached for the process.
    static OperatingSystemType GetCurrentOS();
    // Whether the user's country uses Letter-based paper, cached for the process.
    static bool UseEnglishPaperSizes();
    // The NetBIOS name; empty on failure.
    static CXString GetFullComputerName();
    // Brings the window to the foreground even when another thread's window
    // holds it (through that thread's input), at the top of the topmost band
    // when topmost is nonzero; the result of the foreground request.
    static int SetForegroundWindowAcrossProcesses(win::HWND window, int topmost);

    // The type's text ("Win8_64", "Other" for values without one); 0 names the
    // current system.
    CXString GetOSEnumAsString(OperatingSystemType type);
    // Whether the type's text (0: the current system's) occurs in the list,
    // as a case-sensitive substring (separators mean nothing); the answer is
    // that, or its opposite when listedMeansSupported is false.
    bool IsOSSupported(CXString list, bool listedMeansSupported, OperatingSystemType type);

    // Whether the calling thread may not write to the current user's hive (a
    // plain access refusal when creating its "Software" key; the impersonated
    // user's hive on an impersonating thread).
    static bool IsThreadWithLowPermissions();

    // Per object, on first use.
    bool IsMetricCountry();
    bool IsHighContrastAccessibilityEnabled();
    bool IsUiThemeEnabled();

    // Taken at construction.
    unsigned short GetLanguagePage() const noexcept { return m_language; }
    unsigned short GetCodePage() const noexcept { return m_codePage; }

private:
    // Tests read the private version fields through this class.
    friend class OperatingSystemInspector;

    // Fills the Internet Explorer version fields from HKEY_LOCAL_MACHINE
    // "Software\Microsoft\Internet Explorer\" value "Version" (four
    // dot-separated parts; valid only when all four are there).
    void GetInternetExplorerVersion();
    bool readVersionBlock(const CXString& path);
    bool readFixedFileVersion(std::uint64_t& version) const;

    static OperatingSystemType detectCurrentOS();

    static std::atomic<OperatingSystemType> m_eOS;
    static std::atomic<TriValueType> m_b64bitOS;
    static std::atomic<TriValueType> m_eEnglishPaperSizes;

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

// The flat form of OperatingSystem::IsArm64Device.
extern "C" KELVO_API bool IsArm64Device();
