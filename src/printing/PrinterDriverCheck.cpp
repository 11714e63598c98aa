// Printer: whether a queue is one of this driver family's, by its driver's files.
#include "printing/Printer.h"

#include "errors/CPException.h"
#include "errors/DebugContextReference.h"
#include "logging/DebugLoggingCategories.h"
#include "printing/PrintDriver.h"
#include "system/desktop/WindowsDesktopUtilities.h"
#include "text/format/InternalKelvoCP.h"

#include <exception>
#include <string>

namespace {

// Decides whether a printer handle belongs to a queue whose driver lists this library among its
// dependent files. TestPrinterHandle takes the library's own file name, walks the driver's file
// list and looks for that name in each path. When there is no match, or the search throws, it goes
// on to gather the printer and driver names into a text for the caller. The two stages have
// separate try blocks, so a failed search does not prevent the details.
constexpr const char* kCaughtWhileTesting =
    "Printer::TestPrinterHandle() caught an exception and will return false. Another assertion "
    "will probaly follow.  Please save screen shots of both.";

// This library's file name, lower case; empty when its path cannot be read.
CXString libraryFileName() {
    CXString path = WindowsDesktopUtilities::getModuleName();
    // Keeps what follows the last backslash: in C:\lib\a.dll it is at index 6, so the name starts
    // at 7.
    CXString name = path.Mid(path.ReverseFind(u'\\') + 1);
    name.MakeLower();
    return name;
}

// The queue's driver lists this library among its dependent files.
bool listsThisLibrary(win::HANDLE printer) {
    const CXString library = libraryFileName();
    // A library whose name cannot be read is in no list: the empty name would
    // be found in every path.
    if (library.IsEmpty()) {
        return false;
    }
    PrintDriver driver;
    const auto* info = static_cast<const win::DRIVER_INFO_3W*>(driver.GetDriverInfo(printer, 3));
    if (info == nullptr || info->pDependentFiles == nullptr) {
        return false;
    }
    // The list is a run of zero-terminated strings closed by an empty one. For "a.dll" the step is
    // 5 + 1 = 6 units, past its zero to the next string.
    for (const win::WCHAR* file = info->pDependentFiles; *file != 0;
         file += std::char_traits<char16_t>::length(file) + 1) {
        CXString path(file);
        // The library name is already lower case, so the path must be too for Find to match
        // regardless of case.
        path.MakeLower();
        if (path.Find(library) >= 0) {
            return true;
        }
    }
    return false;
}

// The line is passed in so that a report names the catch block it came from, not this helper.
DebugContextReference here(int line) {
    return DebugContextReference(__FILE__, static_cast<std::uint32_t>(line),
                                 "Printer::TestPrinterHandle", KC_UTILDLL | KC_ERR);
}

} // namespace

// details is written just when a valid handle fails the test; for an invalid handle or a match it
// keeps its earlier content.
bool Printer::TestPrinterHandle(win::HANDLE printer, CXString& details) {
    if (!IsValidHandle(printer)) {
        return false;
    }
    try {
        if (listsThisLibrary(printer)) {
            return true;
        }
    } catch (const std::exception& caught) {
        CPException::reportAndProcessCaughtException(caught, here(__LINE__), kCaughtWhileTesting);
    } catch (...) {
        CPException::reportAndProcessUnknownCaughtException(here(__LINE__), kCaughtWhileTesting);
    }
    try {
        CXString queueName;
        GetPrinterName(printer, queueName);
        PrintDriver driver;
        const CXString driverName = driver.GetDriverName(printer);
        details = InternalKelvoCP::formatToCXString(
            "Details: The handle reports the printer name=%s, driver name=%s, product UID from "
            "PrinterDriverData=%s",
            queueName, driverName, "(not found)");
    } catch (const std::exception& caught) {
        // A failure while gathering is put into the text itself, so the caller still gets an
        // explanation along with false.
        details = CXString(InternalKelvoCP::formatToCPStringKeepingLastError(
                               "Details: Details not available - an exception occured while "
                               "gathering them: %s",
                               CPException::getExceptionDescription(caught))
                               .utf8Bytes());
    } catch (...) {
        details = "Details: Details not available - an exception occured while gathering them: "
                  "an unknown exception";
    }
    return false;
}
