// One print queue as the library reaches it through the spooler: a queue
// handle, opened with the access asked for or taken from a caller, with the
// knowledge of whether this object owns it; the queue's facts (name, driver,
// its PRINTER_INFO blocks of any level), its printer data, its system default
// device mode, and the machine-wide printer questions (the user's default
// printer, the local queues, a queue of a built-in driver).
//
// Ownership: the object closes a handle it owns when it is done with it. A
// copy of an owning object shares the ownership: the handle is closed once,
// by the last holder that still owns it. A handle taken out with
// GetPrinterHandle(true) is closed by no holder any more. A handle given to
// the constructor, or to SetPrinterHandle without ownership, is never closed.
//
// Queue-name overloads open a temporary handle for the call: readers at the
// spooler's default access, writers and deleters with PRINTER_ALL_ACCESS; a
// failure to open is a false result. Queries and writes never raise; the
// opens that raise do so with CPExceptionPrinterFailure, the last-error value
// carried in it.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/spooler/PrinterHandles.h"
#include "text/CXString.h"

#include <memory>

class ByteBuffer;

class KELVO_API Printer {
public:
    // The caller's expectation of a failing GetPrinterW in GetPrinterInfo;
    // every failure is a false result whatever the policy.
    enum AssertionPolicyEnum {
        NO_FAILURE_EXPECTED = 0,
        ANY_FAILURE_EXPECTED = 1,
        ONLY_ACCESS_DENIED_EXPECTED = 2,
    };

    // No handle (INVALID_HANDLE_VALUE), not owned.
    Printer() noexcept;
    // Keeps the caller's handle without owning it.
    explicit Printer(win::HANDLE printer) noexcept;
    // Opens the queue with PRINTER_ALL_ACCESS, or at the spooler's default
    // access; raises as CreateHandle does.
    Printer(const win::WCHAR* queueName, bool allAccess);
    Printer(const Printer& other) noexcept;
    Printer& operator=(const Printer& other) noexcept;
    virtual ~Printer();

    // Handle management. Every open keeps the handle only when it opened
    // one: a valid handle this object owned is closed first, the new one is
    // owned and returned.
    win::HANDLE CreateHandle(const win::WCHAR* queueName, win::PRINTER_DEFAULTSW* defaults);
    win::HANDLE CreateHandle(const win::WCHAR* queueName);
    // A new handle to the queue of other; raises when other is the handle
    // this object owns, or when its queue cannot be named.
    win::HANDLE CreateHandle(win::HANDLE other, win::PRINTER_DEFAULTSW* defaults);
    win::HANDLE CreateAllAccessHandle(const win::WCHAR* queueName);
    win::HANDLE CreateAllAccessHandle(win::HANDLE other);
    // INVALID_HANDLE_VALUE, and the object unchanged, when the open fails.
    win::HANDLE TryToCreateHandle(const win::WCHAR* queueName, win::PRINTER_DEFAULTSW* defaults);
    win::HANDLE TryToCreateHandle(const win::WCHAR* queueName);
    // PRINTER_ALL_ACCESS when the queue grants it, else the default access;
    // raises with the second open's error when both fail.
    win::HANDLE CreateGreatestAccessHandleAllowed(const win::WCHAR* queueName);
    // The handle (INVALID_HANDLE_VALUE for none); with releaseOwnership the
    // caller becomes responsible for closing it.
    win::HANDLE GetPrinterHandle(bool releaseOwnership);
    void SetPrinterHandle(win::HANDLE printer, bool takeOwnership);
    // Whether the object owned its handle; an owned valid handle is let go
    // (closed when no other holder shares it).
    bool ClosePrinterHandleIfOwned();
    static bool IsValidHandle(win::HANDLE printer) noexcept;
    bool IsValidHandle() const noexcept;

