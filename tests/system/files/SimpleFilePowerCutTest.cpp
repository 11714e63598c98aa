// A writer killed with SIGKILL in the middle of WriteTheFile leaves the old
// or the new contents, never a mix and never nothing.
#include "support/FileTestSupport.h"
#include "system/files/SimpleFile.h"
#include "values/ByteBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using corvane::testing::readLinuxFile;
using PowerCut = corvane::testing::FileTest;

// One mebibyte of a single repeated byte: a write takes long enough to be interrupted, and a mix
// shows up as a differing byte.
constexpr std::size_t kSize = 1 << 20;

TEST_F(PowerCut, LeavesOneWholeVersion) {
    SimpleFile file(CXString("C:\\settings.bin"), SimpleFile::CHARACTER_ENCODING_AS_STORED);
    // A complete first version exists before the first fork, so even a child killed before it
    // writes leaves valid contents.
    file.WriteTheFile(ByteBuffer(kSize, 'A'), SimpleFile::FILE_ATTRIBUTES_LEAVE);
    std::mt19937 random(20260101);
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Runs through B to Z and starts again at B without end, so the child never returns
            // into the test framework and stops only when killed.
            for (unsigned char version = 'B';; version = version == 'Z' ? 'B' : version + 1) {
                file.WriteTheFile(ByteBuffer(kSize, version), SimpleFile::FILE_ATTRIBUTES_LEAVE);
            }
        }
        // Waits 2,000 to 21,999 microseconds. The fixed seed repeats the same delays in each run.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string contents = readLinuxFile(driveC() / "settings.bin");
        ASSERT_EQ(contents.size(), kSize) << "round " << round;
        // Compares with the first byte, because which version survives is not known.
        EXPECT_EQ(contents.find_first_not_of(contents[0]), std::string::npos) << "round " << round;
    }
}

} // namespace
