// PrintDriver: a V4 queue's printer driver id, its extension app and package
// folder, as the print system records them, and the flat exports of both.
#include "printing/PrintDriver.h"

#include "errors/CPException.h"
#include "errors/DebugContextReference.h"
#include "errors/ReportAndProcessCurrentException.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/PrivateProfile.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "printing/Printer.h"
#include "system/registry/RegistryKey.h"
#include "text/format/InternalKelvoCP.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The reason under which the print system records a driver's extension app,
// and the null GUID an unset association holds.
constexpr const win::WCHAR* kExtensionReasonGuid = u"{EC8F261F-267C-469F-B5D6-3933023C29CC}";
constexpr const win::WCHAR* kNullGuid = u"{00000000-0000-0000-0000-000000000000}";

// Ends with a backslash, so the formats that use it put the next key name straight after the "%s";
// kOfflineRegistrations has none and its formats supply the separator themselves.
constexpr const char* kAssociationsRoot =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\PrinterExtensionAssociations\\";
constexpr const win::WCHAR* kOfflineRegistrations =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\OfflinePrinterExtensions";

// Counts the closing zero, so a profile value longer than 259 characters arrives cut.
constexpr int kProfileCharacters = 260;
// Room for 38 characters, the length of a GUID text in braces such as kNullGuid, and the closing
// zero.
constexpr int kFlatIdCharacters = 39;

// The line comes in as an argument because __LINE__ written here would name this helper for every
// report instead of the catch block that makes it.
DebugContextReference at(const char* function, int line) {
    return DebugContextReference(__FILE__, static_cast<std::uint32_t>(line), function,
                                 KC_UTILDLL | KC_ERR);
}

// The value's bytes as UTF-16 text, without the zero that ends the data.
CXString valueText(const RegistryKey& key, const CXString& name) {
    ByteBuffer bytes;
    // A key that did not open and a value that cannot be read both give an empty text, so callers
    // can pass on whatever openForReading returned without a check of their own.
    if (!key.IsKeyValid() || !key.GetValue(name, bytes, nullptr)) {
        return CXString();
    }
    // The division drops an odd last byte; 7 bytes give 3 units, and the copy below takes 6 bytes
    // to match.
    std::u16string text(bytes.size() / sizeof(win::WCHAR), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(win::WCHAR));
    // Registry text may be stored with or without its terminator. Just one closing zero is taken
    // off; zeros before it stay part of the text.
    if (!text.empty() && text.back() == u'\0') {
        text.pop_back();
    }
    return CXString(text.data(), static_cast<int>(text.size()));
}

// Opens a key under HKEY_LOCAL_MACHINE. The outcome of the open is not looked at here: callers
// learn it from IsKeyValid on the returned key, directly or through valueText.
RegistryKey openForReading(const CXString& path) {
    RegistryKey key(nullptr, false);
    RegistryKey::OpenRegistryKey(key, RegistryKey(win::HKEY_LOCAL_MACHINE, false), path,
                                 win::KEY_READ);
    return key;
}

// Lower case, the arguments after ".exe" dropped, quoted.
CXString normalisedAppPath(CXString path) {
    // Lowering comes first so that the search below also meets ".EXE ".
    path.MakeLower();
    // The space belongs to the pattern: only an ".exe" followed by arguments is cut, and the 4
    // added below keep the extension itself. C:\Apps\Kx.exe -p becomes "c:\apps\kx.exe" with its
    // quotes.
    const int exe = path.Find(u".exe ");
    if (exe >= 0) {
        path = path.Left(exe + 4);
    }
    // An empty path still gets its quotes, so the result is then two characters long and IsEmpty
    // is false for it.
    return u"\"" + path + u"\"";
}

// The first UTF-16 string of the value's bytes, which are read as ending with
// two zero bytes.
CXString firstString(ByteBuffer bytes) {
    // The two added bytes end the text even when the data is empty or lacks a terminator, so c_str
    // below stops at the first string in either case. With no data there is one zero unit and the
    // result is empty.
    bytes.push_back(0);
    bytes.push_back(0);
    const std::size_t units = bytes.size() / sizeof(win::WCHAR);
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), bytes.data(), units * sizeof(win::WCHAR));
    return CXString(text.c_str());
}

