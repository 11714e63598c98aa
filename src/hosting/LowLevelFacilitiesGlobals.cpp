#include "hosting/LowLevelFacilitiesGlobals.h"

#include "configuration/RuntimeConfiguration.h"
#include "diagnostics/XUnitTestFacility.h"
#include "errors/AssertionFacility.h"
#include "errors/ExceptionFacility.h"
#include "logging/LoggingFacility.h"
#include "logging/LoggingFacilityLock.h"
#include "logging/LoggingRebuildGate.h"

#include <functional>

namespace LowLevelFacilitiesGlobals {

namespace {

// Steps 1 to 5 of the rebuild; the runtime configuration's own step is given.
// The gate stays closed from before the old logging configuration goes
// until the logging facility holds the new one. The background worker does
// not pass the gate: it is stopped first, once the gate holds every logging
// thread back, so its last pass writes all that was queued and nothing runs
// on the old destinations when the runtime configuration frees them.
void rebuildAll(const std::string& caller,
                const std::function<void()>& rebuildRuntimeConfiguration) {
    {
        const KelvoLogging::LoggingRebuildGate::Closure closed;
        gGlobalLoggingFacility.stopBackgroundWorkerAfterItsLastPass();
        gGlobalUnitTestFacility.reinitializeDueToContextChange();
        rebuildRuntimeConfiguration();
        gGlobalLoggingFacility.reinitializeDueToContextChange(
            caller, gGlobalRuntimeConfiguration.getLoggingConfiguration());
    }
    gGlobalAssertionFacility.reinitializeDueToContextChange();
    gGlobalExceptionFacility.reinitializeDueToContextChange();
}

void startWithRebuild(const std::string& caller,
                      const std::function<void()>& rebuildRuntimeConfiguration) {
    const KelvoLogging::LoggingFacilityLock lock;
    gGlobalLoggingFacility.prepareToReinitializeDueToContextChange(caller);
    rebuildAll(caller, rebuildRuntimeConfiguration);
    notifyGlobalFacilitiesApplicationSessionStarted(caller);
}

} // namespace

void reinitializeGlobalFacilitiesDueToContextChange(const std::string& caller) {
    const KelvoLogging::LoggingFacilityLock lock;
    rebuildAll(caller, [] { gGlobalRuntimeConfiguration.reinitializeDueToContextChange(); });
}

void notifyGlobalFacilitiesApplicationSessionStarted(const std::string& caller) {
    const KelvoLogging::LoggingFacilityLock lock;
    gGlobalUnitTestFacility.notifyApplicationSessionStarted();
    gGlobalRuntimeConfiguration.notifyApplicationSessionStarted();
    gGlobalLoggingFacility.notifyApplicationSessionStarted(caller);
    gGlobalAssertionFacility.notifyApplicationSessionStarted();
    gGlobalExceptionFacility.notifyApplicationSessionStarted();
}

void startApplicationSessionForGlobalFacilities(const std::string& caller) {
    const KelvoLogging::LoggingFacilityLock lock;
    if (gGlobalRuntimeConfiguration.hasContextInformationChangedSinceInitialized()) {
        gGlobalLoggingFacility.prepareToReinitializeDueToContextChange(caller);
        reinitializeGlobalFacilitiesDueToContextChange(caller);
    }
    notifyGlobalFacilitiesApplicationSessionStarted(caller);
}

void startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
    const std::string& caller, const std::string& configuration, const std::string& description) {
    startWithRebuild(caller, [&] {
        gGlobalRuntimeConfiguration.reinitializeDueToContextChange(configuration, description);
    });
}

void startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
    const std::string& caller, std::istream& configuration, const std::string& description) {
    startWithRebuild(caller, [&] {
        gGlobalRuntimeConfiguration.reinitializeDueToContextChange(configuration, description);
    });
}

void startApplicationSessionForGlobalFacilitiesAndRestoreOriginalConfiguration(
    const std::string& caller) {
    startWithRebuild(caller, [] { gGlobalRuntimeConfiguration.reinitializeDueToContextChange(); });
}

void endApplicationSessionForGlobalFacilities(const std::string& caller) {
    const KelvoLogging::LoggingFacilityLock lock;
    gGlobalLoggingFacility.notifyApplicationSessionEnded(caller);
}

void endApplicationSessionForGlobalFacilitiesPriorToApplicationExit(const std::string& caller) {
    endApplicationSessionForGlobalFacilities(caller);
}

} // namespace LowLevelFacilitiesGlobals
