#include "text/CPStringUtilsFailures.h"

#include "errors/DebugUtilities.h"
#include "errors/ReportedThrow.h"
#include "errors/Utf8Exceptions.h"
#include "platform/LastError.h"

#include <string>

namespace CPStringUtils::internal {

void reportFailedConversion(const char* summary, const char* failedCall) {
    const LastErrorPreserver keep;
    const std::string detail = std::string("failed ") + failedCall;
    DebugUtilities::reportErrorForLowLevelUtilities(detail, summary);
}

void raiseTooLong(const char* function) {
    kelvoThrow<utf8::CPExceptionNotEnoughRoom>(
        KELVO_THROW_SITE("utf8::CPExceptionNotEnoughRoom", function),
        "Input string too long: size_t-length doesn't fit into int.");
}

} // namespace CPStringUtils::internal
