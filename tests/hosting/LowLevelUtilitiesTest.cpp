/*
 * Checks the small helpers that give the thread id as text, the name and id of the process, and
 * the file name within a path. Expected values are worked out separately, from the platform calls
 * or from the running program's own path. Several checks compare pointers rather than text, since
 * returning the same buffer or a place inside the argument is part of what is tested.
 */
#include "hosting/LowLevelUtilities.h"
#include "configuration/ProcessContextInfo.h"
#include "platform/kernel/ProcessThreads.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Pads the id to six hexadecimal digits and adds a space, so 0x1a2b gives "001a2b ". A 32-bit id
// needs eight digits at most, which leaves room in the buffer.
std::string expectedThreadIdText() {
    char text[16];
    std::snprintf(text, sizeof text, "%06x ", win::GetCurrentThreadId());
    return text;
}

TEST(LowLevelUtilities, ThreadIdTextIsBuiltOncePerThread) {
    const char* first = LowLevelUtilities::getThisThreadIdAsStringPlusDelimiter();
    EXPECT_EQ(std::string(first), expectedThreadIdText());
    // Compares addresses, not text: the second call has to return the buffer built by the first.
    EXPECT_EQ(LowLevelUtilities::getThisThreadIdAsStringPlusDelimiter(), first);

    std::string otherText;
    std::string otherExpected;
    // The text is copied inside the thread, because a buffer kept per thread may end with it. The
    // expected text is also made there, since it depends on the calling thread.
    std::thread([&] {
        otherText = LowLevelUtilities::getThisThreadIdAsStringPlusDelimiter();
        otherExpected = expectedThreadIdText();
    }).join();
    EXPECT_EQ(otherText, otherExpected);
    // The first thread is still running, so the two ids cannot be equal.
    EXPECT_NE(otherText, first);
}

TEST(LowLevelUtilities, ProcessNameIsTheFileNameWithoutFolderOrExtensionInLowerCase) {
    // Only the last dot starts the extension, so Job.Event.App.EXE keeps its inner dots. A path
    // without a dot or a folder is just put into lower case, and an empty path stays empty.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\Windows\\System32\\PrintIsolationHost.exe", "printisolationhost"},
        {"Z:\\usr\\bin\\corvane-tests-hosting", "corvane-tests-hosting"},
        {"C:\\Program Files\\Kelvo\\Job.Event.App.EXE", "job.event.app"},
        {"spoolsv.exe", "spoolsv"},
        {"C:\\Tools\\NoExtension", "noextension"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LowLevelUtilities::getProcessNameFromFullPathForLowLevelUtilities(c.path), c.name)
            << c.path;
    }
}

TEST(LowLevelUtilities, CurrentProcessIsThisTestProgram) {
    // Follows the link to the running program. The comparison below needs a program name in lower
    // case without an extension, because the helper changes names to that form.
    const std::string executable =
        std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(LowLevelUtilities::getCurrentProcessNameForLowLevelUtilities(), executable);
    EXPECT_EQ(LowLevelUtilities::getCurrentProcessIdForLowLevelUtilities(),
              win::GetCurrentProcessId());

    // The computer name is handed in and must come back unchanged; the other two values are looked
    // up.
    const ProcessContextInfo context = ProcessContextInfo::ofCurrentProcess("PRINTSRV01");
    EXPECT_EQ(context.processName, executable);
    EXPECT_EQ(context.processId, win::GetCurrentProcessId());
    EXPECT_EQ(context.computerName, "PRINTSRV01");
}

TEST(LowLevelUtilities, FileNameStartsAfterTheLastBackslash) {
    // The last backslash is at index 4, so the name starts at index 5. The result points into the
    // argument and is valid only as long as that is.
    const char* path = "C:\\a\\b.txt";
    EXPECT_EQ(LowLevelUtilities::getFileNameStartFromAsciiFullPathForLowLevelUtilities(path),
              path + 5);
    const char* bare = "b.txt";
    // Without a backslash the argument itself comes back.
    EXPECT_EQ(LowLevelUtilities::getFileNameStartFromAsciiFullPathForLowLevelUtilities(bare), bare);
    const char* folder = "C:\\a\\";
    // A path that ends in a backslash gives a pointer to its terminating zero, which reads as an
    // empty name, not as null.
    EXPECT_STREQ(LowLevelUtilities::getFileNameStartFromAsciiFullPathForLowLevelUtilities(folder),
                 "");
    EXPECT_EQ(LowLevelUtilities::getFileNameStartFromAsciiFullPathForLowLevelUtilities(nullptr),
              nullptr);
}

} // namespace