    // Queue facts.
    static bool GetPrinterInfo(win::HANDLE printer, win::DWORD level, ByteBuffer& block,
                               AssertionPolicyEnum policy);
    bool GetPrinterInfo(win::DWORD level, ByteBuffer& block) const;
    static bool GetPrinterInfo(const win::WCHAR* queueName, win::DWORD level, ByteBuffer& block);
    // The queue's name from its level-4 printer information: true with the
    // name, or false with the name emptied.
    static bool GetPrinterName(win::HANDLE printer, CXString& name);
    bool GetPrinterName(CXString& name) const;
    static bool GetPrintDriverName(win::HANDLE printer, CXString& driverName);
    bool GetPrintDriverName(CXString& driverName) const;
    static bool SetPrinterInfo(win::HANDLE printer, win::DWORD level, win::BYTE* block,
                               win::DWORD command);
    bool SetPrinterInfo(win::DWORD level, win::BYTE* block, win::DWORD command) const;
    static bool SetPrinterInfo(const win::WCHAR* queueName, win::DWORD level, win::BYTE* block,
                               win::DWORD command);
    // "PrinterDriverData": the printer-data key of the driver's own values.
    static const win::WCHAR* GetPrinterDriverDataKeyName() noexcept;

    // Printer data. Reads size the value first and retry while it keeps
    // changing size (at most 7 spooler calls); a value of zero bytes reads as
    // missing. type is 0xFFFFFFFF until the spooler reports one.
    static bool GetPrinterDataExW(win::HANDLE printer, const win::WCHAR* keyName,
                                  const win::WCHAR* valueName, ByteBuffer& data, win::DWORD& type);
    bool GetPrinterDataExW(const win::WCHAR* keyName, const win::WCHAR* valueName, ByteBuffer& data,
                           win::DWORD& type) const;
    static bool GetPrinterDataExW(const win::WCHAR* queueName, const win::WCHAR* keyName,
                                  const win::WCHAR* valueName, ByteBuffer& data, win::DWORD& type);
    bool GetPrinterDataW(const win::WCHAR* valueName, ByteBuffer& data, win::DWORD& type) const;
    static bool GetPrinterDataW(win::HANDLE printer, const win::WCHAR* valueName, ByteBuffer& data,
                                win::DWORD& type);
    static bool GetPrinterDataW(const win::WCHAR* queueName, const win::WCHAR* valueName,
                                ByteBuffer& data, win::DWORD& type);
    // The value as text up to its first zero unit (a value without one whole);
    // empty when missing.
    CXString GetPrinterDataString(const win::WCHAR* keyName, const win::WCHAR* valueName) const;
    // True only for a value of exactly 4 bytes (little-endian); out unchanged
    // otherwise.
    bool GetPrinterDataDword(const win::WCHAR* keyName, const win::WCHAR* valueName,
                             win::DWORD& out) const;

    // Writes: true when the status is 0, which is also left as the last-error
    // value. A write of the type and bytes already stored is skipped.
    static bool SetPrinterDataExW(win::HANDLE printer, const win::WCHAR* keyName,
                                  const win::WCHAR* valueName, win::DWORD type, void* data,
                                  win::DWORD size);
    bool SetPrinterDataExW(const win::WCHAR* keyName, const win::WCHAR* valueName, win::DWORD type,
                           void* data, win::DWORD size) const;
    static bool SetPrinterDataExW(const win::WCHAR* queueName, const win::WCHAR* keyName,
                                  const win::WCHAR* valueName, win::DWORD type, void* data,
                                  win::DWORD size);
    static bool SetPrinterDataW(win::HANDLE printer, const win::WCHAR* valueName, win::DWORD type,
                                void* data, win::DWORD size);
    bool SetPrinterDataW(const win::WCHAR* valueName, win::DWORD type, void* data,
                         win::DWORD size) const;
    static bool SetPrinterDataW(const win::WCHAR* queueName, const win::WCHAR* valueName,
                                win::DWORD type, void* data, win::DWORD size);
    // REG_SZ, the text's units with their terminating zero unit.
    bool SetPrinterDataString(const win::WCHAR* valueName, CXString text) const;
    static bool SetPrinterDataString(win::HANDLE printer, const win::WCHAR* valueName,
                                     CXString text);

    // Deletes: true when the spooler answers 0.
    static bool DeletePrinterDataExW(win::HANDLE printer, const win::WCHAR* keyName,
                                     const win::WCHAR* valueName);
    static bool DeletePrinterDataW(win::HANDLE printer, const win::WCHAR* valueName);
    bool DeletePrinterDataW(const win::WCHAR* valueName) const;
    static bool DeletePrinterDataW(const win::WCHAR* queueName, const win::WCHAR* valueName);

