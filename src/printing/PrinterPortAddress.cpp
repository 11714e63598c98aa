// Printer's device address from the queue's port, and the queue's port on
// its print server.
#include "printing/Printer.h"

#include "errors/ExceptionClasses.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/Ports.h"
#include "printing/IPAddressUtility.h"
#include "system/registry/RegistryKey.h"
#include "values/ByteBuffer.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr win::DWORD kLevel2 = 2;
constexpr win::DWORD kLevel4 = 4;
constexpr win::DWORD kKeyRead = 0x20019;
constexpr const win::WCHAR* kMobilePortsKey = u"Software\\Kelvo\\MobilePort\\Ports\\";
// The monitors that keep a port's address in its key, and the values that
// may hold it, each in the order they are tried.
constexpr const win::WCHAR* kMonitorPortKeys[] = {
    u"Standard TCP/IP Port\\Ports", u"LPR Port\\Ports", u"Kelvo TCP/IP Port\\Port Names"};
constexpr const win::WCHAR* kMonitorAddressValues[] = {u"IPAddress", u"HostName", u"Server Name",
                                                       u"DeviceIP"};

enum class PortKind { Mobile, IPrint, Internet, Other };

// The kind is found by a piece of the text, tested in this order, so the first hit decides. Text
// that names none of these ports, including empty text, gives Other.
PortKind portKindOf(const CXString& kindText) {
    if (kindText.Find(u"Kelvo Mobile Port") >= 0) {
        return PortKind::Mobile;
    }
    if (kindText.Find(u"iPrint Server Port") >= 0 || kindText.Find(u"iPrint Direct Port") >= 0) {
        return PortKind::IPrint;
    }
    if (kindText.Find(u"Internet Port") >= 0) {
        return PortKind::Internet;
    }
    return PortKind::Other;
}

CXString textOrEmpty(const win::WCHAR* text) {
    return text != nullptr ? CXString(text) : CXString();
}

// The text of a registry value: its UTF-16 units without a terminating zero
// unit. False for a value the key does not have.
bool registryText(const RegistryKey& key, const win::WCHAR* name, CXString& text) {
    // On false the caller's text is left as it was. GetValue's registry exceptions are not caught
    // here; both callers handle them.
    ByteBuffer bytes;
    if (!key.GetValue(CXString(name), bytes, nullptr)) {
        return false;
    }
    // Only whole units are taken, so 7 bytes give 3 units and the odd byte is dropped.
    std::u16string units(bytes.size() / sizeof(win::WCHAR), u'\0');
    if (!units.empty()) {
        std::memcpy(units.data(), bytes.data(), units.size() * sizeof(win::WCHAR));
    }
    // At most one terminating zero is removed; a value stored without one keeps its full length.
    if (!units.empty() && units.back() == u'\0') {
        units.pop_back();
    }
    text = CXString(units.data(), static_cast<int>(units.size()));
    return true;
}

bool openMachineKey(RegistryKey& key, const CXString& path) {
    return RegistryKey::OpenRegistryKey(key, RegistryKey(win::HKEY_LOCAL_MACHINE, false), path,
                                        kKeyRead);
}

// The spooler's entry for this machine's port of that name: its monitor's
// name and description.
void findLocalPort(const CXString& portName, CXString& monitorName, CXString& description) {
    win::DWORD needed = 0;
    win::DWORD returned = 0;
    // This call only asks for the size, so its result is ignored; a size of 0 means there is
    // nothing to search, and both outputs stay as they came in.
    win::EnumPortsW(nullptr, kLevel2, nullptr, 0, &needed, &returned);
    if (needed == 0) {
        return;
    }
    ByteBuffer ports(needed, 0);
    if (!win::EnumPortsW(nullptr, kLevel2, ports.data(), needed, &needed, &returned)) {
        return;
    }
    for (win::DWORD i = 0; i < returned; ++i) {
        try {
            win::PORT_INFO_2W entry{};
            // The fixed records stand one after another at the front of the buffer, so entry i
            // starts at i * sizeof entry. Copying it out avoids relying on the buffer's alignment,
            // while its string pointers still lead into ports.
            std::memcpy(&entry, ports.data() + i * sizeof entry, sizeof entry);
            if (entry.pPortName == nullptr ||
                CXString(entry.pPortName).CompareNoCase(portName) != 0) {
                continue;
            }
            // The first port whose name matches, case aside, ends the search; a null monitor name
            // or description becomes empty text.
            monitorName = textOrEmpty(entry.pMonitorName);
            description = textOrEmpty(entry.pDescription);
            return;
        } catch (const std::exception&) {
            // This entry is passed over; the next one may still match.
        }
    }
}

