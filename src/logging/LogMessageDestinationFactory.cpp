/*
 * Turns a destination type into an object of the matching concrete class, returned through the
 * base pointer. The switch picks the class and the make helper constructs it, passing the
 * arguments on unchanged. A type without a case is reported and yields null, so callers must check
 * the result.
 */
#include "logging/LogMessageDestinationBase.h"

#include "errors/DebugUtilities.h"
#include "logging/LogMessageDestinationFile.h"
#include "logging/LogMessageDestinationNull.h"
#include "logging/LogMessageDestinationOutputDebugString.h"
#include "logging/LogMessageDestinationStderr.h"
#include "logging/LogMessageDestinationStdout.h"
#include "logging/LogMessageDestinationStringStream.h"

#include <string>
#include <utility>

namespace KelvoLogging {

namespace {

// Each Destination needs a constructor taking these five arguments in this order. The caller owns
// the result, and the base's virtual destructor lets it be deleted through the base pointer.
template <class Destination>
std::unique_ptr<LogMessageDestinationBase>
make(LogMessageDestinationBase::DestinationTypesEnum type, const std::string& name,
     const KelvoConfiguration::LoggingContexts& contexts,
     KelvoConfiguration::LoggingContextsSet&& applicableContexts,
     const KelvoConfiguration::LoggingOptions& options) {
    return std::make_unique<Destination>(type, name, contexts, std::move(applicableContexts),
                                         options);
}

} // namespace

std::unique_ptr<LogMessageDestinationBase> LogMessageDestinationBase::createLogMessageDestination(
    DestinationTypesEnum type, const std::string& name,
    const KelvoConfiguration::LoggingContexts& contexts,
    KelvoConfiguration::LoggingContextsSet&& applicableContexts,
    const KelvoConfiguration::LoggingOptions& options) {
    // This only binds a reference and moves nothing yet. The set is emptied when the base
    // constructor takes it over, so for an unknown type the caller's set stays as it was.
    auto&& patterns = std::move(applicableContexts);
    switch (type) {
    case DestinationTypesEnum::File:
        return make<LogMessageDestinationFile>(type, name, contexts, std::move(patterns), options);
    case DestinationTypesEnum::Stderr:
        return make<LogMessageDestinationStderr>(type, name, contexts, std::move(patterns),
                                                 options);
    case DestinationTypesEnum::Stdout:
        return make<LogMessageDestinationStdout>(type, name, contexts, std::move(patterns),
                                                 options);
    case DestinationTypesEnum::OutputDebugString:
        return make<LogMessageDestinationOutputDebugString>(type, name, contexts,
                                                            std::move(patterns), options);
    case DestinationTypesEnum::Null:
        return make<LogMessageDestinationNull>(type, name, contexts, std::move(patterns), options);
    case DestinationTypesEnum::StringStream:
        return make<LogMessageDestinationStringStream>(type, name, contexts, std::move(patterns),
                                                       options);
    // Reached by enum values without a case above, such as a number cast to the enum.
    default:
        break;
    }
    // The number is included because an unknown value has no name to print: an unlisted 99 is
    // reported as "supplied: 99". Outside a unit-test scope the report returns and null follows.
    DebugUtilities::reportErrorForLowLevelUtilities(
        "Unknown DestinationTypesEnum supplied: " +
            std::to_string(static_cast<std::uint32_t>(type)),
        "LogMessageDestinationBase::createLogMessageDestination()");
    return nullptr;
}

} // namespace KelvoLogging
