// The print system's device capabilities document, as the driver family's
// other modules reach it. Exported for them; this library declares its layout
// (the virtual destructor and 20 operations) and never calls it.
#pragma once

#include "CorvaneExport.h"

class KELVO_API IPrintDeviceCapabilities {
public:
    IPrintDeviceCapabilities() = default;
    virtual ~IPrintDeviceCapabilities();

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

protected:
    IPrintDeviceCapabilities(const IPrintDeviceCapabilities&) = default;
    IPrintDeviceCapabilities& operator=(const IPrintDeviceCapabilities&) = default;
};
