// Finds the program a command line names, as CreateProcessW does without an
// application name: a name without extension gets ".exe"; a name ending in
// ".exe" also finds the Linux program of that name without it; a name with a
// path is taken as it stands (relative to the current folder), a bare name
// is looked for in the calling program's folder, the current folder, then
// each folder of PATH.
//
// The program name is the command line's first argument only: an unquoted
// name with spaces is not tried as a sequence of longer and longer prefixes,
// so "C:\Program Files\x.exe" never starts "C:\Program".
//
// Windows paths reach Linux through linuxPathOf, which hands every name with a
// drive or a separator to WindowsPath (C:\ in the machine folder, Z:\ and /...
// the Linux tree, case-insensitive names, relative paths against the current
// directory); a bare name stays as it is for the search.
#pragma once

#include <string>
#include <string_view>

namespace win {

class ProgramSearch {
public:
    // The Linux path of a Windows path; empty for a form that names nothing
    // here (another drive, an invalid name).
    static std::string linuxPathOf(std::u16string_view windowsPath);

    // The executable file a program name from a command line names; empty
    // when none is found.
    static std::string find(std::u16string_view programName);
    // The executable file an application name names (no search); empty when
    // it is not one.
    static std::string findApplication(std::u16string_view applicationName);
};

} // namespace win
