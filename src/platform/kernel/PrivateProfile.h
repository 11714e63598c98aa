// Reading initialization ("profile") files, as kernel32 offers it:
// GetPrivateProfileStringW. A profile file is lines of "[section]" headers and
// "key=value" entries; ";" opens a comment line. Sections and keys are found
// without regard to case (the first of several of one name counts), keys and
// values lose the blanks around them, and a value quoted with matching " or '
// loses the quotes. The file is UTF-16 when it opens with a byte-order mark
// (either order), UTF-8 after a UTF-8 mark, and otherwise text of the ANSI
// code page. It is opened for reading through CreateFileW, so the file's
// security descriptor is checked for the calling thread.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// With section and key: the key's value, else defaultText (null: empty)
// without its trailing blanks. With a null key: the section's key names; with
// a null section: the section names; each ended by a zero, the list by one
// more. fileName without a folder is looked for in C:\Windows (null:
// "win.ini").
//
// Answers the characters written before the final zero. A value that does
// not fit size characters is cut to size - 1 and a zero (answering size - 1),
// a list to size - 2 and two zeros (answering size - 2), and the last error
// is then ERROR_MORE_DATA. A size of 0 or a null buffer writes nothing and
// answers 0. A file that cannot be read answers the default with the open's
// error (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...); a missing section
// or key the default with ERROR_FILE_NOT_FOUND; a found value sets 0.
KELVO_API DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText,
                                         LPWSTR buffer, DWORD size, LPCWSTR fileName) noexcept;

} // namespace win