// The subkey names of the pending registrations in the registry's order;
// none when the key does not open or its enumeration stops on an error.
std::vector<CXString> pendingRegistrationNames() {
    win::HKEY offline = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kOfflineRegistrations, 0, win::KEY_READ,
                           &offline) != 0) {
        return {};
    }
    std::vector<CXString> names;
    win::DWORD subKeys = 0;
    win::DWORD longestName = 0;
    if (win::RegQueryInfoKeyW(offline, nullptr, nullptr, nullptr, &subKeys, &longestName, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
        subKeys != 0 && longestName != 0) {
        // The registry reports the longest name without its terminator, hence one more unit.
        std::vector<win::WCHAR> name(longestName + 1);
        win::LONG status = 0;
        // The loop has no count of its own: it runs until the enumeration returns a status other
        // than 0, which after the last subkey is ERROR_NO_MORE_ITEMS.
        for (win::DWORD index = 0; status == 0; ++index) {
            // The call overwrites length with the length of the name it found, so it must be set
            // back to the full buffer size before each call.
            win::DWORD length = static_cast<win::DWORD>(name.size());
            status = win::RegEnumKeyExW(offline, index, name.data(), &length, nullptr, nullptr,
                                        nullptr, nullptr);
            if (status == 0) {
                names.emplace_back(name.data(), static_cast<int>(length));
            }
        }
        // Any other final status means the list is incomplete, for instance when a longer name was
        // added after the size query. The partial list is dropped rather than used.
        if (static_cast<win::DWORD>(status) != win::ERROR_NO_MORE_ITEMS) {
            names.clear();
        }
    }
    win::RegCloseKey(offline);
    return names;
}

} // namespace

CXString PrintDriver::GetV4PrinterDriverIDByReverseEngineering(win::HANDLE printer) {
    CXString id;
    try {
        win::DWORD type = 0;
        win::DWORD needed = 0;
        // A first call without a buffer asks only for the size. The value exists with data when
        // the spooler answers that more room is needed; any other answer leaves data empty and
        // leads to the manifest.
        win::DWORD status =
            win::GetPrinterDataExW(printer, Printer::GetPrinterDriverDataKeyName(),
                                   u"V4_Driver_Hardware_IDs", &type, nullptr, 0, &needed);
        // The spooler call returns its status instead of setting the last error, so it is copied
        // there.
        win::SetLastError(status);
        ByteBuffer data;
        if ((status == win::ERROR_MORE_DATA || status == win::ERROR_INSUFFICIENT_BUFFER) &&
            needed > 0) {
            data.resize(needed, 0);
            // The value can change size between the two calls, which is why the second goes
            // through the retrying fetch.
            status = Printer::CallGetPrinterDataExWithRetries(
                printer, Printer::GetPrinterDriverDataKeyName(), u"V4_Driver_Hardware_IDs", data,
                type);
            if (status != 0) {
                win::SetLastError(status);
            }
        }
        id = firstString(data);
        // Covers a missing value as well as one whose first string is blank. The fallback stays
        // inside the try because reading the driver record can raise.
        if (id.IsBlank()) {
            id = GetV4PrinterDriverIDFromManifestFallbackMethod(printer);
        }
    } catch (const CPException& caught) {
        CPException::reportAndProcessCaughtException(
            caught, at("PrintDriver::GetV4PrinterDriverIDByReverseEngineering", __LINE__), "");
    }
    return id;
}

CXString PrintDriver::GetV4PrinterDriverIDFromManifestFallbackMethod(win::HANDLE printer) {
    const CXString manifest = GetV4DriverFileContaining(printer, CXString(u"-manifest.ini"));
    if (manifest.IsBlank()) {
        return CXString();
    }
    win::WCHAR id[kProfileCharacters] = {};
    win::GetPrivateProfileStringW(u"DriverConfig", u"PrinterDriverID", u"", id, kProfileCharacters,
                                  manifest);
    return CXString(id);
}

