// The driver family's host of the assertion facility: assertions are processed
// synchronously, the default action follows the facility's flags, and the
// user is asked through the desktop utilities when the record allows it.
#pragma once

#include "CorvaneExport.h"
#include "errors/IAssertionFacilityHost.h"

class CorvanePlatformUtilities;

class KELVO_API CorvaneAssertionFacilityHost : public KelvoAssertion::IAssertionFacilityHost {
public:
    explicit constexpr CorvaneAssertionFacilityHost(CorvanePlatformUtilities& platform) noexcept
        : platform_(&platform) {}
    constexpr CorvaneAssertionFacilityHost(CorvaneAssertionFacilityHost&& other) noexcept
        : platform_(other.platform_) {}
    ~CorvaneAssertionFacilityHost() override;

    bool areAssertionsProcessedSynchronously() const override;
    // {action, no override, override action 1, ask the user}; without the first
    // flag the user is not asked; with it but without both the second and the
    // third flag the action becomes 1 (ignore and continue). The fourth flag is
    // not used.
    KelvoAssertion::DefaultsAndOverridesForAssertionAction
    GetDefaultsAndOverridesForAssertionAction(KelvoAssertion::AssertionActionEnum defaultAction,
                                              bool firstFlag, bool secondFlag, bool thirdFlag,
                                              bool fourthFlag) override;
    KelvoAssertion::AssertionActionEnum
    requestAssertionAction(const KelvoAssertion::InitialAssertionProcessingResults& results,
                           bool flag) override;

private:
    [[maybe_unused]] CorvanePlatformUtilities* platform_; // kept for the host; nothing uses it
};

// Holds the host of gGlobalAssertionFacility, constant data of the image, and
// never destroys it: an assertion in a destructor that runs late at exit
// still reaches a whole host.
union CorvaneAssertionFacilityHostHolder {
    CorvaneAssertionFacilityHost host;
    explicit constexpr CorvaneAssertionFacilityHostHolder(
        CorvanePlatformUtilities& platform) noexcept
        : host(platform) {}
    ~CorvaneAssertionFacilityHostHolder() {}
};

extern KELVO_API CorvaneAssertionFacilityHostHolder gCorvaneAssertionFacilityHostHolder;
