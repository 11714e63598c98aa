/*
 * Sends debug texts and compares the whole of debugger.log in the machine folder with what was
 * sent, first from one thread and then from four at once. The log is read afresh on each check.
 */
#include "platform/kernel/Debugger.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class DebuggerOutput : public corvane::testing::FreshMachineTest {
protected:
    std::string logText() const {
        std::ifstream log(machineFolder() / "debugger.log");
        std::stringstream text;
        text << log.rdbuf();
        return text.str();
    }
};

TEST_F(DebuggerOutput, TextsAreAppendedAsTheyAre) {
    win::OutputDebugStringA("first\n");
    // Neither an empty nor a null text may leave a trace in the log, and no line ending is added
    // to the last one.
    win::OutputDebugStringA("");
    win::OutputDebugStringA(nullptr);
    win::OutputDebugStringA("second without ending");
    EXPECT_EQ(logText(), "first\nsecond without ending");
}

TEST_F(DebuggerOutput, TextsOfSeveralThreadsStayWhole) {
    const std::string line = std::string(200, 'x') + "\n";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                win::OutputDebugStringA(line.c_str());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The 4 * 50 = 200 lines are identical, so the order of the threads does not matter; a lost or
    // interleaved line does.
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        expected += line;
    }
    EXPECT_EQ(logText(), expected);
}

} // namespace
