// Printer's queue-kind tests, the port classification and the spooler's
// monitors key.
#include "printing/Printer.h"

#include "errors/ExceptionClasses.h"
#include "platform/AccessRights.h"
#include "platform/registry/Registry.h"
#include "system/desktop/WindowsDesktopUtilities.h"
#include "values/ByteBuffer.h"

#include <cstring>

namespace {

constexpr win::DWORD kLevel2 = 2;
constexpr win::DWORD kLevel4 = 4;
constexpr const win::WCHAR* kMonitorsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
constexpr win::DWORD kKeyRead = 0x20019;

// The record at the start of a fetched block (copied out: the bytes need not
// be aligned for it); false when the block is too short to hold it.
template <class Record>
bool recordOf(const ByteBuffer& block, Record& record) noexcept {
    if (block.size() < sizeof(Record)) {
        return false;
    }
    std::memcpy(&record, block.data(), sizeof record);
    return true;
}

bool matchesNoCase(const CXString& text, const win::WCHAR* pattern) {
    // The pattern has to describe the whole text, with * standing for a run of characters.
    return text.IsWildcardMatchNoCase(CXString(pattern));
}

// Whether the queue's level-4 block could be read, and its server name
// present, without letting a spooler failure escape.
bool readServerName(win::HANDLE printer, bool& hasServer) {
    // A false result means the answer is unknown, and hasServer is then left untouched. Callers
    // must check the result before they use the flag.
    try {
        ByteBuffer block;
        win::PRINTER_INFO_4W info{};
        if (!Printer::GetPrinterInfo(printer, kLevel4, block, Printer::NO_FAILURE_EXPECTED) ||
            !recordOf(block, info)) {
            return false;
        }
        hasServer = info.pServerName != nullptr;
        return true;
    } catch (const CPExceptionPrinterFailure&) {
        return false;
    }
}

// The order goes from particular to general: "LPT1:" also ends in a colon and would be classed as
// LocalOtherColon if that test came first. A port such as "C:\out.prn", with no colon at its end,
// falls through to LocalOther.
Printer::_PortMonitorTypeEnum_cpp localMonitorPortType(const CXString& portName) {
    if (portName.CompareNoCase(u"FILE:") == 0) {
        return Printer::PortMonitorTypeFile;
    }
    if (portName.CompareNoCase(u"PORTPROMPT:") == 0) {
        return Printer::PortMonitorTypePortPrompt;
    }
    if (portName.CompareNoCase(u"NUL:") == 0) {
        return Printer::PortMonitorTypeNul;
    }
    if (matchesNoCase(portName, u"COM*:")) {
        return Printer::PortMonitorTypeCom;
    }
    if (matchesNoCase(portName, u"LPT*:")) {
        return Printer::PortMonitorTypeLpt;
    }
    const int length = portName.GetLength();
    // The length test guards the index, since an empty name has no last character.
    if (length > 0 && static_cast<const win::WCHAR*>(portName)[length - 1] == u':') {
        return Printer::PortMonitorTypeLocalOtherColon;
    }
    return Printer::PortMonitorTypeLocalOther;
}

// Only tests whether the key can be opened with the given access; the key is closed again at once,
// so a caller that wants its contents opens it anew.
bool keyOpens(win::HKEY root, const win::WCHAR* path, win::DWORD access) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(root, path, 0, access, &key) != 0) {
        return false;
    }
    win::RegCloseKey(key);
    return true;
}

// The clustered spooler resource a module of it lives under: the folder
// that follows "\Drivers\" in its path; empty when there is none.
CXString clusterResourceOf(const CXString& modulePath) {
    // The folded copy serves only to find the marker; the folder is cut from the original path and
    // keeps its case.
    CXString folded(modulePath);
    folded.MakeLower();
    const win::WCHAR* marker = u"\\drivers\\";
    const int at = folded.Find(marker);
    if (at < 0) {
        return CXString();
    }
    // For "C:\Drivers\res1\mon.dll" the marker is found at 2 and is 9 characters long, so start is
    // 11. The next backslash is at 15, and Mid(11, 4) gives "res1".
    const int start = at + static_cast<int>(std::char_traits<win::WCHAR>::length(marker));
    int end = modulePath.Find(u'\\', start);
    if (end < 0) {
        end = modulePath.GetLength();
    }
    return modulePath.Mid(start, end - start);
}

} // namespace

// True only when the block was read and names no server. For an unreadable queue both this and
// IsRemotePrinterConnection return false, so neither can be used as the negation of the other.
bool Printer::AlwaysRendersLocally(win::HANDLE printer) {
    bool hasServer = false;
    return readServerName(printer, hasServer) && !hasServer;
}

bool Printer::IsRemotePrinterConnection(win::HANDLE printer) {
    bool hasServer = false;
    return readServerName(printer, hasServer) && hasServer;
}

