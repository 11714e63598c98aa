// Printer's question to the queue's port monitor for the device address, over
// the monitor's transceive handle.
#include "printing/Printer.h"

#include "platform/spooler/PortTransceiver.h"
#include "printing/CWSDFunctionDiscovery.h"
#include "printing/IPAddressUtility.h"
#include "values/ByteBuffer.h"

#include <cstring>

namespace {

constexpr win::DWORD kLevel2 = 2;
// The monitor answers into 261 units but is told of 520 bytes, so its text
// always leaves a zero unit behind it.
constexpr int kAnswerUnits = 261;
constexpr win::DWORD kAnswerBytes = 520;

bool isWsdPortName(const win::WCHAR* portName) {
    return CXString(portName).Find(u"WSD-") >= 0;
}

// ",XcvPort <port>", or "<server>\,XcvPort <port>" for a connection.
CXString transceiveNameOf(const win::PRINTER_INFO_2W& info) {
    CXString name;
    if (info.pServerName != nullptr && info.pServerName[0] != u'\0') {
        name = CXString(info.pServerName);
        name += u"\\";
    }
    name += u",XcvPort ";
    name += CXString(info.pPortName);
    return name;
}

// A transceive handle on the queue's port, closed on every path.
class PortTransceiveHandle {
public:
    explicit PortTransceiveHandle(CXString name) {
        if (!win::OpenPrinterW(name.GetBuffer(0), &handle_, nullptr)) {
            handle_ = nullptr;
        }
    }
    ~PortTransceiveHandle() {
        if (handle_ != nullptr) {
            win::ClosePrinter(handle_);
        }
    }
    PortTransceiveHandle(const PortTransceiveHandle&) = delete;
    PortTransceiveHandle& operator=(const PortTransceiveHandle&) = delete;

    bool isOpen() const noexcept { return handle_ != nullptr; }

    // The monitor's text for dataName; empty when the call fails or the
    // monitor answers anything but ERROR_SUCCESS.
    CXString answer(const win::WCHAR* dataName) const {
        win::WCHAR text[kAnswerUnits] = {};
        win::DWORD needed = 0;
        win::DWORD status = 0;
        if (!win::XcvDataW(handle_, dataName, nullptr, 0, reinterpret_cast<win::BYTE*>(text),
                           kAnswerBytes, &needed, &status) ||
            status != 0) {
            return CXString();
        }
        text[kAnswerUnits - 1] = u'\0';
        return CXString(text);
    }

private:
    win::HANDLE handle_ = nullptr;
};

} // namespace

bool Printer::GetRawIpOrHostNameFromTcpMon(win::HANDLE printer, CXString& address,
                                           win::PRINTER_INFO_2W* block) {
    ByteBuffer fetched;
    win::PRINTER_INFO_2W info{};
    if (block != nullptr) {
        info = *block;
    } else if (!GetPrinterInfo(printer, kLevel2, fetched, NO_FAILURE_EXPECTED) ||
               fetched.size() < sizeof info) {
        return false;
    } else {
        std::memcpy(&info, fetched.data(), sizeof info);
    }
    if (info.pPortName == nullptr) {
        return false;
    }
    // A local port other than WSD keeps its address in the registry, where
    // the caller reads it; only a connection's monitor is asked for any port.
    const bool wsdPort = isWsdPortName(info.pPortName);
    if (info.pServerName == nullptr && !wsdPort) {
        return false;
    }
    const PortTransceiveHandle transceiver(transceiveNameOf(info));
    if (!transceiver.isOpen()) {
        return false;
    }
    address = CXString();
    for (const win::WCHAR* dataName : {u"HostName", u"IPAddress"}) {
        if (CXString text = transceiver.answer(dataName); !text.IsEmpty()) {
            address = text;
            return true;
        }
    }
    if (!wsdPort) {
        return false;
    }
    // A WSD port's configuration names the device, not its address; an
    // identifier the monitor cannot answer leaves nothing to look up.
    const CXString deviceIdentifier = transceiver.answer(u"DeviceID");
    CXString found;
    if (deviceIdentifier.IsEmpty() ||
        !CWSDFunctionDiscovery::LookUpNetworkAddress(deviceIdentifier, found)) {
        return false;
    }
    address = IPAddressUtility::UnescapeUrlReadyIpOrHostname(found);
    return !address.IsEmpty();
}
