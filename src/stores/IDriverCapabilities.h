// What the installed driver states about itself that the user's settings
// depend on: the permitted length range of a secure-print passcode, which is
// part of the passcode property's name. KelvoDriverPropertyBag implements it
// from the capabilities document.
#pragma once

#include "CorvaneExport.h"

class KELVO_API IDriverCapabilities {
public:
    IDriverCapabilities() = default;
    virtual ~IDriverCapabilities();

    // True, with both bounds set, when the driver states the range; false
    // with both left as they were otherwise.
    virtual bool GetSecurePrintPasscodeLengthCapabilities(unsigned int& minimum,
                                                          unsigned int& maximum) const = 0;

protected:
    IDriverCapabilities(const IDriverCapabilities&) = default;
    IDriverCapabilities& operator=(const IDriverCapabilities&) = default;
};
