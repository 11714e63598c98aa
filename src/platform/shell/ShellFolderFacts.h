// Where the emulated machine keeps its known folders, as Windows keeps them,
// and their defaults, which the registry seed writes into a new store or a
// new user hive (RegistrySeed.h) and a test may change:
//
//   HKLM SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders
//        "Common AppData"  C:\ProgramData
//   HKLM SOFTWARE\Microsoft\Windows NT\CurrentVersion
//        "SystemRoot"      C:\Windows        (System32 lies beneath it)
//   HKLM SOFTWARE\Microsoft\Windows\CurrentVersion
//        "ProgramFilesDir" C:\Program Files
//   HKCU Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders
//        "AppData"         <profile>\AppData\Roaming
//        "Local AppData"   <profile>\AppData\Local
//        "Personal"        <profile>\Documents
//
// The profile of a user is C:\Users\<Linux account name> (the account's
// number when it has no name); SYSTEM, LocalService and NetworkService have
// theirs beneath C:\Windows, as on Windows.
#pragma once

#include "CorvaneExport.h"

#include <string>
#include <string_view>

namespace win::shell {

inline constexpr std::u16string_view kMachineShellFoldersKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr std::u16string_view kUserShellFoldersKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr std::u16string_view kWindowsCurrentVersionKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

inline constexpr std::u16string_view kCommonAppDataValue = u"Common AppData";
inline constexpr std::u16string_view kSystemRootValue = u"SystemRoot";
inline constexpr std::u16string_view kProgramFilesValue = u"ProgramFilesDir";
inline constexpr std::u16string_view kAppDataValue = u"AppData";
inline constexpr std::u16string_view kLocalAppDataValue = u"Local AppData";
inline constexpr std::u16string_view kPersonalValue = u"Personal";

inline constexpr std::u16string_view kDefaultProgramData = u"C:\\ProgramData";
inline constexpr std::u16string_view kDefaultSystemRoot = u"C:\\Windows";
inline constexpr std::u16string_view kDefaultProgramFiles = u"C:\\Program Files";

// The profile folder of the user a SID text names; empty for a SID that is no
// account of this machine.
KELVO_API std::u16string profileFolderOf(std::u16string_view sidText);

} // namespace win::shell