// The maker's mobile port keeps its device's address in a key of its own.
// Read access is all a search needs, so a standard user finds it too.
bool mobilePortAddress(const CXString& portName, CXString& address) {
    try {
        CXString path(kMobilePortsKey);
        path += portName;
        RegistryKey key(nullptr, false);
        if (!openMachineKey(key, path)) {
            return false;
        }
        CXString text;
        // A blank address counts as none, which lets the caller go on to its fallback.
        if (!registryText(key, u"Address", text) || text.IsBlank()) {
            return false;
        }
        address = text;
        return true;
    } catch (const CPExceptionRegistryRequest&) {
        return false;
    }
}

// An Internet port's URL carries the host before its "ipp" path.
bool internetPortAddress(const CXString& portName, CXString& address) {
    CXString url(portName);
    // Lower case lets the searches below match a URL in any case; the address handed back is
    // therefore lower case too.
    url.MakeLower();
    const int ipp = url.Find(u"ipp");
    if (ipp < 0 || url.Find(u".printer") >= 0) {
        return false;
    }
    CXString host = url.Left(ipp > 0 ? ipp - 1 : 0);
    host.Replace(u"http://", u"");
    host.Replace(u"https://", u"");
    if (host.IsBlank()) {
        return false;
    }
    address = host;
    return true;
}

// All three marks must be present, in whatever order they stand.
bool isNdpsClientPort(const CXString& portName) {
    return portName.Find(u"\\NDPS") >= 0 && portName.Find(u"CLIENT:") >= 0 &&
           portName.Find(u"CLIENT/") >= 0;
}

} // namespace

// Finds the device's address in stages: the queue's level-2 block gives the port name, the port's
// monitor name or description selects a lookup, and the monitors' registry keys serve as a
// fallback. Once the block has been read, a false result can still leave the port name, monitor
// name and description filled in.
bool Printer::GetPrinterIPOrHostFromPort(win::HANDLE printer, CXString& address, CXString& portName,
                                         CXString& monitorName, CXString& portDescription) {
    address = CXString();
    portName = CXString();
    monitorName = CXString();
    portDescription = CXString();

    // This is settled before the level-2 read because it decides what a failed read means: for
    // such a connection the server can still be taken from the queue's name, for others the search
    // ends.
    const bool win2000Ipp = IsWin2000TypeIppPrinter();
    ByteBuffer block;
    win::PRINTER_INFO_2W info{};
    const bool present = GetPrinterInfo(printer, kLevel2, block,
                                        win2000Ipp ? ANY_FAILURE_EXPECTED : NO_FAILURE_EXPECTED) &&
                         block.size() >= sizeof info;
    // The last error has to be tested before Win2000IppServerAddress runs, since that makes
    // spooler calls of its own that change it.
    if (!present) {
        // The spooler cannot reach such a connection's server for the queue;
        // its name still says which server it is.
        return win2000Ipp && win::GetLastError() == win::ERROR_INVALID_PRINTER_NAME &&
               Win2000IppServerAddress(address);
    }
    // Only the fixed record is copied; its strings remain inside block, which must therefore
    // outlive the last use of info in the fallback below.
    std::memcpy(&info, block.data(), sizeof info);
    portName = textOrEmpty(info.pPortName);
    findLocalPort(portName, monitorName, portDescription);

    // The monitor name decides the kind, and the description stands in only when that name is
    // blank. If the port was not found locally both are empty, and the kind becomes Other.
    const CXString kindText = monitorName.IsBlank() ? portDescription : monitorName;
    bool found = false;
    switch (portKindOf(kindText)) {
    case PortKind::Mobile:
        found = mobilePortAddress(portName, address);
        break;
    case PortKind::IPrint:
        found = IPrintPortAddress(address);
        break;
    case PortKind::Internet:
        // A URL that yields no host ends the search here, without trying the monitors' keys.
        if (!internetPortAddress(portName, address)) {
            return false;
        }
        found = true;
        break;
    case PortKind::Other:
        found = GetRawIpOrHostNameFromTcpMon(printer, address, &info);
        break;
    }
    if (!found) {
        // The fallback reads this machine's registry, so it is skipped for a queue that names a
        // server, whose port is kept elsewhere, and for NDPS client ports. The tests run left to
        // right, so the registry is read only when neither applies.
        if (isNdpsClientPort(portName) ||
            (info.pServerName != nullptr && info.pServerName[0] != u'\0') ||
            !MonitorKeysAddress(portName, address)) {
            return false;
        }
    }
    address = IPAddressUtility::UnescapeUrlReadyIpOrHostname(address);
    return true;
}

