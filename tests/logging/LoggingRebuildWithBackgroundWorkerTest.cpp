// A rebuild of the facilities while the logging background worker runs and
// several threads log through a background file destination. The rebuild
// frees the old configuration and its destinations, so the worker must have
// made its last pass before that; a pass that runs on writes through freed
// destinations. AddressSanitizer sees that at once; where no sanitizer runs,
// the test runs a second time under valgrind (tests/CMakeLists.txt).
#include "hosting/LowLevelFacilitiesGlobals.h"
#include "logging/LoggingFacilityTestSupport.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvane::testing::logText;
namespace Globals = LowLevelFacilitiesGlobals;
namespace fs = std::filesystem;

constexpr int kLoggers = 4;
constexpr int kRounds = 25;

// One file per logging thread, written by the worker.
const std::string kBackgroundFile =
    "[logging.destination.f]\n type = \"file\"\n"
    "[logging.destination.f.options]\n enable-logging = true\n use-background-thread = true\n"
    " show-time = false\n show-process-name = false\n show-file-name = false\n"
    " show-method-name = false\n show-line-number = false\n"
    " log-file-name-string = 'C:\\Logs\\Rebuild-$(tid).log'\n";

class LoggingRebuildWithBackgroundWorker : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override { fs::create_directories(logs()); }
    void TearDown() override {
        Globals::startApplicationSessionForGlobalFacilitiesAndRestoreOriginalConfiguration("t");
        Globals::endApplicationSessionForGlobalFacilities("t");
    }
    fs::path logs() const { return machineFolder() / "drive_c" / "Logs"; }
};

// Each round opens a session on the background destination (the worker
// starts), lets the loggers keep it busy, and rebuilds through the internal
// step, which a client may call while the session is open.
TEST_F(LoggingRebuildWithBackgroundWorker, TheWorkerIsDrainedBeforeTheOldDestinationsGo) {
    std::atomic<bool> done{false};
    std::vector<std::thread> loggers;
    for (int logger = 0; logger < kLoggers; ++logger) {
        loggers.emplace_back([&, logger] {
            for (int count = 0; !done.load(std::memory_order_relaxed); ++count) {
                logText(gGlobalLoggingFacility, 3,
                        "t" + std::to_string(logger) + " m" + std::to_string(count));
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
            "t", kBackgroundFile, "rebuild test");
        ASSERT_TRUE(gGlobalLoggingFacility.hasBackgroundWorkerThread());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Globals::reinitializeGlobalFacilitiesDueToContextChange("t");
        EXPECT_FALSE(gGlobalLoggingFacility.hasBackgroundWorkerThread());
        Globals::endApplicationSessionForGlobalFacilities("t");
    }
    done = true;
    for (auto& logger : loggers) {
        logger.join();
    }
    // Every file has a name the template gives and holds whole lines only.
    const std::regex name(R"(Rebuild-\d{8}\.log)");
    const std::regex line(R"(\[3\] t\d m\d+)");
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(logs())) {
        const std::string file = entry.path().filename().string();
        EXPECT_TRUE(std::regex_match(file, name)) << file;
        std::ifstream in(entry.path());
        for (std::string text; std::getline(in, text);) {
            ASSERT_TRUE(std::regex_match(text, line)) << file << ": " << text;
        }
        ++files;
    }
    EXPECT_GT(files, 0);
}

} // namespace
