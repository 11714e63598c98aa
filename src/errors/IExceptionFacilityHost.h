// The hosting application's side of the exception facility: asked, before an
// exception leaves its throw site, whether the program should break into a
// debugger there, and offered the report of a caught exception to act on.
#pragma once

#include "CorvaneExport.h"

class KELVO_API IExceptionFacilityHost {
public:
    constexpr IExceptionFacilityHost() noexcept = default;
    constexpr IExceptionFacilityHost(IExceptionFacilityHost&&) noexcept = default;
    // A host has no state of its own to hand over.
    IExceptionFacilityHost& operator=(IExceptionFacilityHost&&) noexcept { return *this; }
    virtual ~IExceptionFacilityHost();

    // title is the exception's class name, text the description of the throw
    // site and message. True asks for a debugger break at the throw site.
    virtual bool allowForExceptionDebugOnThrow(const char* title, const char* text) = 0;
    // Shows the report of a caught exception and acts on the user's choice;
    // called inside the handler, it may throw the exception again.
    virtual void reportAndProcessChoiceForCaughtException(const char* title, const char* text) = 0;
};
