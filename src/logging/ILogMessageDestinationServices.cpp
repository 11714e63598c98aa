/*
 * Defines the interface's virtual destructor, which the destructors of implementing classes call.
 */
#include "logging/ILogMessageDestinationServices.h"

namespace KelvoLogging {

ILogMessageDestinationServices::~ILogMessageDestinationServices() = default;

} // namespace KelvoLogging
