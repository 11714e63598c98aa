/*
 * Copies, deletes and refusals of SHFileOperationW are checked here against the real folder tree
 * behind drive C. A test creates files with makeFile, hands Windows paths to run, and looks at the
 * outcome through onDriveC, which names the same place as a host path. The last test needs no
 * fixture and checks only the lengths that the two directory queries return.
 */
#include "platform/shell/ShellFileOperation.h"
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/SystemDirectories.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ShellFileOperation : public corvane::testing::FreshMachineTest {
protected:
    int run(win::UINT function, const std::u16string& from, const std::u16string& to) {
        // pFrom and pTo are lists that end with an empty string, so a second zero must follow the
        // one that c_str supplies.
        std::u16string fromList = from + u'\0';
        std::u16string toList = to + u'\0';
        win::SHFILEOPSTRUCTW operation{};
        operation.wFunc = function;
        operation.pFrom = fromList.c_str();
        // An empty `to` becomes a null pointer, as for a delete; the copy without a target is
        // refused through this path.
        operation.pTo = to.empty() ? nullptr : toList.c_str();
        operation.fFlags = win::FOF_SILENT | win::FOF_NOCONFIRMATION;
        return win::SHFileOperationW(&operation);
    }
    fs::path onDriveC(const std::string& relative) const {
        return machineFolder() / "drive_c" / relative;
    }
    void makeFile(const std::string& relative) const {
        fs::create_directories(onDriveC(relative).parent_path());
        std::ofstream(onDriveC(relative)) << relative;
    }
};

TEST_F(ShellFileOperation, CopiesWildcardMatchesIntoANewFolderAndDeletesTrees) {
    makeFile("src/a.txt");
    makeFile("src/b.log");
    makeFile("src/sub/c.txt");
    EXPECT_EQ(run(win::FO_COPY, u"C:\\src\\*.txt", u"C:\\dst"), 0);
    EXPECT_TRUE(fs::exists(onDriveC("dst/a.txt")));
    EXPECT_FALSE(fs::exists(onDriveC("dst/b.log")));
    // Here *.* must also match the folder "sub", which has no dot, and bring its contents along.
    EXPECT_EQ(run(win::FO_COPY, u"C:\\src\\*.*", u"C:\\all\\"), 0);
    EXPECT_TRUE(fs::exists(onDriveC("all/sub/c.txt")));
    EXPECT_EQ(run(win::FO_DELETE, u"C:\\all", u""), 0);
    EXPECT_FALSE(fs::exists(onDriveC("all")));
}

TEST_F(ShellFileOperation, RefusesWhatItCannotDo) {
    EXPECT_EQ(run(win::FO_DELETE, u"C:\\missing", u""),
              static_cast<int>(win::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(run(win::FO_MOVE, u"C:\\x", u"C:\\y"),
              static_cast<int>(win::ERROR_INVALID_PARAMETER));
    EXPECT_EQ(run(win::FO_COPY, u"C:\\x", u""), static_cast<int>(win::ERROR_INVALID_PARAMETER));
    EXPECT_EQ(win::SHFileOperationW(nullptr), static_cast<int>(win::ERROR_INVALID_PARAMETER));
}

TEST(SystemDirectories, AnswerWithTheBufferProtocolOfWindows) {
    win::WCHAR buffer[32];
    EXPECT_EQ(win::GetWindowsDirectoryW(buffer, 32), 10u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows");
    EXPECT_EQ(win::GetSystemDirectoryW(buffer, 32), 19u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows\\System32");
    // The path has 19 units, so a buffer of 19 has no room for the terminator. The answer is then
    // 20, the size needed with the terminator, while success returns 19 without it.
    EXPECT_EQ(win::GetSystemDirectoryW(buffer, 19), 20u);
    EXPECT_EQ(win::GetWindowsDirectoryW(nullptr, 0), 11u);
}

} // namespace