// Reads the address from the queue's driver data. The combined address and port value comes first,
// and the IPv6 value is read only if that one is blank. A registry failure counts as no address.
bool Printer::IPrintPortAddress(CXString& address) const {
    try {
        const CXString withPort =
            GetPrinterDataString(GetPrinterDriverDataKeyName(), u"NovellSNMPAddressAndPort");
        if (!withPort.IsBlank()) {
            // "address:port"; without the port the value is not trusted, and
            // the IPv6 value is not consulted either.
            const int colon = withPort.Find(u':');
            if (colon < 0) {
                return false;
            }
            const CXString host = withPort.Left(colon);
            if (host.IsBlank()) {
                return false;
            }
            address = host;
            return true;
        }
        const CXString v6 =
            GetPrinterDataString(GetPrinterDriverDataKeyName(), u"NovellSNMPAddressV6");
        if (v6.IsBlank()) {
            return false;
        }
        address = v6;
        return true;
    } catch (const CPExceptionRegistryRequest&) {
        return false;
    }
}

// Looks the port up under each known monitor in turn. The four values of one port key are tried
// before the next monitor's key is opened, so the monitor order outweighs the value order.
bool Printer::MonitorKeysAddress(const CXString& portName, CXString& address) const {
    CXString monitors;
    // With no module given, only the standard monitors key can be found, never a cluster's. That
    // path has no trailing backslash, so one is added below.
    if (!GetMonitorsSubKeyPath(win::HKEY_LOCAL_MACHINE, nullptr, monitors)) {
        return false;
    }
    for (const win::WCHAR* monitorKey : kMonitorPortKeys) {
        RegistryKey key(nullptr, false);
        try {
            // The path is the monitors key, the monitor's ports key and the port name, joined by
            // backslashes. A port this monitor does not have simply fails to open, and the next
            // monitor is tried.
            CXString path(monitors);
            path += u"\\";
            path += monitorKey;
            path += u"\\";
            path += portName;
            if (!openMachineKey(key, path)) {
                continue;
            }
        } catch (const CPExceptionRegistryRequest&) {
            continue;
        }
        for (const win::WCHAR* value : kMonitorAddressValues) {
            try {
                CXString text;
                // A text of spaces counts here: the key names the port.
                if (registryText(key, value, text) && !text.IsEmpty()) {
                    address = text;
                    return true;
                }
            } catch (const CPExceptionRegistryRequest&) {
                // The next value may still hold it.
            }
        }
    }
    return false;
}

// Takes the server from the name of an HTTP connection, as the level-4 block reports it. The
// result is lower case, because the name is folded before the scheme is searched for.
bool Printer::Win2000IppServerAddress(CXString& address) const {
    try {
        ByteBuffer block;
        win::PRINTER_INFO_4W info{};
        if (!GetPrinterInfo(handle_, kLevel4, block, NO_FAILURE_EXPECTED) ||
            block.size() < sizeof info) {
            return false;
        }
        std::memcpy(&info, block.data(), sizeof info);
        CXString name = textOrEmpty(info.pPrinterName);
        name.MakeLower();
        if (name.Find(u"http://") < 0 && name.Find(u"https://") < 0) {
            return false;
        }
        name.Replace(u"\\\\http://", u"");
        name.Replace(u"\\\\https://", u"");
        const int slash = name.Find(u'\\');
        if (slash < 0) {
            return false;
        }
        const CXString server = name.Left(slash);
        if (server.IsBlank()) {
            return false;
        }
        address = server;
        return true;
    } catch (const CPExceptionPrinterFailure&) {
        return false;
    }
}

// Reads the port's four facts from one property text, made of pairs such as "Name,P1;Protocol,RAW"
// in whatever order. The outputs should come in empty: they are not cleared here, and text already
// in them would count as found.
bool Printer::GetServerPortInfo(CXString& name, CXString& monitorName, CXString& description,
                                CXString& protocol) const {
    const CXString text = GetStringFromQueuePropertyBagKelvoQueueProperties(CXString(u"PortInfo"));
    if (!text.IsEmpty()) {
        for (const CXString& piece : text.Tokenize(u';')) {
            const std::vector<CXString> pair = piece.Tokenize(u',');
            // A piece that does not split into exactly two parts is skipped whole, so
            // "Description,a,b" sets nothing. If a key is repeated, the last pair wins.
            if (pair.size() != 2) {
                continue;
            }
            const CXString& key = pair[0];
            if (key.Compare(u"Name") == 0) {
                name = pair[1];
            } else if (key.Compare(u"MonitorName") == 0) {
                monitorName = pair[1];
            } else if (key.Compare(u"Description") == 0) {
                description = pair[1];
            } else if (key.Compare(u"Protocol") == 0) {
                protocol = pair[1];
            }
        }
    }
    // All four are required; on false, those that were found stay set.
    return !name.IsEmpty() && !monitorName.IsEmpty() && !description.IsEmpty() &&
           !protocol.IsEmpty();
}
