// The source location a library exception records names the library's file
// from the repository root ("src/values/ByteBuffer.cpp"), not the absolute
// path of the folder the library happened to be built in.
#include "errors/CPException.h"
#include "errors/Utf8Exceptions.h"
#include "support/FreshMachine.h"
#include "text/CPString.h"
#include "values/ByteBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

struct ThrowCase {
    const char* name;
    std::function<void()> raise;
    const char* folder; // where in src/ the throw site lives
};

void readLongFromThreeBytes() {
    const unsigned char bytes[] = {1, 2, 3};
    const unsigned char* cursor = bytes;
    unsigned int remaining = sizeof bytes;
    ByteBuffer::WalkBufferToGetLong(cursor, remaining);
}

void countCodePointsOfMalformedText() {
    CPString(std::string("ab\xFF", 3)).lengthInCodePoints();
}

const ThrowCase kCases[] = {
    {"ByteBufferShortRead", readLongFromThreeBytes, "src/values/"},
    {"MalformedUtf8", countCodePointsOfMalformedText, "src/text/"},
};

class SourcePathTest : public corvane::testing::FreshMachineTest {};

TEST_F(SourcePathTest, ThrowSitesReadFromTheRepositoryRoot) {
    for (const ThrowCase& throwCase : kCases) {
        SCOPED_TRACE(throwCase.name);
        try {
            throwCase.raise();
            ADD_FAILURE() << "no library exception was thrown";
        } catch (const CPException& e) {
            const std::string file = e.getExceptionLocationFullFileName();
            EXPECT_EQ(file.rfind(throwCase.folder, 0), 0u) << file;
            EXPECT_TRUE(
                std::filesystem::is_regular_file(std::filesystem::path(CORVANE_SOURCE_DIR) / file))
                << file << " is not a file of the source tree";
            const std::string logText = e.getLogString();
            EXPECT_NE(logText.find(file), std::string::npos) << logText;
            EXPECT_EQ(logText.find(CORVANE_SOURCE_DIR), std::string::npos) << logText;
        }
    }
}

} // namespace