CXString PrintDriver::GetV4PrinterExtensionAppFullPath(const CXString& driverId) {
    // Stands outside the try, so exceptions from the pending registrations reach the caller, while
    // those from the association lookup below are reported and end in an empty path.
    const CXString pending = CheckPendingRegistrationsForV4PrinterExtensionAppFullPath(driverId);
    if (!pending.IsEmpty()) {
        return pending;
    }
    CXString path;
    try {
        const RegistryKey reasons = openForReading(InternalKelvoCP::formatToCXString(
            "%sDrivers\\%s\\Reasons", kAssociationsRoot, driverId));
        // The lookup takes two steps: the driver's Reasons key holds, under the reason GUID, the
        // name of an association, and the key of that association holds the app's path.
        const CXString association = valueText(reasons, CXString(kExtensionReasonGuid));
        if (association.IsBlank() || association.Compare(kNullGuid) == 0) {
            return CXString();
        }
        const RegistryKey app = openForReading(InternalKelvoCP::formatToCXString(
            "%sAssociations\\%s", kAssociationsRoot, association));
        path = normalisedAppPath(valueText(app, CXString(u"ExtensionPath")));
    } catch (const CPException& caught) {
        CPException::reportAndProcessCaughtException(
            caught, at("PrintDriver::GetV4PrinterExtensionAppFullPath", __LINE__), "");
    }
    return path;
}

CXString
PrintDriver::CheckPendingRegistrationsForV4PrinterExtensionAppFullPath(const CXString& driverId) {
    const std::vector<CXString> names = pendingRegistrationNames();
    const CXString base(kOfflineRegistrations);
    // Walks backwards so that the registration enumerated last wins.
    for (auto pending = names.rbegin(); pending != names.rend(); ++pending) {
        const RegistryKey forDriver = openForReading(InternalKelvoCP::formatToCXString(
            "%s\\%s\\%s\\%s", base, *pending, driverId, kExtensionReasonGuid));
        // This subkey is opened only to learn whether the registration names the driver for this
        // reason; nothing is read from it. The path is a value of the registration's own key,
        // opened below.
        if (!forDriver.IsKeyValid()) {
            continue;
        }
        const RegistryKey registration =
            openForReading(InternalKelvoCP::formatToCXString("%s\\%s", base, *pending));
        const CXString appPath = valueText(registration, CXString(u"AppPath"));
        // A registration without a path does not end the search; an earlier one may still supply
        // it.
        if (!appPath.IsEmpty()) {
            return normalisedAppPath(appPath);
        }
    }
    return CXString();
}

CXString PrintDriver::GetV4PrinterExtensionPkgFolderPath(const CXString& driverId) {
    const CXString app = GetV4PrinterExtensionAppFullPath(driverId);
    const int lastBackslash = app.ReverseFind(u'\\');
    if (lastBackslash < 0) {
        return CXString();
    }
    CXString folder = app.Left(lastBackslash + 1);
    const int quote = folder.Find(u'"');
    return quote < 0 ? folder : folder.Mid(quote + 1);
}

CXString PrintDriver::GetV4PrinterExtensionPkgDriverDllFolderPath(const CXString& driverId) {
    return GetV4PrinterExtensionPkgFolderPath(driverId) + u"ARM64Driver\\";
}

