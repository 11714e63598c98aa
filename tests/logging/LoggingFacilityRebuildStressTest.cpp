/*
 * Stresses logging from several threads while the main thread repeatedly replaces the
 * configuration beneath them. Each round starts a session with a string-stream destination, ends
 * it, then reads the collected text under the facilities lock and checks that no line is torn.
 * Loggers run until a shared flag is set, and the original configuration comes back only after
 * they have been joined.
 */
#include "hosting/LowLevelFacilitiesGlobals.h"
#include "logging/LoggingFacilityTestSupport.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvane::testing::bareStringStream;
using corvane::testing::FacilityOver;
using corvane::testing::logText;
namespace Globals = LowLevelFacilitiesGlobals;

constexpr int kLoggers = 8;
constexpr int kRebuilds = 1000;

// A whole line is "[3] t<logger> m<count>" and its line feed.
bool isWholeLine(const std::string& line) {
    // Example: in "[3] t5 m12" the prefix fills indexes 0 to 4, the logger number starts at 5, the
    // space is at 6 and the count starts at 8.
    if (line.rfind("[3] t", 0) != 0) {
        return false;
    }
    const std::size_t space = line.find(" m", 5);
    // Both numbers need at least one digit, and nothing may follow the count, so two lines run
    // together fail.
    return space != std::string::npos && space > 5 && space + 2 < line.size() &&
           line.find_first_not_of("0123456789", space + 2) == std::string::npos &&
           line.find_first_not_of("0123456789", 5) == space;
}

// Counts the lines of text; false when one is not whole.
bool countWholeLines(const std::string& text, std::size_t& lines) {
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (!isWholeLine(line)) {
            ADD_FAILURE() << "broken line: " << line;
            return false;
        }
        ++lines;
    }
    // getline also accepts a last line without its line feed, so that is checked here; empty text
    // passes.
    return text.empty() || text.back() == '\n';
}

class LoggingFacilityRebuildStress : public corvane::testing::FreshMachineTest {};

// Eight threads log while the facilities are rebuilt again and again, by
// turns with a direct and with a background destination.
TEST_F(LoggingFacilityRebuildStress, LoggersNeverMeetADestroyedConfiguration) {
    const std::string direct = bareStringStream("s");
    const std::string background = bareStringStream("s", " use-background-thread = true\n");
    std::atomic<bool> done{false};
    std::vector<std::thread> loggers;
    for (int logger = 0; logger < kLoggers; ++logger) {
        loggers.emplace_back([&, logger] {
            for (int count = 0; !done.load(std::memory_order_relaxed); ++count) {
                // Level 3 yields the "[3]" that isWholeLine expects.
                logText(gGlobalLoggingFacility, 3,
                        "t" + std::to_string(logger) + " m" + std::to_string(count));
            }
        });
    }
    std::size_t lines = 0;
    bool whole = true;
    // A bad line only ends the loop, so the threads are still joined below.
    for (int rebuild = 0; rebuild < kRebuilds && whole; ++rebuild) {
        // Even rounds are direct, odd ones use the background thread: 500 of each.
        Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
            "stress", rebuild % 2 == 0 ? direct : background, "stress");
        std::this_thread::yield();
        Globals::endApplicationSessionForGlobalFacilities("stress");
        // Held until the round ends, covering the read below.
        const auto lock = KelvoLogging::LoggingFacility::getLoggingFacilityLock();
        whole = countWholeLines(FacilityOver::textOf(gGlobalLoggingFacility, "s"), lines);
    }
    // Must precede the joins, or the loggers would never stop.
    done = true;
    for (auto& logger : loggers) {
        logger.join();
    }
    Globals::startApplicationSessionForGlobalFacilitiesAndRestoreOriginalConfiguration("stress");
    Globals::endApplicationSessionForGlobalFacilities("stress");
    EXPECT_TRUE(whole);
    // Empty texts count as whole, so this proves that something was logged.
    EXPECT_GT(lines, 0u);
}

} // namespace
