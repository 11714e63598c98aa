/*
 * Decides how an assertion is handled: the flags yield a record with an action and whether to ask,
 * and a later request packs the results it is given into a new record for the desktop utilities.
 * The host keeps no record between the calls.
 */
#include "hosting/CorvaneAssertionFacilityHost.h"

#include "hosting/CorvanePlatformUtilities.h"
#include "system/desktop/WindowsDesktopUtilities.h"

using namespace KelvoAssertion;

CorvaneAssertionFacilityHost::~CorvaneAssertionFacilityHost() = default;

bool CorvaneAssertionFacilityHost::areAssertionsProcessedSynchronously() const {
    return true;
}

DefaultsAndOverridesForAssertionAction
CorvaneAssertionFacilityHost::GetDefaultsAndOverridesForAssertionAction(
    AssertionActionEnum defaultAction, bool firstFlag, bool secondFlag, bool thirdFlag, bool) {
    DefaultsAndOverridesForAssertionAction record{defaultAction, false, IGNORE_AND_CONTINUE, true};
    // Flags true, true, false give IGNORE_AND_CONTINUE with asking still on; a false first flag
    // keeps the default action, whatever the other two say.
    if (!firstFlag) {
        record.askTheUser = false;
    } else if (!(secondFlag && thirdFlag)) {
        record.action = IGNORE_AND_CONTINUE;
    }
    return record;
}

AssertionActionEnum CorvaneAssertionFacilityHost::requestAssertionAction(
    const InitialAssertionProcessingResults& results, bool flag) {
    const DefaultsAndOverridesForAssertionAction record{results.action, false, IGNORE_AND_CONTINUE,
                                                        results.askTheUser};
    return WindowsDesktopUtilities().requestAssertionAction(results.title, results.text, record,
                                                            flag);
}

// Only the platform's address is used, which is a constant, so no start-up order between source
// files matters.
constinit CorvaneAssertionFacilityHostHolder
    gCorvaneAssertionFacilityHostHolder(gCorvanePlatformUtilitiesHolder.platform);
