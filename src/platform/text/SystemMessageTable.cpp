/*
 * Maps a Windows error code or HRESULT to a fixed English text by binary search over a constant
 * table. The lookup first reduces an HRESULT that wraps a Windows code to that code, so both forms
 * share one entry, and then accepts only an exact id match. There is no mutable state, so calls
 * need no set-up and no locking.
 */
#include "platform/text/SystemMessageTable.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace win::systemmessages {
namespace {

// One row of the table. A new row must go in at its place by id, or the build stops at the
// assertion below the table.
struct SystemMessage {
    // Compared as an unsigned number, which puts the HRESULTs from 0x80004001 up after the small
    // Windows codes.
    DWORD id;
    // Points to a string literal, so it lives as long as the program and is never freed. It must
    // stay within ASCII, because messageText in SystemMessages.cpp widens it char by char without
    // decoding.
    const char* text;
};

// Sorted by id. HRESULTs of facility 7 are found through their Windows code.
constexpr SystemMessage kSystemMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {21, "The device is not ready."},
    {24, "The program issued a command but the command length is incorrect."},
    {26, "The specified disk or diskette cannot be accessed."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of "
         "the file."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {288, "Attempt to release mutex not owned by caller."},
    {299, "Only part of a ReadProcessMemory or WriteProcessMemory request was completed."},
    {487, "Attempt to access invalid address."},
    {534, "Arithmetic result exceeded 32 bits."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application "
          "request."},
    {997, "Overlapped I/O operation is in progress."},
    {998, "Invalid access to memory location."},
    {1004, "Invalid flags."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1015, "The registry is corrupted. The structure of one of the files containing registry "
           "data is corrupted, or the system's memory image of the file is corrupted, or the "
           "file could not be recovered because the alternate copy or log was absent or "
           "corrupted."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1060, "The specified service does not exist as an installed service."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1168, "Element not found."},
    {1223, "The operation was canceled by the user."},
    {1460, "This operation returned because the timeout period expired."},
    {1797, "The printer driver is unknown."},
    {1801, "The printer name is invalid."},
    {1802, "The printer already exists."},
    {1803, "The printer command is invalid."},
    {1804, "The specified datatype is invalid."},
    {1902, "The specified form name is invalid."},
    {1906, "The state of the printer is invalid."},
    {3012, "No printers were found."},
    {15100, "The resource loader failed to find MUI file."},
    {0x80004001u, "Not implemented"},
    {0x80004002u, "No such interface supported"},
    {0x80004003u, "Invalid pointer"},
    {0x80004004u, "Operation aborted"},
    {0x80004005u, "Unspecified error"},
    {0x8000FFFFu, "Catastrophic failure"},
};

// std::lower_bound needs ascending ids; with a misplaced row it could miss codes that are present.
// Equal ids would pass this check, but the search stops at the first of them, so a second row with
// the same id would never be returned.
static_assert(std::is_sorted(std::begin(kSystemMessages), std::end(kSystemMessages),
                             [](const SystemMessage& a, const SystemMessage& b) {
                                 return a.id < b.id;
                             }),
              "the table is searched by bisection");

// Selects the upper 16 bits, which hold the severity and facility of an HRESULT; the complement
// keeps the code in the lower 16.
constexpr DWORD kWin32FacilityMask = 0xFFFF0000u;
constexpr DWORD kWin32FacilityHresult = 0x80070000u;

} // namespace

const char* findSystemMessageText(DWORD messageId) noexcept {
    // 0x80070005 becomes 5, "Access is denied.", whereas 0x80004005 has the upper half 0x8000,
    // stays whole and finds its own row. The full upper half is compared, so 0x00070005 is not
    // reduced and has no text.
    const DWORD id = (messageId & kWin32FacilityMask) == kWin32FacilityHresult
                         ? (messageId & ~kWin32FacilityMask)
                         : messageId;
    // Finds the first row whose id is not below the key, which need not be the key itself: 7 has
    // no row and lands on 8.
    const auto* found =
        std::lower_bound(std::begin(kSystemMessages), std::end(kSystemMessages), id,
                         [](const SystemMessage& entry, DWORD key) { return entry.id < key; });
    // The end test must come first: an id above 0x8000FFFF, such as 0xC0000005, lands past the
    // last row, where there is no id to read.
    return found != std::end(kSystemMessages) && found->id == id ? found->text : nullptr;
}

} // namespace win::systemmessages
