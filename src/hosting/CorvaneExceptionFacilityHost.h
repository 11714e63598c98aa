// The library's host of the exception facility. It hands the facility's
// questions to the desktop: on this headless desktop no question is shown, so
// a throw never breaks into a debugger and the report of a caught exception
// lets the program continue after its catch block.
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

// The host of gGlobalExceptionFacility; constant data of the image.
extern KELVO_API CorvaneExceptionFacilityHost gCorvaneExceptionFacilityHost;
