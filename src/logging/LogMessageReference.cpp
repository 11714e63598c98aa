/*
 * Defines the destructor out of line; the declared members are references.
 */
#include "logging/LogMessageReference.h"

namespace KelvoLogging {

LogMessageReference::~LogMessageReference() = default;

} // namespace KelvoLogging
