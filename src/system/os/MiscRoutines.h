// MiscRoutines: file, process and version routines of the driver family's
// installers and helpers. Enabling a privilege on the process token, asking a
// process's windows to close, deleting folder trees, copying folders and files
// under an overwrite policy that compares file versions and times, launching
// a program and waiting for it, testing files, comparing version texts
// ("6.1.7601.0" is 0x000600011DB10000: four 16-bit fields, major first, as
// OperatingSystem::GetFileVersion gives file versions), and the installer's
// service flag in HKEY_LOCAL_MACHINE.
//
// Nothing here throws for a system failure: the answer is false, 0 or no
// effect. Paths and command lines are MAX_PATH texts; a formed or given text
// of more than 260 units is refused (never cut and then used). Replacing an
// existing destination never destroys it before its replacement is complete,
// and no delete follows a link to a folder: the link is removed, its target
// stays. XCopyFileDir changes the process's current directory while it runs:
// callers keep it apart from other users of relative paths.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/MessageBox.h"
#include "platform/kernel/ProcessCreation.h"
#include "text/CXString.h"

#include <cstdint>

class KELVO_API MiscRoutines {
public:
    enum WaitTypeEnum : std::int32_t {
        NoWait = 0,
        WaitUntilInputIdle = 1,         // until the program waits for input, no time limit
        WaitUntilPrimaryThreadEnds = 2, // until its primary thread ends, no time limit
    };
    enum OverwriteFilesEnum : std::int32_t {
        AlwaysOverwrite = 0,
        NeverOverwrite = 1,
        OverwriteIfNewer = 2,
        OverwriteIfNewerOrSame = 3,
    };
    enum VersionEnum : std::int32_t {
        VersionNotComparable = 0,
        FirstIsNewer = 1,
        FirstIsOlder = 2,
        VersionsAreSame = 3,
    };

    // Enables the named privilege on the process token when it holds it.
    void SetTokenPrivs(CXString privilegeName);
    // An EnumWindows callback: posts WM_CLOSE to the window when it belongs
    // to the process (low 32 bits of processId); always true.
    static bool TerminateAppEnum(win::HWND window, std::int64_t processId);

    // Deletes the folder's files (read-only ones too) and, when recursive,
    // its sub-folders, then the folder itself unless contentsOnly. True when
    // the folder is gone; with contentsOnly, whether every file went. Files
    // that stay are registered for deletion at restart when scheduleAtReboot.
    bool DeleteDir(CXString folder, bool recursive, bool scheduleAtReboot, bool contentsOnly);
    // Copies what pattern matches in the source folder (files, and folders
    // with all they hold) into the destination under the policy. False when
    // the copy could not run; failed copies of single entries are not told.
    bool XCopyFileDir(CXString sourceFolder, CXString destinationFolder, CXString pattern,
                      bool createDestination, bool clearDestinationFirst, OverwriteFilesEnum policy,
                      bool passThrough);
    // The fourth argument has no effect. A folder copy always answers false;
    // a file copy answers whether the file was copied.
    bool XCopyFile(CXString source, CXString destination, OverwriteFilesEnum policy, bool unused,
                   bool isFolder);
    // Starts the program (no shell), waits as asked; processHandle, when
    // given, receives the process handle, which the caller then closes.
    bool LaunchBinary(CXString application, CXString commandLine, WaitTypeEnum wait,
                      void** processHandle, win::STARTUPINFOW* startupInformation);

    // The file exists and can be opened for reading.
    bool DoesThisFileExist(CXString path);
    bool DoesThisFileOrFolderExist(CXString path);
    // The shell recognises the file as a program.
    bool IsFileValidExe(CXString path);
    // path unchanged when the shell has no folder for the CSIDL.
    bool GetCSIDLPath(CXString& path, int csidl);

    VersionEnum CompareFileVersionStrings(CXString first, CXString second);
    // One to four parts separated by "."; each part read as by _wtol and
    // added into its 16-bit field (a larger part carries into the next).
    bool GetULLVersionFromStringVersion(CXString text, std::uint64_t& version);

    // HKEY_LOCAL_MACHINE "SOFTWARE\Kelvo\PrinterDriver\V6.0\Options" value
    // "InstallAndRunService"; 1 when it is missing or cannot be read.
    static unsigned int ReadRegistryInstallAndRunServiceFlagForMsiInstaller();

private:
    VersionEnum CompareSourceWithDestination(const CXString& source, const CXString& destination);
    bool ReplaceFile(const CXString& source, const CXString& destination);
    void ReplaceFolder(const CXString& source, const CXString& destination);
    void MergeFolder(const CXString& source, const CXString& destination);
};