// Opens the queue by name in a temporary Printer and asks the handle overload; a queue that cannot
// be opened is reported as not remote.
bool Printer::IsRemotePrinterConnection(const win::WCHAR* queueName) {
    try {
        Printer temporary;
        temporary.CreateHandle(queueName);
        return IsRemotePrinterConnection(temporary.handle_);
    } catch (const CPExceptionPrinterFailure&) {
        return false;
    }
}

bool Printer::IsRemotePrinterConnection() const {
    return IsRemotePrinterConnection(handle_);
}

bool Printer::IsWin2000TypeIppPrinter() const {
    try {
        ByteBuffer block;
        win::PRINTER_INFO_4W info{};
        if (!GetPrinterInfo(handle_, kLevel4, block, NO_FAILURE_EXPECTED) ||
            !recordOf(block, info) || info.pPrinterName == nullptr) {
            return false;
        }
        CXString name(info.pPrinterName);
        name.MakeLower();
        return name.Find(u"\\\\http:") >= 0 || name.Find(u"\\\\https:") >= 0 ||
               name.Find(u"ipp:\\") >= 0;
    } catch (const CPExceptionPrinterFailure&) {
        return false;
    }
}

bool Printer::IsUsbPrinter() const {
    try {
        ByteBuffer block;
        win::PRINTER_INFO_2W info{};
        if (!GetPrinterInfo(handle_, kLevel2, block, ONLY_ACCESS_DENIED_EXPECTED) ||
            !recordOf(block, info) || info.pPortName == nullptr) {
            return false;
        }
        const CXString port(info.pPortName);
        // Exactly three characters must follow the prefix: "USB001" passes, "USB0010" does not.
        return port.GetLength() == 6 && matchesNoCase(port, u"USB*");
    } catch (const CPExceptionPrinterFailure&) {
        return false;
    }
}

// Classifies a port from its texts alone, without asking the spooler. The order of the tests is
// part of the result: a remote printer name outweighs everything else, and the port name's TS and
// USB forms outweigh the monitor's name.
Printer::_PortMonitorTypeEnum_cpp
Printer::GetPortMonitorTypeEnumFromPort(CXString printerName, CXString portName,
                                        const CXString& monitorName,
                                        const CXString& portDescription) {
    if (matchesNoCase(printerName, u"\\\\*\\*")) {
        return PortMonitorTypeRemoteConnection;
    }
    // Without a monitor name even a port called "USB001" is Unknown, because this test precedes
    // the port name tests.
    if (monitorName.IsEmpty()) {
        return PortMonitorTypeUnknown;
    }
    // The length limits the wildcard to names such as "TS001"; a longer name that merely begins
    // with TS goes on to the monitor tests.
    if (portName.GetLength() == 5 && matchesNoCase(portName, u"TS*")) {
        return PortMonitorTypeTerminalServices;
    }
    if (portName.GetLength() == 6 && matchesNoCase(portName, u"USB*")) {
        return PortMonitorTypeUsb;
    }
    if (monitorName.Compare(u"Local Monitor") == 0) {
        return localMonitorPortType(portName);
    }
    if (monitorName.CompareNoCase(u"TCPMON.DLL") == 0) {
        return PortMonitorTypeStandardTcpIp;
    }
    if (matchesNoCase(monitorName, u"WSD*")) {
        // Both kinds share the WSD monitor, so only the port's description can tell them apart.
        return matchesNoCase(portDescription, u"IPP*") ? PortMonitorTypeWsdIpp : PortMonitorTypeWsd;
    }
    if (monitorName.CompareNoCase(u"Internet Port") == 0) {
        return PortMonitorTypeInternetPort;
    }
    return PortMonitorTypeOther;
}

// Gives the path of the monitors key under root, trying the standard place first and then, if a
// module is given, the cluster resource that module lives under. The standard path ends without a
// backslash and the cluster path ends with one, which matters to a caller that appends to it. On
// false the path is empty.
bool Printer::GetMonitorsSubKeyPath(win::HKEY root, win::HMODULE module, CXString& path) const {
    path = CXString();
    if (reinterpret_cast<win::HANDLE>(root) == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    // This asks for READ_CONTROL only, so success shows that the key exists but not that its
    // values can be read.
    if (keyOpens(root, kMonitorsKey, win::READ_CONTROL)) {
        path = CXString(kMonitorsKey);
        return true;
    }
    if (module == nullptr) {
        return false;
    }
    try {
        // The resource's name comes from the folder after "\Drivers\" in the module's path; a
        // module stored elsewhere gives an empty name, and there is no cluster key to try.
        const CXString resource = clusterResourceOf(WindowsDesktopUtilities::getModuleName(module));
        if (resource.IsEmpty()) {
            return false;
        }
        CXString clusterPath(u"Cluster\\Resources\\");
        clusterPath += resource;
        clusterPath += u"\\Parameters\\Monitors\\";
        if (!keyOpens(root, static_cast<const win::WCHAR*>(clusterPath), kKeyRead)) {
            return false;
        }
        path = clusterPath;
        return true;
    } catch (const CPExceptionOperatingSystemFailure&) {
        return false;
    }
}
