/*
 * Queries the spooler about the driver behind a printer handle and about the drivers installed on
 * the machine. GetDriverInfo is the centre: it fetches a driver structure into a buffer the object
 * owns, and the version, name and dependent-file questions read that structure. The questions
 * about V4 driver files search the dependent files for a part of a name and then work on the path
 * found. Spooler failures raise CPExceptionPrintDriverFailure from GetDriverInfo, while the
 * enumeration and printer-data queries answer with empty results instead.
 */
#include "printing/PrintDriver.h"

#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/PrivateProfile.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "printing/Printer.h"

#include <algorithm>
#include <cstring>

namespace {

// Marks an object that holds no driver structure; it is set before each fetch and replaced only
// after a successful one.
constexpr win::DWORD kNoLevel = 0xFFFFFFFF;
constexpr int kProfileCharacters = 260;

// Reads the thread's last error, so it has to be called directly after the failed spooler call,
// before anything else can overwrite that value.
[[noreturn]] void raiseSpoolerFailure(win::DWORD level) {
    const std::string errorText =
        DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), false);
    kelvoThrow<CPExceptionPrintDriverFailure>(
        KELVO_THROW_SITE("CPExceptionPrintDriverFailure", "PrintDriver::GetDriverInfo"),
        "PrintDriver::GetDriverInfo(HANDLE, DWORD): Unable to get size of PRINTER_INFO_%d do to "
        "Windows error %s",
        static_cast<int>(level), errorText);
}

// Calls visit with each dependent file of the list (each ended by a zero, the
// list by an empty one) until it answers true.
template <class Visit>
void visitDependentFiles(const win::WCHAR* files, Visit&& visit) {
    // Each step skips the text and its zero: the list "a", "bc" starts at units 0 and 2 and ends
    // at the empty entry at unit 5. A null list visits nothing.
    for (const win::WCHAR* file = files; file != nullptr && *file != 0;
         file += std::char_traits<char16_t>::length(file) + 1) {
        if (visit(file)) {
            return;
        }
    }
}

CXString lowerCased(CXString text) {
    text.MakeLower();
    return text;
}

} // namespace

PrintDriver::PrintDriver() : name_(u"Universal Print Class Driver"), level_(kNoLevel) {}

PrintDriver::PrintDriver(const PrintDriver& other) = default;

PrintDriver& PrintDriver::operator=(const PrintDriver& other) = default;

PrintDriver::~PrintDriver() = default;

// The returned pointer leads into block_, so it is good only until the next fetch on this object
// or the object's end. GetDriverName and IsUniversalPrintClassDriver fetch too and therefore
// replace an earlier structure.
void* PrintDriver::GetDriverInfo(win::HANDLE printer, win::DWORD level) {
    if (!Printer::IsValidHandle(printer)) {
        kelvoThrow<CPExceptionPrintDriverFailure>(
            KELVO_THROW_SITE("CPExceptionPrintDriverFailure", "PrintDriver::GetDriverInfo"),
            "PrinterDriver::GetDriverInfo(HANDLE, DWORD): Printer handle is invalid!");
    }
    ByteBuffer().swap(block_);
    level_ = kNoLevel;
    win::DWORD needed = 0;
    // Asking with no buffer is expected to fail while reporting the size; only a failure that
    // reports no size is a real error.
    if (!win::GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed) && needed == 0) {
        raiseSpoolerFailure(level);
    }
    ByteBuffer block(needed, 0);
    // Every failure of the fetch raises, ERROR_INVALID_DATA included: the
    // block then holds nothing the spooler vouched for.
    if (needed != 0 &&
        !win::GetPrinterDriverW(printer, nullptr, level, block.data(), needed, &needed)) {
        raiseSpoolerFailure(level);
    }
    // Swapped in only once filled, so a throw above leaves the object empty with no level. The
    // structure's string pointers lead into this same buffer, which has to stay alive with it.
    block_.swap(block);
    level_ = level;
    return block_.empty() ? nullptr : block_.data();
}

// Swallows every exception, so an invalid handle or a spooler failure looks the same as a driver
// without a name: an empty text.
CXString PrintDriver::GetDriverName(win::HANDLE printer) {
    try {
        const auto* info = static_cast<const win::DRIVER_INFO_1W*>(GetDriverInfo(printer, 1));
        if (info != nullptr && info->pName != nullptr) {
            return CXString(info->pName);
        }
    } catch (...) {
    }
    return CXString();
}

bool PrintDriver::IsUniversalPrintClassDriver(win::HANDLE printer) {
    return GetDriverName(printer).Compare(name_) == 0;
}

