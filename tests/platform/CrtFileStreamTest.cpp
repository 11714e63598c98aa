/*
 * Opens, writes and closes C runtime streams by Windows paths and compares the outcome with the
 * files under the machine folder, the Win32 last error and errno. The fixture reads files back
 * through the host file system, so the streams are not used to judge their own output. Failing
 * opens form a table of name, mode and expected errno that runs through one parameterised test.
 */
#include "platform/kernel/CrtFileStream.h"

#include "platform/AccessRights.h"
#include "platform/WinError.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class CrtFileStream : public corvane::testing::FreshMachineTest {
protected:
    // Reads in binary so that line ends are compared byte for byte; a file that cannot be opened
    // gives an empty string.
    std::string read(const std::filesystem::path& path) const {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(CrtFileStream, AppendModeAddsToAWindowsPathInTheMachine) {
    std::filesystem::create_directories(machineFolder() / "drive_c" / "Logs");
    std::ofstream(machineFolder() / "drive_c" / "Logs" / "a.log") << "old\n";
    // The folder was created as "Logs" and is opened as "LOGS", so the lookup has to ignore case.
    // The mode also carries the Windows-only letters c and S.
    std::FILE* stream = win::_wfopen(u"C:\\LOGS\\a.log", u"abcS");
    ASSERT_NE(stream, nullptr);
    const char text[] = "new\n";
    EXPECT_EQ(win::_fwrite_nolock(text, 1, 4, stream), 4u);
    EXPECT_EQ(win::fflush(stream), 0);
    EXPECT_EQ(win::fclose(stream), 0);
    EXPECT_EQ(read(machineFolder() / "drive_c" / "Logs" / "a.log"), "old\nnew\n");
}

TEST_F(CrtFileStream, TheStreamKeepsItsShareModeAfterOpening) {
    std::FILE* stream = win::_wfopen(u"C:\\held.log", u"ab");
    ASSERT_NE(stream, nullptr);
    // A share mode of 0 asks for exclusive use, which must fail while the stream still has the
    // file open.
    const win::HANDLE exclusive =
        win::CreateFileW(u"C:\\held.log", win::GENERIC_WRITE, 0, nullptr, win::OPEN_EXISTING,
                         win::FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(exclusive, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(win::fclose(stream), 0);
    // The same call succeeds once the stream is closed, so the refusal came from the stream alone.
    const win::HANDLE after =
        win::CreateFileW(u"C:\\held.log", win::GENERIC_WRITE, 0, nullptr, win::OPEN_EXISTING,
                         win::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(after, win::INVALID_HANDLE_VALUE);
    win::CloseHandle(after);
}

struct FailureCase {
    const char16_t* name;
    const char16_t* mode;
    int error;
};

class CrtFileStreamFailures : public CrtFileStream,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CrtFileStreamFailures, SetTheRuntimeErrorNumber) {
    // Cleared first so that a value left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(win::_wfopen(GetParam().name, GetParam().mode), nullptr);
    EXPECT_EQ(errno, GetParam().error);
}

// Append mode creates a missing file but not a missing folder, hence ENOENT in the first row. The
// last three rows are refused for the mode itself: an unknown first letter, an unknown letter
// after a valid one, and no mode.
INSTANTIATE_TEST_SUITE_P(Cases, CrtFileStreamFailures,
                         ::testing::Values(FailureCase{u"C:\\missing\\x.log", u"a", ENOENT},
                                           FailureCase{u"C:\\absent.log", u"r", ENOENT},
                                           FailureCase{u"C:\\x.log", u"q", EINVAL},
                                           FailureCase{u"C:\\x.log", u"az", EINVAL},
                                           FailureCase{u"C:\\x.log", nullptr, EINVAL}));

TEST(CrtErrorText, IsTheRuntimeTextCutToTheBuffer) {
    char text[256];
    EXPECT_EQ(win::strerror_s(text, sizeof text, ENOENT), 0);
    EXPECT_STREQ(text, "No such file or directory");
    // Five bytes hold four characters and the terminator, so the text is cut to "No s" and the
    // call still reports success.
    char small[5];
    EXPECT_EQ(win::strerror_s(small, sizeof small, ENOENT), 0);
    EXPECT_STREQ(small, "No s");
    EXPECT_EQ(win::strerror_s(nullptr, 4, ENOENT), EINVAL);
}

} // namespace
