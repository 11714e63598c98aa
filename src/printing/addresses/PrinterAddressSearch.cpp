// Printer: the device-address search that every caller in the driver family
// uses, trying its sources in a fixed order and saying how it ended.
#include "printing/Printer.h"

#include "errors/CPException.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/WinError.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/IPAddressUtility.h"
#include "printing/PrintDriver.h"
#include "printing/addresses/BiDiSchemaQuery.h"
#include "xml/XmlLiteWrapper.h"

namespace {

using Status = Printer::_GetPrinterIpOrHostNameStatusEnum_cpp;

constexpr const win::WCHAR* kAddressPath = u"/KelvoQueueProperties/IpOrHostName";
constexpr const win::WCHAR* kAddressOverriddenPath =
    u"/KelvoQueueProperties/IpOrHostNameManuallyOverridden";
constexpr const win::WCHAR* kUniversalPrintClassDriver = u"Universal Print Class Driver";
constexpr const win::WCHAR* kLocalMonitor = u"Local Monitor";
// The bidi answer fills at most this many bytes.
constexpr win::DWORD kBidiBufferBytes = 2000;

// The callers' text outputs are optional; these two helpers keep the null test in one place.
void emptyIfGiven(CXString* text) {
    if (text != nullptr) {
        text->Empty();
    }
}

void copyIfGiven(CXString* out, const CXString& text) {
    if (out != nullptr) {
        *out = text;
    }
}

} // namespace

// Wraps SearchDeviceAddress: clears the outputs, reports a CPException instead of passing it on
// from the search, and settles the final status.
CXString Printer::GetPrinterIpOrHostNameFromPortOrBiDiSchemaStandardMethod(
    bool skipQueueProperties, CXString* portName, CXString* monitorName, CXString* portDescription,
    _GetPrinterIpOrHostNameStatusEnum_cpp* status) {
    // Cleared up front because the search fills the names only after it has asked the port; an
    // earlier exit leaves them empty.
    emptyIfGiven(portName);
    emptyIfGiven(monitorName);
    emptyIfGiven(portDescription);
    if (status != nullptr) {
        *status = AddressStatusNotFound;
    }
    CXString address;
    // The search writes through references, so after an exception this still holds the last status
    // it had set, and address whatever had been found.
    Status reached = AddressStatusNotFound;
    try {
        SearchDeviceAddress(skipQueueProperties, address, portName, monitorName, portDescription,
                            reached);
    } catch (const CPException& caught) {
        CPException::reportAndProcessCaughtException(
            caught,
            DebugContextReference(
                __FILE__, __LINE__,
                "Printer::GetPrinterIpOrHostNameFromPortOrBiDiSchemaStandardMethod",
                KC_UTILDLL | KC_ERR),
            "Exception getting IP or HostName.");
    }
    // Applied to the address from whichever source, so a URL-ready IPv6 form is not handed to
    // callers.
    address = IPAddressUtility::UnescapeUrlReadyIpOrHostname(address);
    // A non-blank address overrides whatever the search had noted. This matters for the WSD and
    // E_HANDLE branches, which can find an address while status still says
    // AddressStatusNoPortAddress.
    if (status != nullptr) {
        *status = address.IsBlank() ? reached : AddressStatusFound;
    }
    return address;
}

CXString Printer::GetPrinterIpOrHostNameFromPortOrBiDiSchemaStandardMethod(
    const CXString& queueName, bool skipQueueProperties, CXString* portName, CXString* monitorName,
    CXString* portDescription, _GetPrinterIpOrHostNameStatusEnum_cpp* status) {
    // OpenPrinterW takes a writable string pointer, so the const argument is copied first.
    CXString name(queueName);
    win::HANDLE handle = nullptr;
    if (!win::OpenPrinterW(name.GetBuffer(0), &handle, nullptr)) {
        return CXString();
    }
    Printer queue;
    queue.SetPrinterHandle(handle, true);
    return queue.GetPrinterIpOrHostNameFromPortOrBiDiSchemaStandardMethod(
        skipQueueProperties, portName, monitorName, portDescription, status);
}