std::vector<CXString> PrintDriver::GetDeviceFeatureValueStringsEx(win::HANDLE printer,
                                                                  const win::WCHAR* keyName,
                                                                  const win::WCHAR* valueName) {
    std::vector<CXString> strings;
    try {
        win::DWORD type = 0;
        win::DWORD needed = 0;
        win::DWORD status =
            win::GetPrinterDataExW(printer, keyName, valueName, &type, nullptr, 0, &needed);
        // GetPrinterDataExW returns its status instead of setting the last error; storing it here
        // lets a caller that gets an empty list still ask GetLastError for the cause.
        win::SetLastError(status);
        if ((status != win::ERROR_MORE_DATA && status != win::ERROR_INSUFFICIENT_BUFFER) ||
            needed == 0) {
            return strings;
        }
        ByteBuffer data(needed, 0);
        status = Printer::CallGetPrinterDataExWithRetries(printer, keyName, valueName, data, type);
        if (status != 0) {
            win::SetLastError(status);
            return strings;
        }
        // The type tested is the one left by the second read, the read that also supplied the
        // data.
        if (type != win::REG_MULTI_SZ) {
            return strings;
        }
        // The strings up to the first empty one, never beyond the value's
        // bytes: a last string without its zero ends with the value.
        const std::size_t units = data.size() / sizeof(win::WCHAR);
        std::u16string text(units, u'\0');
        std::memcpy(text.data(), data.data(), units * sizeof(win::WCHAR));
        std::size_t start = 0;
        // For the four units "AB", zero, "C" the first pass takes units 0 to 2. The second starts
        // at 3, finds no zero and is held to 4 by the min, giving "C"; start then becomes 5 and
        // the loop ends.
        while (start < units && text[start] != 0) {
            const std::size_t end = std::min(text.find(u'\0', start), units);
            strings.emplace_back(text.data() + start, static_cast<int>(end - start));
            start = end + 1;
        }
    } catch (const CPExceptionPrintDriverFailure& caught) {
        // Raised again with the same message under this method's name; exceptions of other types
        // pass through unchanged.
        kelvoThrow<CPExceptionPrintDriverFailure>(
            KELVO_THROW_SITE("CPExceptionPrintDriverFailure",
                             "PrintDriver::GetDeviceFeatureValueStringsEx"),
            "%s", caught.getExceptionMessage());
    }
    return strings;
}

std::vector<CXString> PrintDriver::GetDeviceFeatureValueStrings(win::HANDLE printer,
                                                                const win::WCHAR* valueName) {
    return GetDeviceFeatureValueStringsEx(printer, Printer::GetPrinterDriverDataKeyName(),
                                          valueName);
}

// A failed query throws instead of answering false, so callers must be ready for
// CPExceptionPrintDriverFailure. The local object owns the structure while its version is read.
bool PrintDriver::IsV4Driver(win::HANDLE printer) {
    PrintDriver driver;
    const auto* info = static_cast<const win::DRIVER_INFO_3W*>(driver.GetDriverInfo(printer, 3));
    return info != nullptr && info->cVersion == 4;
}

// Matches anywhere in the full path, folder names included, and the first match in list order
// wins. Both sides are lower-cased for the comparison, and the path is returned in lower case, not
// as the spooler spelled it.
CXString PrintDriver::DependentFileContaining(const win::DRIVER_INFO_3W* info, CXString part) {
    if (info == nullptr || info->pDependentFiles == nullptr) {
        return CXString();
    }
    part.MakeLower();
    CXString found;
    visitDependentFiles(info->pDependentFiles, [&](const win::WCHAR* file) {
        CXString path = lowerCased(CXString(file));
        if (path.Find(part) < 0) {
            return false;
        }
        found = path;
        return true;
    });
    return found;
}

// The local driver keeps the structure alive until the overload has copied the path out, so no
// pointer into its buffer escapes.
CXString PrintDriver::GetV4DriverFileContaining(win::HANDLE printer, CXString part) {
    PrintDriver driver;
    return GetV4DriverFileContaining(
        static_cast<win::DRIVER_INFO_3W*>(driver.GetDriverInfo(printer, 3)), part);
}

CXString PrintDriver::GetV4DriverFileContaining(win::DRIVER_INFO_3W* info, CXString part) {
    if (info == nullptr || info->cVersion != 4) {
        return CXString();
    }
    return DependentFileContaining(info, part);
}

// Searches the same list as GetV4DriverFileContaining, but for a driver of any version.
CXString PrintDriver::GetDriverDependentFileFullPath(win::HANDLE printer, CXString part) {
    PrintDriver driver;
    return DependentFileContaining(
        static_cast<const win::DRIVER_INFO_3W*>(driver.GetDriverInfo(printer, 3)), part);
}

CXString PrintDriver::GetV4DriverPipelineConfigFile(win::HANDLE printer) {
    return GetV4DriverFileContaining(printer, CXString(u"-pipelineconfig.xml"));
}