    // Machine-wide questions.
    // The default printer of the calling thread's security context; empty
    // when none is set or the spooler cannot say.
    static CXString GetDefaultPrinterName();
    // The records of EnumPrintersW into out; their number, 0 on any failure.
    static int EnumeratePrinters(win::DWORD flags, win::WCHAR* name, win::DWORD level,
                                 ByteBuffer& out);
    // The first local printer (in the spooler's order) whose driver is
    // "Microsoft XPS Document Writer v4" or "Microsoft Print To PDF", compared
    // without regard to case; empty when there is none or listing fails.
    static CXString GetNameOfABuiltInMicrosoftPrinter();
    // A Windows separator page is chosen for the queue.
    bool IsMSSeparatorPageSelected() const;
    // The queue's "V4_GUID_Printer_Name" printer data as text; empty when
    // missing. The handle is neither taken over nor closed.
    static CXString GetV4GuidPrinterNameByReverseEngineering(win::HANDLE printer);

    // The queue's global default device mode (printer information level 8).
    // It carries driver-private bytes.
    bool IsOemDmPresentInSystemDefaultDevmode() const;
    // The bytes of the level-8 block as fetched; 0 when no size was reported.
    win::DWORD GetSizeOfSystemDefaultDevmode() const;
    // Replaces it with an empty 220-byte DEVMODEW; false, without a spooler
    // call, for a null or invalid handle.
    static bool SetDummySystemDefaultDevmode(win::HANDLE printer);

    // The kind of port a queue prints to, as GetPortMonitorTypeEnumFromPort
    // sorts it. The numbers reach callers of the exported queue-address
    // functions and never change.
    enum _PortMonitorTypeEnum_cpp : win::DWORD {
        PortMonitorTypeUnknown = 0,
        PortMonitorTypeOther = 1,
        PortMonitorTypeRemoteConnection = 2,
        PortMonitorTypeTerminalServices = 3,
        PortMonitorTypeUsb = 4,
        PortMonitorTypeFile = 5,
        PortMonitorTypePortPrompt = 6,
        PortMonitorTypeCom = 7,
        PortMonitorTypeLpt = 8,
        PortMonitorTypeNul = 9,
        PortMonitorTypeLocalOther = 10,
        PortMonitorTypeLocalOtherColon = 11,
        PortMonitorTypeStandardTcpIp = 12,
        PortMonitorTypeWsd = 13,
        PortMonitorTypeWsdIpp = 14,
        PortMonitorTypeInternetPort = 15,
    };

    // Queue kinds. Each answers false, never raises, when the spooler cannot
    // say.
    // A queue of this machine (level 4 without a server name).
    static bool AlwaysRendersLocally(win::HANDLE printer);
    // A connection to a queue on another machine (level 4 with a server
    // name); the name overload opens a temporary handle at default access.
    static bool IsRemotePrinterConnection(win::HANDLE printer);
    static bool IsRemotePrinterConnection(const win::WCHAR* queueName);
    bool IsRemotePrinterConnection() const;
    // A Windows 2000 style IPP connection ("\\http:", "\\https:" or
    // "ipp:\" in the queue name, without regard to case).
    bool IsWin2000TypeIppPrinter() const;
    // The queue prints to a port named "USB" and three more characters.
    bool IsUsbPrinter() const;
    // Sorts a port by the queue's name, the port's name, its monitor's name
    // and its description; a pure function of the four texts.
    static _PortMonitorTypeEnum_cpp GetPortMonitorTypeEnumFromPort(CXString printerName,
                                                                   CXString portName,
                                                                   const CXString& monitorName,
                                                                   const CXString& portDescription);

protected:
    // The status of the last GetPrinterDataExW call of a fetch with retries.
    static win::DWORD CallGetPrinterDataExWithRetries(win::HANDLE printer,
                                                      const win::WCHAR* keyName,
                                                      const win::WCHAR* valueName, ByteBuffer& data,
                                                      win::DWORD& type);
    // The write's status, or 0 when the stored value already has this type
    // and these bytes.
    static win::DWORD SetPrinterDataExWrapper(win::HANDLE printer, const win::WCHAR* keyName,
                                              const win::WCHAR* valueName, win::DWORD type,
                                              const win::BYTE* data, win::DWORD size);

private:
    class SharedOwnership;
    friend class PrinterPortMonitorsAccess;

