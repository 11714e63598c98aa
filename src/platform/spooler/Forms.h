// The forms database of the emulated print spooler as winspool.drv offers it:
// listing the forms (EnumFormsW, level 2), adding a user form (AddFormW,
// level 1) and changing one (SetFormW, level 1). The database is the
// machine's, shared by every queue and process: the built-in paper sizes of a
// fresh Windows (FORM_BUILTIN) first, then the forms drivers brought
// (FORM_PRINTER, through win::machine::installDriverForms in
// platform/machine/FormControl.h) and the users' forms, in the order they
// came. Sizes and imageable areas are in thousandths of a millimetre; form
// names are compared without regard to case.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/Printers.h"

namespace win {

using LANGID = WORD;

inline constexpr DWORD FORM_USER = 0x00000000;
inline constexpr DWORD FORM_BUILTIN = 0x00000001;
inline constexpr DWORD FORM_PRINTER = 0x00000002;

// What the display name of a FORM_INFO_2W is.
inline constexpr DWORD STRING_NONE = 0x00000001;     // none: the form's name serves
inline constexpr DWORD STRING_MUIDLL = 0x00000002;   // a resource of pMuiDll
inline constexpr DWORD STRING_LANGPAIR = 0x00000004; // pDisplayName in wLangId

inline constexpr DWORD ERROR_INVALID_FORM_SIZE = 1903;

struct SIZEL {
    LONG cx;
    LONG cy;
};

struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;
    RECTL ImageableArea;
};

struct FORM_INFO_2W {
    DWORD Flags;
    LPCWSTR pName;
    SIZEL Size;
    RECTL ImageableArea;
    LPCSTR pKeyword; // 8-bit text
    DWORD StringType;
    LPCWSTR pMuiDll;
    DWORD dwResourceId;
    LPCWSTR pDisplayName; // null unless StringType is STRING_LANGPAIR
    LANGID wLangId;
};

// Lists the forms into buffer (size bytes): the records first, then the texts
// they point to. Built-in forms carry their English name as display name
// (STRING_LANGPAIR, en-US); the others STRING_NONE. Only level 2 is kept
// (ERROR_INVALID_LEVEL otherwise). *needed receives the bytes the whole list
// takes; a buffer that is null or too small fails with
// ERROR_INSUFFICIENT_BUFFER and *returned 0. A handle that is not an open
// printer handle fails with ERROR_INVALID_HANDLE, null needed or returned
// pointers with ERROR_INVALID_PARAMETER.
KELVO_API BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, DWORD* needed,
                          DWORD* returned) noexcept;

// Adds a form from a FORM_INFO_1W (level 1 only, else ERROR_INVALID_LEVEL).
// Its flags are FORM_USER or FORM_PRINTER (ERROR_INVALID_PARAMETER
// otherwise); its keyword becomes its name in UTF-8. Errors: a handle that is
// not an open printer handle ERROR_INVALID_HANDLE; a caller who may not
// administer the forms ERROR_ACCESS_DENIED; a null form ERROR_INVALID_PARAMETER;
// a null or empty name ERROR_INVALID_FORM_NAME; a size that is not positive or
// an imageable area that is empty or not within the size
// ERROR_INVALID_FORM_SIZE; a name taken ERROR_FILE_EXISTS.
KELVO_API BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form) noexcept;

// Changes the size and imageable area of the form named formName from a
// FORM_INFO_1W (level 1 only); its name, flags and keyword stay. The errors of
// AddFormW, and for the name: ERROR_INVALID_FORM_NAME when there is no such
// form, ERROR_INVALID_PARAMETER when it is a built-in form.
KELVO_API BOOL SetFormW(HANDLE printer, LPWSTR formName, DWORD level, LPBYTE form) noexcept;

} // namespace win
