#include "hosting/LoggingFacility.h"

#include "errors/DebugUtilities.h"
#include "text/memory/LifetimeSignature.h"

// Bound at load to the runtime configuration's logging configuration.
constinit KelvoLogging::LoggingFacility gGlobalLoggingFacility;

namespace KelvoLogging {

// Code running during unload reads the signature to tell that the facility is gone.
LoggingFacility::~LoggingFacility() {
    storeSignatureOnDestruction(signature_, kDestroyed);
}

bool LoggingFacility::isInitialized() const noexcept {
    return readSignature(signature_) == kAlive;
}

bool LoggingFacility::isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
    signed char level, std::uint64_t categories) const noexcept {
    return isInitialized() && configuration_ != nullptr &&
           level <= configuration_->getMaximumVerbosityLevel() &&
           configuration_->isMessageContextWithPossiblyIncompleteCategoriesAllowed(level,
                                                                                   categories);
}

std::unique_ptr<LoggingFacilityLock> LoggingFacility::getLoggingFacilityLock() {
    return std::make_unique<LoggingFacilityLock>();
}

// A configuration without destinations gives the facility no processor, so a
// message that gets here has nowhere to go.
void LoggingFacility::addLogMessageWorker(signed char, DebugContextReference&&,
                                          InternalKelvoCP::FormatStringBuffer<1024>&&) {
    DebugUtilities::reportErrorForLowLevelUtilities(
        "There's no LogMessageProcessor for 'unthreaded' message destinations, but somehow we got "
        "to the point where we are expecting to find one. Should never get here.",
        "LoggingFacility::addLogMessageWorker()");
}

} // namespace KelvoLogging
