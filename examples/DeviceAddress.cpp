// Finding the device behind a print queue, the search every module of the
// family runs before it talks SNMP or HTTP to a printer: one queue prints to
// a standard TCP/IP port, another to a WSD port whose device the machine's
// WSD provider has found. For each, the standard address search gives the
// device's address, the port's kind, the SNMP read community and the status
// the search ended in. The first line printed says what the example shows,
// the last one sums it up.
#include "platform/machine/PortControl.h"
#include "platform/machine/SpoolerControl.h"
#include "platform/machine/WsdDeviceControl.h"
#include "printing/addresses/QueueAddressFunctions.h"
#include "text/CPString.h"

#include "TemporaryMachine.h"

#include <cstdio>
#include <string>

namespace {

bool setUpQueues() {
    using namespace win::machine;
    const Port tcpPort{
        .name = u"IP_192.168.40.21",
        .monitorName = u"TCPMON.DLL",
        .description = u"Standard TCP/IP Port",
        .configuration = {{u"IPAddress", u"192.168.40.21"}, {u"SNMP Community", u"reception"}}};
    // The WSD provider found this device; its port names it by its UUID.
    const std::u16string uuid = u"4f1c2a77-0d3e-4b6a-9c11-00215a7c3e90";
    const Port wsdPort{.name = u"WSD-7c9e1d44-5b2f-4e0a-8d3c-1a2b3c4d5e6f",
                       .monitorName = u"WSD Port",
                       .description = u"Web Services for Devices",
                       .configuration = {{u"Printer UUID", uuid}}};
    const WsdDevice device{.id = uuid,
                           .ipAddress = WsdDeviceProperty::text(u"fe80::21:5aff:fe7c:3e90"),
                           .locationUrl = u"http://[fe80::21:5aff:fe7c:3e90%2511]:5357/" + uuid};
    return addPort(tcpPort) == 0 && addPort(wsdPort) == 0 && addWsdDevice(device) == 0 &&
           addLocalPrinter({.name = u"Reception Printer",
                            .driverName = u"Kelvo Universal",
                            .portName = tcpPort.name}) == 0 &&
           addLocalPrinter({.name = u"Studio Printer",
                            .driverName = u"Kelvo Universal",
                            .portName = wsdPort.name}) == 0;
}

const char* statusName(int status) {
    switch (status) {
    case 0:
        return "found";
    case 1:
        return "a local port";
    case 2:
        return "a USB port";
    case 103:
        return "the port gave no address";
    case 104:
        return "the bidi query failed";
    default:
        return "not found";
    }
}

const char* portKindName(win::DWORD kind) {
    switch (kind) {
    case 12:
        return "standard TCP/IP";
    case 13:
        return "WSD";
    case 14:
        return "WSD (IPP)";
    default:
        return "other";
    }
}

bool search(const char16_t* queue) {
    win::WCHAR address[256] = {};
    win::WCHAR community[256] = {};
    win::DWORD portKind = 0xFFFFFFFF;
    const int status = GetPrinterIpOrHostNameAndSnmpReadCommunityNameStandardMethod(
        queue, address, &portKind, community, false);
    std::printf("%s: address %s, port kind %lu (%s), SNMP community \"%s\", status %d (%s)\n",
                CPString(queue).utf8Bytes(), CPString(address).utf8Bytes(),
                static_cast<unsigned long>(portKind), portKindName(portKind),
                CPString(community).utf8Bytes(), status, statusName(status));
    return status == 0;
}

} // namespace

int main() {
    std::printf("The device behind a queue on a standard TCP/IP port and behind one on a WSD "
                "port, found by the standard address search with its SNMP community.\n");
    const TemporaryMachine machine;
    if (!setUpQueues()) {
        std::printf("The ports and queues could not be set up.\n");
        return 1;
    }
    int found = 0;
    for (const char16_t* queue : {u"Reception Printer", u"Studio Printer"}) {
        found += search(queue) ? 1 : 0;
    }
    std::printf("Done: %d of 2 devices found; a queue without an address of its own gets "
                "the community \"public\".\n",
                found);
    return found == 2 ? 0 : 1;
}
