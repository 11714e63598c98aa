#include "text/CPStringUtilsFailures.h"

#include "diagnostics/XUnitTestFacility.h"
#include "errors/DebugUtilities.h"
#include "errors/LastErrorPreserver.h"
#include "errors/ReportedThrow.h"
#include "errors/Utf8Exceptions.h"

#include <string>

namespace CPStringUtils::internal {
namespace {

// Set while a failure is being described. The description narrows the system's
// message text with these same conversions; should that fail too, its report
// names the failed call only, instead of describing again without end.
thread_local bool tDescribingFailure = false;

class DescribingFailure {
public:
    DescribingFailure() noexcept { tDescribingFailure = true; }
    ~DescribingFailure() { tDescribingFailure = false; }
    DescribingFailure(const DescribingFailure&) = delete;
    DescribingFailure& operator=(const DescribingFailure&) = delete;
};

} // namespace

void reportFailedConversion(const char* summary, const char* failedCall) {
    // Outside a unit-test scope the report does nothing, so the description,
    // which costs a system message and a conversion, is not even built.
    if (!gGlobalUnitTestFacility.inUnitTestScope()) {
        return;
    }
    const LastErrorPreserver failedCallError;
    std::string detail;
    if (!tDescribingFailure) {
        const DescribingFailure describing;
        detail = DebugUtilities::formatLastErrorDisplayString(failedCallError.value(), true);
        detail += ": ";
    }
    detail += "failed ";
    detail += failedCall;
    DebugUtilities::reportErrorForLowLevelUtilities(detail, summary);
}

void raiseTooLong(const char* function) {
    kelvoThrow<utf8::CPExceptionNotEnoughRoom>(
        KELVO_THROW_SITE("utf8::CPExceptionNotEnoughRoom", function),
        "Input string too long: size_t-length doesn't fit into int.");
}

} // namespace CPStringUtils::internal
