/*
 * Defines the virtual destructor, so processors can be destroyed through this interface.
 */
#include "logging/ILogMessageProcessor.h"

namespace KelvoLogging {

ILogMessageProcessor::~ILogMessageProcessor() = default;

} // namespace KelvoLogging