bool PrintDriver::IsAdvancedKcptFilterPresent(win::HANDLE printer) {
    CXString path =
        GetV4PrinterExtensionPkgFolderPath(GetV4PrinterDriverIDByReverseEngineering(printer));
    // Without a package the folder is relative to the current folder, not
    // the drive's root.
    if (!path.IsEmpty() && path[path.GetLength() - 1] != u'\\') {
        path += u'\\';
    }
    path += u"ARM64Driver\\kl-AdvancedKcptFilter.dll";
    const win::DWORD attributes = win::GetFileAttributesW(path);
    // A folder of that name does not count as the filter.
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool PrintDriver::IsPrinterExtensionPkgFromKelvo(const CXString& path) {
    const std::vector<CXString> pieces = path.Tokenize(u'\\');
    // Starts at 1 to pass over the first piece, usually the drive. In c:\program
    // files\kelvo\app.exe the match is at index 2. A piece must match as a whole, so "Kelvo Tools"
    // does not count.
    for (std::size_t index = 1; index <= 3 && index < pieces.size(); ++index) {
        if (pieces[index].CompareNoCase(u"Kelvo") == 0) {
            return true;
        }
    }
    return false;
}

CXString PrintDriver::GetAllV4InstalledQueueDriverGuidsAssociatedWithPath(CXString lowerCasePath) {
    CXString ids;
    ByteBuffer queues;
    const int count = Printer::EnumeratePrinters(
        win::PRINTER_ENUM_LOCAL | win::PRINTER_ENUM_CONNECTIONS, nullptr, 4, queues);
    const auto* records = reinterpret_cast<const win::PRINTER_INFO_4W*>(queues.data());
    for (int index = 0; index < count; ++index) {
        if (records[index].pPrinterName == nullptr) {
            continue;
        }
        win::HANDLE printer = nullptr;
        if (!win::OpenPrinterW(records[index].pPrinterName, &printer, nullptr) ||
            !Printer::IsValidHandle(printer)) {
            continue;
        }
        // The extension lookup lets exceptions from the pending registrations through. Catching
        // them inside the loop lets control reach ClosePrinter below and go on to the next queue.
        try {
            const CXString id = GetV4PrinterDriverIDByReverseEngineering(printer);
            // The joined text doubles as the record of ids already taken, and testing it first
            // spares the registry lookup for further queues of the same driver. Queues with ids A,
            // A and B, all matching, give "A,B".
            if (!id.IsEmpty() && ids.Find(id) < 0) {
                CXString app = GetV4PrinterExtensionAppFullPath(id);
                app.MakeLower();
                if (app.Find(lowerCasePath) >= 0) {
                    if (!ids.IsBlank()) {
                        ids += u",";
                    }
                    ids += id;
                }
            }
        } catch (const CPException&) {
            // One queue's failure does not end the scan.
        }
        win::ClosePrinter(printer);
    }
    return ids;
}

extern "C" win::BOOL GetV4PrinterDriverIDByReverseEngineering(const win::WCHAR* queueName,
                                                              win::WCHAR* idBuffer) noexcept {
    // The function is noexcept, so an exception leaving it would end the process; the handler
    // below therefore catches everything, not just CPException.
    try {
        if (idBuffer != nullptr) {
            idBuffer[0] = 0;
        }
        Printer queue;
        const win::HANDLE printer = queue.CreateHandle(queueName);
        const CXString id = PrintDriver::GetV4PrinterDriverIDByReverseEngineering(printer);
        // Without a buffer the lookup still runs, and its failures are still reported, before the
        // answer is FALSE.
        if (idBuffer == nullptr) {
            return win::FALSE;
        }
        const int units = std::min(id.GetLength(), kFlatIdCharacters - 1);
        std::copy_n(static_cast<const win::WCHAR*>(id), units, idBuffer);
        idBuffer[units] = 0;
        // An id of 40 characters leaves its first 38 in the buffer and answers FALSE. A queue that
        // opened but has no id answers TRUE with an empty text.
        return units == id.GetLength() ? win::TRUE : win::FALSE;
    } catch (...) {
        DebugContextReference location(__FILE__, __LINE__,
                                       "GetV4PrinterDriverIDByReverseEngineering", KC_UTILDLL);
        reportAndProcessCurrentException(location);
        if (idBuffer != nullptr) {
            idBuffer[0] = 0;
        }
        return win::FALSE;
    }
}

extern "C" void GetAllV4InstalledQueueDriverGuidsAssociatedWithPath(const win::WCHAR* path,
                                                                    win::WCHAR* buffer,
                                                                    int characters) noexcept {
    try {
        CXString lowerCasePath(path != nullptr ? path : u"");
        lowerCasePath.MakeLower();
        const CXString ids =
            PrintDriver::GetAllV4InstalledQueueDriverGuidsAssociatedWithPath(lowerCasePath);
        if (buffer == nullptr || characters == 0) {
            return;
        }
        // One unit is kept for the zero: with 10 characters at most 9 units are copied, and with 1
        // only the zero is written. A list that is too long is cut without notice, possibly in the
        // middle of an id.
        const int units = characters < 0 ? 0 : std::min(ids.GetLength(), characters - 1);
        std::copy_n(static_cast<const win::WCHAR*>(ids), units, buffer);
        buffer[units] = 0;
    } catch (...) {
        DebugContextReference location(
            __FILE__, __LINE__, "GetAllV4InstalledQueueDriverGuidsAssociatedWithPath", KC_UTILDLL);
        reportAndProcessCurrentException(location);
        if (buffer != nullptr && characters > 0) {
            buffer[0] = 0;
        }
    }
}
