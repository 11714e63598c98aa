// The hosting application's side of the assertion facility: whether failed
// assertions are processed synchronously, which action one takes by default,
// and the user's choice when the host may ask.
#pragma once

#include "CorvaneExport.h"
#include "errors/AssertionFacilityRecords.h"

namespace KelvoAssertion {

class KELVO_API IAssertionFacilityHost {
public:
    constexpr IAssertionFacilityHost() noexcept = default;
    constexpr IAssertionFacilityHost(IAssertionFacilityHost&&) noexcept {}
    // An interface has nothing to move.
    IAssertionFacilityHost& operator=(IAssertionFacilityHost&&) noexcept { return *this; }
    virtual ~IAssertionFacilityHost();

    virtual bool areAssertionsProcessedSynchronously() const = 0;
    virtual DefaultsAndOverridesForAssertionAction
    GetDefaultsAndOverridesForAssertionAction(AssertionActionEnum defaultAction, bool firstFlag,
                                              bool secondFlag, bool thirdFlag, bool fourthFlag) = 0;
    // Shows the assertion when the record asks for it; returns the chosen action.
    virtual AssertionActionEnum
    requestAssertionAction(const InitialAssertionProcessingResults& results, bool flag) = 0;
};

} // namespace KelvoAssertion