// Returns whether the manual override applies, not whether it holds an address. With the flag at
// "1" and a blank address it returns true and leaves status alone, and the search ends there.
bool Printer::TakeStoredAddress(CXString& address,
                                _GetPrinterIpOrHostNameStatusEnum_cpp& status) const {
    const CXString text = QueuePropertiesText();
    XmlLiteWrapper document;
    if (text.IsEmpty() || win::FAILED(document.LoadXmlStringAsReadOnly(text))) {
        return false;
    }
    XmlLiteWrapper::Query stored(kAddressPath);
    XmlLiteWrapper::Query overridden(kAddressOverriddenPath);
    document.AttachQuery(&stored);
    document.AttachQuery(&overridden);
    // A document that breaks off is no document: its flag is not believed.
    if (!document.RunAttachedQueries() || overridden.GetAtMostOne().Compare(u"1") != 0) {
        return false;
    }
    address = stored.GetAtMostOne();
    if (!address.IsBlank()) {
        status = AddressStatusFound;
    }
    return true;
}

// Tries the stored override, the port, a WSD lookup and last the bidi channel. The checks before
// the port each end the search with a status of their own.
void Printer::SearchDeviceAddress(bool skipQueueProperties, CXString& address,
                                  CXString* portNameOut, CXString* monitorNameOut,
                                  CXString* portDescriptionOut,
                                  _GetPrinterIpOrHostNameStatusEnum_cpp& status) {
    if (!IsValidHandle(handle_)) {
        status = AddressStatusInvalidHandle;
        return;
    }
    // The skip flag is tested first, so the document is not even read when the caller asks to
    // leave it out.
    if (!skipQueueProperties && TakeStoredAddress(address, status)) {
        return;
    }
    // For this driver neither port nor device is asked, and the callers' name outputs stay empty.
    if (PrintDriver().GetDriverName(handle_).Compare(kUniversalPrintClassDriver) == 0) {
        status = AddressStatusUniversalPrintClassDriver;
        return;
    }
    // Needed further down to classify the port monitor and to bind the bidi query, so nothing past
    // this point works without it.
    CXString queueName;
    if (!GetPrinterName(handle_, queueName)) {
        status = AddressStatusNoQueueName;
        return;
    }

    CXString portName;
    CXString monitorName;
    CXString portDescription;
    // A port that answers with blank text counts as no address. The names it filled in are used
    // below either way.
    const bool fromPort =
        GetPrinterIPOrHostFromPort(handle_, address, portName, monitorName, portDescription) &&
        !address.IsBlank();
    if (fromPort) {
        status = AddressStatusFound;
    } else if (monitorName.Compare(kLocalMonitor) == 0) {
        status = AddressStatusLocalPort;
    } else if (IsUsbPrinter()) {
        status = AddressStatusUsbPort;
    } else {
        status = AddressStatusNoPortAddress;
    }
    copyIfGiven(portNameOut, portName);
    copyIfGiven(monitorNameOut, monitorName);
    copyIfGiven(portDescriptionOut, portDescription);

    // This runs even after a local or USB status was set. If the WSD lookup finds nothing, that
    // status still decides whether the search goes on.
    if (!fromPort && GetPortMonitorTypeEnumFromPort(queueName, portName, monitorName,
                                                    portDescription) == PortMonitorTypeWsd) {
        address = GetPrinterIpOrHostNameFromWsdPortViaReverseEngineering(portName);
        if (!address.IsBlank()) {
            return;
        }
    }
    // Of the four statuses possible here, only AddressStatusNoPortAddress goes on to the bidi
    // query.
    if (fromPort || status == AddressStatusLocalPort || status == AddressStatusUsbPort) {
        return;
    }

    // The port or WSD step may have left white space, which is blank but not empty; it must not
    // survive a failed query.
    address.Empty();
    BiDiSchemaQuery bidi;
    win::WCHAR answer[kBidiBufferBytes / sizeof(win::WCHAR)] = {};
    // The size passed is 2000 bytes, that is 1000 units with the terminator. On failure the answer
    // is not taken over and address stays empty.
    const win::HRESULT asked = bidi.GetRawIpOrHostName(queueName, answer, sizeof(answer));
    if (win::SUCCEEDED(asked)) {
        address = answer;
    }
    if (!address.IsBlank()) {
        status = AddressStatusFound;
    }
    // E_FAIL includes the case of a device that returned no item. Other failures, E_HANDLE among
    // them, keep AddressStatusNoPortAddress.
    if (asked == win::E_FAIL) {
        status = AddressStatusBidiFailed;
    } else if (asked == win::E_HANDLE) {
        // An invalid-handle result leads to one last attempt by queue name. Status is not updated
        // here; the calling method sets it to found if this yields an address.
        address = GetPrinterIpOrHostNameForWin2000TypeIPPPrinterOnServer(queueName);
    }
}