    // The registry path of the spooler's port monitors under root: the
    // machine's own key, or with a module of a clustered spooler resource
    // (".../Drivers/<resource>/...") that resource's monitors key.
    bool GetMonitorsSubKeyPath(win::HKEY root, win::HMODULE module, CXString& path) const;

    static bool GetPrinterInfo2AndConvertToPrinterInfo5(win::HANDLE printer, ByteBuffer& block);
    // Closes (or lets go of the share in) a valid handle this object owns.
    void ReleaseOwnedHandle() noexcept;
    void KeepOwned(win::HANDLE printer);
    [[noreturn]] static void RaiseOpenFailure(const char* function, const char* format,
                                              const win::WCHAR* queueName, win::DWORD error);

    win::HANDLE handle_;
    bool owned_;
    // Shared by the copies of an owning object; null when not owned.
    std::shared_ptr<SharedOwnership> ownership_;

public:
    // The queue-properties document: what the driver family knows of the
    // queue's device, one XML document (root "KelvoQueueProperties", one
    // child element a fact) in the printer data "QueueProperties" /
    // "KelvoQueueProperties", as UTF-16 text. Every call reads it afresh; a
    // missing, empty, unreadable or malformed document is no document. None
    // of these raise.

    // The text of the first element at "/KelvoQueueProperties/" + name
    // (appended unchanged, so a "/" in it goes deeper); empty when there is
    // none. No spooler call without a valid handle.
    CXString GetStringFromQueuePropertyBagKelvoQueueProperties(const CXString& elementName) const;
    // The "GlobalPrintDriver" element is exactly "1".
    bool IsGlobalPrintDriver() const;
    CXString GetTelemetryData() const;
    // The queue device's SNMP read community, never blank: the document's
    // "SnmpReadCommunityName" when "SnmpReadCommunityNameManuallyOverridden"
    // is exactly "1" (unless skipDocument), else the "SNMP Community" of the
    // queue's first standard TCP/IP port, else "public". fromPort, when
    // given, says whether the port's value was taken.
    CXString GetSnmpCommunityStringStandardMethod(bool skipDocument, bool* fromPort) const;

protected:
    // The stored document's bytes; empty when missing, empty or unreadable.
    ByteBuffer GetKelvoQueuePropertiesXml() const;

private:
    // The stored document as text up to its first zero unit.
    CXString QueuePropertiesText() const;
    // The "SNMP Community" of the queue's first port; empty when there is
    // none. Raises what the registry and spooler readers raise.
    CXString PortSnmpCommunity() const;

private:
    // The device address the queue's standard TCP/IP or WSD port monitor
    // knows: its "HostName", else its "IPAddress", else for a WSD port the
    // address Function Discovery has for the monitor's "DeviceID". block is
    // the queue's PRINTER_INFO_2 when the caller has it (null: read here).
    // Only connections and local WSD ports are asked; the other local ports
    // keep their address in the registry. True with a non-empty address;
    // false when none is found, the address emptied once the monitor was
    // reached and untouched before. Never raises.
    friend class PrinterTcpMonitorAddressAccess;
    static bool GetRawIpOrHostNameFromTcpMon(win::HANDLE printer, CXString& address,
                                             win::PRINTER_INFO_2W* block);

    // The device address behind the queue's port, by the port's kind: the
    // maker's mobile port (its registry key), Novell iPrint ports (the
    // queue's printer data), the Windows Internet port (its URL), Windows
    // 2000 style IPP connections (the server in the queue's name), and any
    // other port through its standard TCP/IP monitor, then the monitors'
    // port keys of this machine's registry.
protected:
    // True with the address (unescaped, never blank). The port name, its
    // monitor's name and description are emptied first and set as soon as
    // they are known, false result or not. Raises only what
    // GetRawIpOrHostNameFromTcpMon raises.
    bool GetPrinterIPOrHostFromPort(win::HANDLE printer, CXString& address, CXString& portName,
                                    CXString& monitorName, CXString& portDescription);

public:
    // The queue's port on its print server from the queue-properties
    // document's "PortInfo" ("Name,...;MonitorName,...;Description,...;
    // Protocol,..."): each key given replaces its output, the others keep
    // the caller's values. True when all four outputs are non-empty. Never
    // raises.
    bool GetServerPortInfo(CXString& name, CXString& monitorName, CXString& description,
                           CXString& protocol) const;

private:
    // The address a Windows 2000 style IPP connection's name gives: its
    // server, lower-cased.
    bool Win2000IppServerAddress(CXString& address) const;
    // The address in the queue's iPrint printer data.
    bool IPrintPortAddress(CXString& address) const;
    // The address in the monitors' port keys of this machine's registry.
    bool MonitorKeysAddress(const CXString& portName, CXString& address) const;

public:
    // The network address (IP address or host name) of the device behind a
    // queue, as every caller in the driver family looks for it.