// Keeps the trailing backslash: "c:\drv\a-manifest.ini" gives "c:\drv\". If the path contains a
// quote, only the folder text after its first quote is kept. A driver that is not version 4, or
// has no manifest, yields an empty path, which has no backslash and so returns empty.
CXString PrintDriver::GetV4DriverFolderInDriverStore(win::HANDLE printer) {
    const CXString manifest = GetV4DriverFileContaining(printer, CXString(u"-manifest.ini"));
    const int lastBackslash = manifest.ReverseFind(u'\\');
    if (lastBackslash < 0) {
        return CXString();
    }
    CXString folder = manifest.Left(lastBackslash + 1);
    if (manifest.Find(u'"') >= 0) {
        const int quote = folder.Find(u'"');
        folder = quote < 0 ? CXString() : folder.Mid(quote + 1);
    }
    return folder;
}

bool PrintDriver::IsCompatibleCorvaneV4Driver(win::HANDLE printer) {
    return IsCompatibleCorvaneV4Driver(
        GetV4DriverFileContaining(printer, CXString(u"-manifest.ini")));
}

bool PrintDriver::IsCompatibleCorvaneV4Driver(win::DRIVER_INFO_3W* info) {
    return IsCompatibleCorvaneV4Driver(GetV4DriverFileContaining(info, CXString(u"-manifest.ini")));
}

bool PrintDriver::IsCompatibleCorvaneV4Driver(const CXString& manifestPath) {
    if (manifestPath.IsBlank()) {
        return false;
    }
    win::WCHAR platform[kProfileCharacters] = {};
    // A missing file, section or key yields the empty default, which does not match, so the answer
    // is then false.
    win::GetPrivateProfileStringW(u"KL-Private", u"DriverPlatform", u"", platform,
                                  kProfileCharacters, manifestPath);
    return CXString(platform).CompareNoCase(u"KL6P2.0") == 0;
}

bool PrintDriver::IsV4AndHasKelvoQueuePropertyBag(win::HANDLE printer) {
    win::DWORD type = 0;
    win::DWORD needed = 0;
    // Passes no buffer because only the presence of the value matters; a reported size is enough
    // to know it exists.
    const win::DWORD status = win::GetPrinterDataExW(
        printer, u"QueueProperties", u"KelvoQueueProperties", &type, nullptr, 0, &needed);
    win::SetLastError(status);
    return status == win::ERROR_MORE_DATA || needed > 0;
}

bool PrintDriver::DoesPrinterSupportKbds(win::HANDLE printer, CXString& markerPath) {
    markerPath = GetV4DriverPipelineConfigFile(printer);
    if (markerPath.IsBlank()) {
        return false;
    }
    markerPath.MakeLower();
    // Only the ending is exchanged, so "c:\drv\x-pipelineconfig.xml" becomes "c:\drv\x.auto" in
    // the same folder.
    markerPath.Replace(u"-pipelineconfig.xml", u".auto");
    const win::DWORD attributes = win::GetFileAttributesW(markerPath);
    if (attributes == win::INVALID_FILE_ATTRIBUTES ||
        (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0) {
        markerPath.Empty();
        return true;
    }
    return false;
}

// Expects a bare file name: the whole text must equal one of the names, so a path in front of it
// prevents a match.
bool PrintDriver::IsMicrosoftXpsToPdlConversionFilter(CXString fileName) {
    fileName.MakeLower();
    for (const win::WCHAR* filter :
         {u"msxpsps.dll", u"msxpspcl6.dll", u"pdfrenderfilter.dll", u"pclmrenderfilter.dll"}) {
        if (fileName.Compare(filter) == 0) {
            return true;
        }
    }
    return false;
}

int PrintDriver::EnumeratePrintDrivers(win::DWORD level, ByteBuffer& block) {
    ByteBuffer().swap(block);
    win::DWORD needed = 0;
    win::DWORD returned = 0;
    // Success without a buffer means there is nothing to list, so only ERROR_INSUFFICIENT_BUFFER
    // with a size leads on to the second call.
    if (win::EnumPrinterDriversW(nullptr, nullptr, level, nullptr, 0, &needed, &returned) ||
        win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER || needed == 0) {
        return 0;
    }
    block.resize(needed, 0);
    if (!win::EnumPrinterDriversW(nullptr, nullptr, level, block.data(), needed, &needed,
                                  &returned)) {
        return 0;
    }
    // The count refers to records at the start of block, whose string pointers lead further into
    // it, so the caller must keep block unchanged while reading them.
    return static_cast<int>(returned);
}

bool PrintDriver::IsDriverInstalled(const CXString& driverName) {
    ByteBuffer block;
    const int count = EnumeratePrintDrivers(1, block);
    const auto* records = reinterpret_cast<const win::DRIVER_INFO_1W*>(block.data());
    // A failed enumeration gives a count of 0, so the records are not touched and the driver is
    // reported as not installed.
    for (int i = 0; i < count; ++i) {
        if (records[i].pName != nullptr && driverName.Compare(records[i].pName) == 0) {
            return true;
        }
    }
    return false;
}
