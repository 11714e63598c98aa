// The driver family's host of the exception facility. It hands both of the
// facility's questions to the desktop utilities: debugging is offered only
// when a debugger is attached, and a caught exception is shown with the
// choice to go on or to throw it again.
#pragma once

#include "CorvaneExport.h"
#include "errors/IExceptionFacilityHost.h"

class KELVO_API CorvaneExceptionFacilityHost final : public IExceptionFacilityHost {
public:
    constexpr CorvaneExceptionFacilityHost() noexcept = default;
    ~CorvaneExceptionFacilityHost() override;

    bool allowForExceptionDebugOnThrow(const char* title, const char* text) override;
    void reportAndProcessChoiceForCaughtException(const char* title, const char* text) override;
};

// Holds the host of gGlobalExceptionFacility, constant data of the image, and
// never destroys it: a throw from a destructor that runs late at exit still
// reaches a whole host.
union CorvaneExceptionFacilityHostHolder {
    CorvaneExceptionFacilityHost host;
    constexpr CorvaneExceptionFacilityHostHolder() noexcept : host() {}
    ~CorvaneExceptionFacilityHostHolder() {}
};

extern KELVO_API CorvaneExceptionFacilityHostHolder gCorvaneExceptionFacilityHostHolder;