    // How the address search ended. The numbers reach callers of the
    // exported queue-address functions and never change.
    enum _GetPrinterIpOrHostNameStatusEnum_cpp : win::DWORD {
        AddressStatusFound = 0,
        AddressStatusLocalPort = 1,
        AddressStatusUsbPort = 2,
        AddressStatusNotFound = 100,
        AddressStatusInvalidHandle = 101,
        AddressStatusNoQueueName = 102,
        AddressStatusNoPortAddress = 103,
        AddressStatusBidiFailed = 104,
        AddressStatusUniversalPrintClassDriver = 105,
    };

    // The search on this object's queue: the address the user stored in the
    // queue-properties document (unless skipQueueProperties), else the
    // port's, the WSD port's registry entries', the device's bidi answer, or
    // a Windows 2000 style IPP connection's print server's. Every output may
    // be null; the port texts are emptied and the status set to
    // AddressStatusNotFound first, and the status is AddressStatusFound
    // whenever the address returned is not blank. Raises no CPException: one
    // raised on the way is reported and the search ends with what it had.
    CXString GetPrinterIpOrHostNameFromPortOrBiDiSchemaStandardMethod(
        bool skipQueueProperties, CXString* portName, CXString* monitorName,
        CXString* portDescription, _GetPrinterIpOrHostNameStatusEnum_cpp* status);
    // The same on a queue opened by name; a queue that does not open gives an
    // empty address and leaves the outputs alone.
    static CXString GetPrinterIpOrHostNameFromPortOrBiDiSchemaStandardMethod(
        const CXString& queueName, bool skipQueueProperties, CXString* portName,
        CXString* monitorName, CXString* portDescription,
        _GetPrinterIpOrHostNameStatusEnum_cpp* status);
    // The host of the location URL that the WSD port's device entry keeps in
    // the registry; empty when the port or the device has none.
    static CXString GetPrinterIpOrHostNameFromWsdPortViaReverseEngineering(CXString portName);

    // The one-letter prefix the maker's standard TCP/IP port names start
    // with ("K_10_0_0_5_1"), before the four numbers of the address.
    static constexpr win::WCHAR kMakerPortPrefix = u'K';

private:
    friend class PrinterAddressSearchAccess;

    // The dotted IPv4 address in the name of the port of the shared queue
    // that a Windows 2000 style IPP connection ("\\http://server\share")
    // prints to on its print server; empty when it has none.
    static CXString GetPrinterIpOrHostNameForWin2000TypeIPPPrinterOnServer(CXString queueName);
    // The search's steps up to the final unescaping, raising what they
    // raise; the port texts reach the outputs given once the port is read.
    void SearchDeviceAddress(bool skipQueueProperties, CXString& address, CXString* portName,
                             CXString* monitorName, CXString* portDescription,
                             _GetPrinterIpOrHostNameStatusEnum_cpp& status);
    // Step of the search: the address a user stored, when the document says
    // it was given by hand. False when the search goes on.
    bool TakeStoredAddress(CXString& address,
                           _GetPrinterIpOrHostNameStatusEnum_cpp& status) const;

public:
    // Whether the handle belongs to a queue of this driver family: its
    // driver lists this library's file among its dependent files (compared
    // in lower case). When it does not, or its driver cannot be read, details
    // receives a text for the caller's diagnostics naming the queue and its
    // driver; an invalid handle answers false and leaves details alone.
    // Never raises; what it catches goes to the exception facility.
    static bool TestPrinterHandle(win::HANDLE printer, CXString& details);

private:
    // The driver queries read printer data with the retrying fetch.
    friend class PrintDriver;
};
