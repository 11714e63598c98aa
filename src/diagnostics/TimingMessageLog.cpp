/*
 * Builds the texts of timing messages and passes them on. Offer asks the logging facility first,
 * builds the text at most once, shows it to the recorder and then, if the facility accepted, sends
 * it after a second test. The text builders only format the numbers they get: they compare nothing
 * with the threshold, so the caller decides whether a warning is due.
 */
#include "diagnostics/TimingMessageLog.h"

#include "logging/DebugLoggingCategories.h"
#include "logging/LoggingFacility.h"
#include "platform/WinTypes.h"
#include "text/format/InternalKelvoCP.h"

namespace {

constexpr signed char kTimingVerbosity = 0;

// Built on first use, so it exists even when a message is offered while other static objects are
// still being built.
TimingMessageLog::Recorder& recorder() {
    static TimingMessageLog::Recorder installed;
    return installed;
}

} // namespace

void TimingMessageLog::SetRecorder(Recorder newRecorder) {
    recorder() = std::move(newRecorder);
}

bool TimingMessageLog::IsAcceptedByLogging() noexcept {
    return gGlobalLoggingFacility
        .isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(kTimingVerbosity,
                                                                                   KC_UTILDLL);
}

// An accepted message goes to the facility as the family's log templates
// send theirs: the text formatted, the final categories tested last.
void TimingMessageLog::Offer(const char* function, const std::function<CPString()>& buildText) {
    // Kept in a variable because it is needed twice: to avoid building a text nobody wants, and
    // later to hold back a text that only the recorder was to see.
    const bool accepted = IsAcceptedByLogging();
    if (!recorder() && !accepted) {
        return;
    }
    const CPString text = buildText();
    if (recorder()) {
        recorder()(function, std::string(text.utf8Bytes()));
    }
    if (accepted && gGlobalLoggingFacility.isMessageContextWithCompleteCategoriesAllowed(
                        kTimingVerbosity, KC_UTILDLL)) {
        InternalKelvoCP::FormatStringBuffer<1024> buffer;
        buffer.append(std::string(text.utf8Bytes()));
        // __FILE__ and __LINE__ name this place, not the timed code; only function comes from the
        // caller.
        gGlobalLoggingFacility.addLogMessageWorker(
            kTimingVerbosity, DebugContextReference(__FILE__, __LINE__, function, KC_UTILDLL),
            std::move(buffer));
    }
}

CPString TimingMessageLog::Separator() {
    // The first line break ends the current line and the second leaves one blank line.
    return CPString("\r\n\r\n");
}

CPString TimingMessageLog::GapWarning(double gapMilliseconds, std::uint32_t threshold) {
    return InternalKelvoCP::formatToCPString(
        "**** There are %.2fms of unmeasured time between the end of the last snapshot and the "
        "start of this snapshot. This is larger than the threshhold, %ldms. There's significant "
        "unaccounted for time here.\r\n",
        gapMilliseconds, static_cast<win::DWORD>(threshold));
}

CPString TimingMessageLog::StartMessage(std::int32_t level, double gapMilliseconds,
                                        const CPString& functionName, const CPString& message) {
    // Level 2, gap 15, function Open and message file give "*PERF L2* Starting (15ms since last
    // snapshot) Open: file"; an empty message drops the colon too.
    return InternalKelvoCP::formatToCPString(
        "*PERF L%d* Starting (%.0fms since last snapshot) %s%s%s", static_cast<int>(level),
        gapMilliseconds, functionName, message.isEmpty() ? "" : ": ", message);
}

CPString TimingMessageLog::UnmeasuredTimeWarning(double unmeasuredMilliseconds,
                                                 double measuredMilliseconds,
                                                 double elapsedMilliseconds,
                                                 std::uint32_t threshold) {
    // When inner scopes measured 30 ms of a total of 50 ms, the first three values are 20, 30 and
    // 50, in the order in which the text names them.
    return InternalKelvoCP::formatToCPString(
        "**** There are %.2fms of unmeasured time as measured by scopes embedded within this "
        "one, %.2fms, and total time spent in this scope, %.2fms. This is larger than the "
        "threshhold, %ldms. There's significant unaccounted for time here.\r\n",
        unmeasuredMilliseconds, measuredMilliseconds, elapsedMilliseconds,
        static_cast<win::DWORD>(threshold));
}

CPString TimingMessageLog::ClosingMessage() {
    return CPString();
}
