// The print ticket, as the driver family's other modules reach it. Exported
// for them; this library declares its layout (the virtual destructor and 23
// operations) and never calls them. Its one operation with a body names the
// print ticket's name-space prefixes.
#pragma once

#include "CorvaneExport.h"
#include "text/CPString.h"

#include <cstdint>

class KELVO_API IPrintTicketAccess {
public:
    IPrintTicketAccess() = default;
    virtual ~IPrintTicketAccess();

    // Operations the driver family's other modules define and call; this
    // library fixes only their number and order.
    virtual void Slot1() = 0;
    virtual void Slot2() = 0;
    virtual void Slot3() = 0;
    virtual void Slot4() = 0;
    virtual void Slot5() = 0;
    virtual void Slot6() = 0;
    virtual void Slot7() = 0;
    virtual void Slot8() = 0;
    virtual void Slot9() = 0;
    virtual void Slot10() = 0;
    virtual void Slot11() = 0;
    virtual void Slot12() = 0;
    virtual void Slot13() = 0;
    virtual void Slot14() = 0;
    virtual void Slot15() = 0;
    virtual void Slot16() = 0;
    virtual void Slot17() = 0;
    virtual void Slot18() = 0;
    virtual void Slot19() = 0;
    virtual void Slot20() = 0;
    virtual void Slot21() = 0;
    virtual void Slot22() = 0;
    virtual void Slot23() = 0;

    enum PrintTicketNamespace : std::int32_t {
        NAMESPACE_PSK = 0,
        NAMESPACE_NS000X = 1,
        NAMESPACE_XSI = 2,
        NAMESPACE_XSD = 3,
        NAMESPACE_PSF = 4,
        NAMESPACE_PSF2 = 5,
        NAMESPACE_PSKV11 = 6,
        NAMESPACE_PSKV12 = 7,
    };

    // "psk", "ns000x", "xsi", "xsd", "psf", "psf2", "pskv11", "pskv12";
    // empty text for any other value.
    static CPString GetPrintTicketNamespaceDisplayStringFromEnum(PrintTicketNamespace value);

protected:
    IPrintTicketAccess(const IPrintTicketAccess&) = default;
    IPrintTicketAccess& operator=(const IPrintTicketAccess&) = default;
};
