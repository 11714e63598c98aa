// The one translation between the Windows paths the library keeps and the
// Linux paths beneath the stand-in. Every stand-in call that takes or answers a
// path goes through it:
//
//   Windows form                 Linux path
//   C:\a\b                       <machine folder>/drive_c/a/b
//   Z:\a\b, and /a/b as given    /a/b
//   \\server\share\a             <machine folder>/unc/server/share/a (no network)
//
// The full form is built by Windows' rules: '/' and '\' are both separators
// (except that a path beginning with '/' is a Linux path), repeated separators
// count once, "." is dropped, ".." removes the component before it but never
// climbs above the drive root or the share, trailing dots and blanks of a
// component are dropped, "X:name" and "\name" are taken against the current
// directory. The characters < > " | ':' (outside the drive) and the controls
// below 32 are refused with ERROR_INVALID_NAME; the wildcards ? and * are kept
// in the full form (as Windows forms the full path of a search pattern) and
// refused with ERROR_INVALID_NAME only on the way to Linux. Drives other than
// C: and Z: do not exist (ERROR_PATH_NOT_FOUND).
//
// On the way to Linux, a component that does not exist in its exact case is
// looked up case-insensitively in its folder (ASCII, Latin-1, Greek and
// Cyrillic letters fold); when several names match, the first in byte order
// wins. Components after one that does not exist are kept as given.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace win {

class KELVO_API WindowsPath {
public:
    // The full Windows form of name. On failure answers an empty text and sets
    // error (ERROR_INVALID_NAME, ERROR_PATH_NOT_FOUND, ERROR_BAD_NETPATH).
    static std::u16string fullForm(std::u16string_view name, DWORD& error);

    // The Linux path of name, case resolved; empty on failure, with error set
    // as by fullForm. C:\ is created in the machine folder when missing.
    static std::filesystem::path toLinux(std::u16string_view name, DWORD& error);
    static std::filesystem::path toLinux(std::u16string_view name);

    // The Windows form of a Linux path (made absolute against the process's
    // Linux working folder): C:\ for the machine's system drive, \\server\share
    // for its shares, Z:\ for everything else. Bytes that are not UTF-8 become
    // U+FFFD, as a Windows path cannot hold them.
    static std::u16string fromLinux(const std::filesystem::path& path);

    // The process's current directory in full Windows form (initially the
    // Windows form of the Linux working folder), and its change; setting takes
    // the full form of a path the caller has checked to be a folder.
    static std::u16string currentDirectory();
    static void setCurrentDirectory(std::u16string fullForm);

    // The upper-case fold of one unit by the rule above, and whether two names
    // are equal by it.
    static char16_t foldCase(char16_t unit) noexcept;
    static bool equalIgnoringCase(std::u16string_view left, std::u16string_view right) noexcept;

    // UTF-16 and the UTF-8 bytes of Linux names (invalid input becomes U+FFFD).
    static std::string toUtf8(std::u16string_view text);
    static std::u16string fromUtf8(std::string_view bytes);
};

} // namespace win
