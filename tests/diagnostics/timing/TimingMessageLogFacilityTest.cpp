/*
 * Checks how timing messages meet the logging configuration: a gap before a timing scope must show
 * up as a warning in a string-stream destination, and the manager's allowed categories must match
 * those of the configured destinations. The fixture holds the performance clock, starts a session
 * from a configuration text and restores the original configuration afterwards. The tests read
 * process-wide logging and configuration globals, so the restoring step matters to tests that run
 * later.
 */
#include "configuration/RuntimeConfiguration.h"
#include "diagnostics/DebugMessageManager.h"
#include "diagnostics/KelvoTimingScope.h"
#include "diagnostics/PerformanceScopes.h"
#include "hosting/LowLevelFacilitiesGlobals.h"
#include "logging/DebugLoggingCategories.h"
#include "logging/LogMessageDestinationStringStream.h"
#include "logging/LoggingFacility.h"
#include "platform/machine/PerformanceClock.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr std::int64_t kMillisecond = 1'000'000; // of the held clock, in nanoseconds

// A string-stream destination for the library's own messages, bare lines.
const char* const kTimingDestination = "[logging.destination.timing]\n type = \"stringstream\"\n"
                                       "[logging.destination.timing.options]\n"
                                       " enable-logging = true\n"
                                       " included-categories-array = [\"KC_UTILDLL\"]\n"
                                       " show-time = false\n show-process-name = false\n"
                                       " show-file-name = false\n show-method-name = true\n"
                                       " show-line-number = false\n";

class TimingMessageLogFacilityTest : public corvane::testing::FreshMachineTest {
protected:
    // Members are built before the constructor body runs, so the clock already stands at 3,600,000
    // ms when the session starts.
    TimingMessageLogFacilityTest() : m_clock(3'600'000 * kMillisecond) {
        LowLevelFacilitiesGlobals::
            startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
                "timing", kTimingDestination, "timing");
    }
    ~TimingMessageLogFacilityTest() override {
        LowLevelFacilitiesGlobals::endApplicationSessionForGlobalFacilities("timing");
        // A second session is opened just to bring back the original configuration, and is closed
        // at once so that starts and ends stay paired.
        LowLevelFacilitiesGlobals::
            startApplicationSessionForGlobalFacilitiesAndRestoreOriginalConfiguration("timing");
        LowLevelFacilitiesGlobals::endApplicationSessionForGlobalFacilities("timing");
    }

    static std::string destinationText() {
        const auto* destination =
            dynamic_cast<const KelvoLogging::LogMessageDestinationStringStream*>(
                gGlobalLoggingFacility.getEnabledDestinationByName("timing"));
        // A destination that is absent or of another class gives a marker text, so a test fails
        // with a readable message instead of dereferencing null.
        return destination == nullptr
                   ? "<no destination>"
                   : const_cast<KelvoLogging::LogMessageDestinationStringStream*>(destination)
                         ->getString();
    }

    win::machine::ScopedPerformanceClock m_clock;
    DebugMessageManager m_manager;
    PerformanceScopes m_scopes;
};

TEST_F(TimingMessageLogFacilityTest, AGapWarningReachesTheStringStreamDestination) {
    m_manager.GetDebugMessageConfiguration().SetPerformanceMeasurementEnabled(true);
    {
        KelvoTimingScope scope;
        const std::uint64_t category = KC_UTILDLL;
        const std::uint64_t zero = 0;
        // No snapshot comes before this one, so the gap is the whole clock reading: 3,600,000 ms,
        // printed as 3600000.00ms.
        scope.InitiateTiming(m_manager, m_scopes, "F.cpp", 1, "First", 0, category, zero, zero,
                             CPString(), false, false);
        // These 10 ms pass inside the scope and must not be counted in the gap. The end of the
        // block destroys the scope before the text is read.
        win::machine::advanceHeldPerformanceClock(10 * kMillisecond);
    }
    const std::string text = destinationText();
    EXPECT_NE(text.find("[0] "), std::string::npos) << text;
    EXPECT_NE(text.find("**** There are 3600000.00ms of unmeasured time between the end of the "
                        "last snapshot and the start of this snapshot."),
              std::string::npos)
        << text;
}

TEST_F(TimingMessageLogFacilityTest, TheAllowedCategoriesAreThoseOfTheConfiguredDestinations) {
    const std::uint64_t allowed =
        m_manager.GetDebugMessageConfiguration().GetAllowedMessageCategories();
    EXPECT_EQ(allowed, gGlobalRuntimeConfiguration.getLoggingConfiguration()
                           .getSupersetLoggingOptions()
                           .getAllowedCategories());
    // The equality above would also hold if both sides were 0; this check rules that out.
    EXPECT_NE(allowed & KC_UTILDLL, 0u) << "the destination takes the library's own messages";
}

} // namespace
