/*
 * Checks the log file destination: how its file name is built from a template, when the file is
 * opened, cleared and closed, and what ends up in it. A helper creates the destination from TOML,
 * a test sets the services that supply values such as the home folder, and lines are then
 * formatted with the destination's own options and written. The services have to be set before a
 * name is read or a line is written. Most content checks destroy the destination first, since
 * buffered lines reach the file at the latest then. The last part counts fsync calls to see that
 * closing writes through to the disk.
 */
#include "logging/LogMessageDestinationFile.h"

#include "logging/LogMessageTestSupport.h"
#include "platform/AccessRights.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "support/BoundedChild.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvane::testing::optionsFrom;
using corvane::testing::TestDestinationServices;
using corvane::testing::TestLogMessage;
using KelvoConfiguration::DestinationTypesEnum;
using KelvoConfiguration::LoggingContexts;
using KelvoLogging::FormattedLogMessage;
using KelvoLogging::LogMessageDestinationBase;
using KelvoLogging::LogMessageDestinationFile;

// Reduces a line to level and text, such as "[3] one", so file contents can be compared as a
// whole.
const std::string kShort = "show-time = false\nshow-process-name = false\nshow-file-name = false\n"
                           "show-method-name = false\nshow-line-number = false\n";

// Makes a TOML literal string, in which backslashes stand for themselves, so Windows paths need no
// second escaping. The text must not contain a single quote.
std::string quoted(const std::string& text) {
    std::string out = "'";
    out += text;
    return out + "'";
}

// Goes through the same factory as other destinations and then casts, because the file name
// functions called below belong to the file type. The given TOML must not repeat a key of kShort,
// as TOML forbids defining a key twice.
std::unique_ptr<LogMessageDestinationFile> fileDestination(const std::string& toml,
                                                           const std::string& name = "main") {
    auto base = LogMessageDestinationBase::createLogMessageDestination(
        DestinationTypesEnum::File, name, LoggingContexts(), {}, optionsFrom(kShort + toml));
    return std::unique_ptr<LogMessageDestinationFile>(
        dynamic_cast<LogMessageDestinationFile*>(base.release()));
}

std::unique_ptr<LogMessageDestinationFile> withTemplate(const std::string& pattern,
                                                        const std::string& moreToml = "") {
    return fileDestination("log-file-name-string = " + quoted(pattern) + "\n" + moreToml);
}

// The formatted line lives only for this call, so a destination that buffers has to take its own
// copy of the text.
void write(LogMessageDestinationBase& destination, const TestLogMessage& message) {
    const FormattedLogMessage formatted(message, destination.getMessageFormatOptions(), 6);
    destination.writeMessage(formatted);
}

// Binary mode keeps the line endings as written. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One template with the name expected after each pass. The first pass runs without knowing the
// logging thread, and the second fills in what is left for a given thread id.
struct NameCase {
    // A null pointer selects the factory default name instead of a template.
    const char* pattern;
    // The home folder, with or without a closing backslash; the name has a single backslash after
    // it in both cases.
    const char* home;
    const char* preprocessed;
    const char* final;
};

class LogFileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(LogFileNames, AreBuiltInTwoPasses) {
    const NameCase& c = GetParam();
    auto destination = c.pattern == nullptr ? fileDestination("") : withTemplate(c.pattern);
    TestDestinationServices services(c.home);
    // The first pass takes its values from the services, so they are set before the preprocessed
    // name is read.
    destination->setLogMessageDestinationServices(services);
    EXPECT_EQ(destination->getPreprocessedLogFileName(), c.preprocessed);
    // Thread id 44 gives 00000044 for $(tid), in decimal with eight places, and 000x2c for
    // $(tidx), because 44 is 2c in hexadecimal.
    EXPECT_EQ(destination->generateFinalLogFileName(44, ""), c.final);
}

// Process, computer, platform and build are replaced in the first pass, as they are the same for
// every line. Session and thread id stay in place until the second. Text that is not a known
// placeholder is kept unchanged through both passes: an unknown name, an unclosed "$(" and a
// placeholder nested in another one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogFileNames,
    ::testing::Values(
        NameCase{nullptr, "C:\\h", "C:\\h\\Logs\\mainFree.log", "C:\\h\\Logs\\mainFree.log"},
        NameCase{nullptr, "C:\\h\\", "C:\\h\\Logs\\mainFree.log", "C:\\h\\Logs\\mainFree.log"},
        NameCase{"$(session).log", "", "$(session).log", "Master.log"},
        NameCase{"$(tid)", "", "$(tid)", "00000044"}, NameCase{"$(tidx)", "", "$(tidx)", "000x2c"},
        NameCase{"$(process)-$(pidx)-$(pid)-$(computer)-$(platform)-$(build)", "",
                 "spoolsv-00012c-300-PRINTSERVER01-Windows-Free",
                 "spoolsv-00012c-300-PRINTSERVER01-Windows-Free"},
        NameCase{"a$(foo)b$(", "", "a$(foo)b$(", "a$(foo)b$("},
        NameCase{"$($(pid))", "", "$($(pid))", "$($(pid))"},
        NameCase{"$(Home)", "C:\\h", "$(Home)", "$(Home)"}));

class LogMessageDestinationFileTest : public corvane::testing::FreshMachineTest {
protected:
    // The folder that stands for drive C: of the test machine, so C:\h\Logs is drive_c/h/Logs
    // below it.
    std::filesystem::path driveC() const { return machineFolder() / "drive_c"; }
    void makeLogsFolder() const { std::filesystem::create_directories(driveC() / "h" / "Logs"); }
};

TEST_F(LogMessageDestinationFileTest, TheFactoryDefaultNameOpensAtTheFirstLine) {
    makeLogsFolder();
    auto destination = fileDestination("");
    TestDestinationServices services;
    destination->setLogMessageDestinationServices(services);
    write(*destination, TestLogMessage(3, "one"));
    write(*destination, TestLogMessage(4, "two"));
    // Ending a session must neither lose the earlier lines nor close the destination for good: the
    // third line is added to the same file.
    destination->notifyApplicationSessionEnded();
    write(*destination, TestLogMessage(5, "three"));
    destination.reset();
    EXPECT_EQ(readFile(driveC() / "h" / "Logs" / "mainFree.log"), "[3] one\n[4] two\n[5] three\n");
}

TEST_F(LogMessageDestinationFileTest, ALinuxPathIsWrittenAsItStands) {
    const std::filesystem::path real = machineFolder() / "real.log";
    auto destination = withTemplate(real.string(), "flush-log-file-stream-on-write = true\n");
    TestDestinationServices services;
    destination->setLogMessageDestinationServices(services);
    write(*destination, TestLogMessage(3, "unbuffered"));
    // Read while the destination is still there, so the line can only have arrived through the
    // flush that follows each write.
    EXPECT_EQ(readFile(real), "[3] unbuffered\n");
}

// Buffered, lines are handed to the file in batches of whole lines, so four
// processes appending to one file at once never cut into each other's lines.
// Line lengths vary, so lines keep straddling any fixed buffer size, and
// every 500th line is longer than any buffer.
TEST_F(LogMessageDestinationFileTest, BufferedProcessesSharingAFileWriteWholeLines) {
    constexpr int kProcesses = 4;
    constexpr int kLines = 5000;
    const auto dots = [](int n) { return n % 500 == 0 ? 20000 : n % 97; };
    const std::filesystem::path shared = machineFolder() / "shared.log";
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Created after the fork, so each process opens the file itself and has a buffer of
            // its own.
            auto destination =
                withTemplate(shared.string(), "flush-log-file-stream-on-write = false\n");
            TestDestinationServices services;
            destination->setLogMessageDestinationServices(services);
            for (int n = 0; n < kLines; ++n) {
                write(*destination,
                      TestLogMessage(3, "p" + std::to_string(process) + " n" + std::to_string(n) +
                                            " " + std::string(dots(n), '.')));
            }
            // The child leaves through _exit, which runs no destructors, so the buffered rest has
            // to be written out here.
            destination.reset();
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        // A child that crashes or hangs shows up here and not merely as missing lines.
        EXPECT_EQ(corvane::testing::waitBounded(child, std::chrono::seconds(60)), 0);
    }
    std::ifstream in(shared, std::ios::binary);
    // One digit stands for the process, so this pattern allows at most ten of them.
    const std::regex whole(R"(\[3\] p(\d) n(\d+))");
    // Counts the appearances of each line, so that duplicates are found as well as losses.
    std::vector<std::vector<int>> seen(kProcesses, std::vector<int>(kLines, 0));
    int torn = 0;
    for (std::string line; std::getline(in, line);) {
        // The dots are compared outside the regex, whose matching recurses per character.
        const std::size_t space = line.rfind(' ');
        std::smatch match;
        const std::string head = line.substr(0, space);
        // The order matters: space + 1 is meaningful only when a blank was found, and match[2]
        // only after the pattern has matched.
        if (space == std::string::npos || !std::regex_match(head, match, whole) ||
            line.compare(space + 1, std::string::npos,
                         std::string(dots(std::stoi(match[2])), '.')) != 0) {
            ++torn;
            continue;
        }
        ++seen[std::stoul(match[1])][std::stoul(match[2])];
    }
    EXPECT_EQ(torn, 0);
    for (int process = 0; process < kProcesses; ++process) {
        for (int n = 0; n < kLines; ++n) {
            ASSERT_EQ(seen[process][n], 1) << "process " << process << " line " << n;
        }
    }
}

TEST_F(LogMessageDestinationFileTest, AMissingFolderDisablesTheDestination) {
    auto destination = withTemplate("C:\\nope\\x.log");
    TestDestinationServices services;
    destination->setLogMessageDestinationServices(services);
    EXPECT_EQ(corvane::testing::reportTextOf([&] { write(*destination, TestLogMessage(3, "a")); }),
              "Error Opening Log File: Last error is "
              "'CPFileResultEnum::FILE_NOT_OPENED_FOR_WRITING' (No such file or directory) when "
              "trying to open 'C:\\nope\\x.log'. This log message destination will be disabled.");
    // The report says that the destination will be disabled, but within the reporting scope it
    // stays enabled. The second write, outside a scope, is the one that disables it.
    EXPECT_TRUE(destination->isDestinationEnabled());
    write(*destination, TestLogMessage(3, "a"));
    EXPECT_FALSE(destination->isDestinationEnabled());
}

TEST_F(LogMessageDestinationFileTest, AnEmptyTemplateWritesNothingAndStaysEnabled) {
    auto destination = withTemplate("");
    TestDestinationServices services;
    destination->setLogMessageDestinationServices(services);
    write(*destination, TestLogMessage(3, "nowhere"));
    // The Logs folder was not created, so an attempt to open a file there would have failed and
    // disabled the destination.
    EXPECT_TRUE(destination->isDestinationEnabled());
    EXPECT_FALSE(std::filesystem::exists(driveC() / "h"));
}

TEST_F(LogMessageDestinationFileTest, ClearOnOpenEmptiesAFileNobodyHolds) {
    makeLogsFolder();
    const auto path = driveC() / "h" / "Logs" / "clear.log";
    // The stream is a temporary and closes at the end of the statement, so nobody holds the file
    // when the destination opens it.
    std::ofstream(path) << "old\n";
    auto destination = withTemplate("C:\\h\\Logs\\clear.log", "clear-log-files-on-open = true\n");
    TestDestinationServices services;
    destination->setLogMessageDestinationServices(services);
    write(*destination, TestLogMessage(3, "new"));
    destination.reset();
    EXPECT_EQ(readFile(path), "[3] new\n");
}

TEST_F(LogMessageDestinationFileTest, ClearOnOpenKeepsAFileSomeoneHoldsOpen) {
    makeLogsFolder();
    const auto path = driveC() / "h" / "Logs" / "held.log";
    std::ofstream(path) << "old\n";
    // The holder shares reading and writing, so the destination can still open the file. What its
    // open handle prevents is the clearing, and the new line goes after the old one.
    const win::HANDLE holder = win::CreateFileW(
        u"C:\\h\\Logs\\held.log", win::GENERIC_WRITE, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
        nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, win::INVALID_HANDLE_VALUE);
    auto destination = withTemplate("C:\\h\\Logs\\held.log", "clear-log-files-on-open = true\n");
    TestDestinationServices services;
    destination->setLogMessageDestinationServices(services);
    write(*destination, TestLogMessage(3, "new"));
    destination.reset();
    // Closed only after the destination is gone, so the file was held during the whole time it was
    // in use.
    win::CloseHandle(holder);
    EXPECT_EQ(readFile(path), "old\n[3] new\n");
}

TEST_F(LogMessageDestinationFileTest, ThreadIdsGiveOneFilePerLoggingThread) {
    std::filesystem::create_directories(driveC() / "t");
    auto destination = withTemplate("C:\\t\\$(tid).log");
    TestDestinationServices services;
    destination->setLogMessageDestinationServices(services);
    // The thread id text names the logging thread, whoever writes the line.
    TestLogMessage first(3, "first");
    // The text is hexadecimal and the file name decimal: 00002c is 44 and leads to 00000044.log.
    first.threadIdText = "00002c ";
    write(*destination, first);
    // Joined at once, so the two writes do not overlap. The file is chosen by the id text 00002d,
    // which is 45, and not by the real id of this thread.
    std::thread([&] {
        TestLogMessage second(3, "second");
        second.threadIdText = "00002d ";
        write(*destination, second);
    }).join();
    destination.reset();
    EXPECT_EQ(readFile(driveC() / "t" / "00000044.log"), "[3] first\n");
    EXPECT_EQ(readFile(driveC() / "t" / "00000045.log"), "[3] second\n");
}

TEST_F(LogMessageDestinationFileTest, ASessionNameGivesOneSharedMasterFile) {
    std::filesystem::create_directories(driveC() / "s");
    auto destination = withTemplate("C:\\s\\$(session).log");
    TestDestinationServices services;
    destination->setLogMessageDestinationServices(services);
    destination->notifyApplicationSessionStarted();
    write(*destination, TestLogMessage(3, "main"));
    // Another thread and a later write after the session end both have to reach the file that the
    // first line opened, in that order.
    std::thread([&] { write(*destination, TestLogMessage(3, "other")); }).join();
    destination->notifyApplicationSessionEnded();
    write(*destination, TestLogMessage(3, "after"));
    destination.reset();
    EXPECT_EQ(readFile(driveC() / "s" / "Master.log"), "[3] main\n[3] other\n[3] after\n");
}

TEST_F(LogMessageDestinationFileTest, ATimeNameKeepsItsFirstOpenAcrossSessionEnds) {
    std::filesystem::create_directories(driveC() / "w");
    auto destination = withTemplate("C:\\w\\$(time).log", "max-size-of-limited-log-file = 1\n");
    TestDestinationServices services;
    destination->setLogMessageDestinationServices(services);
    write(*destination, TestLogMessage(3, "one"));
    // The name contains the time, so building it anew for the next line could give a second file.
    // The first name has to be kept.
    destination->notifyApplicationSessionEnded();
    write(*destination, TestLogMessage(3, "two"));
    destination.reset();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(driveC() / "w")) {
        files.push_back(entry.path());
    }
    // Has to hold before files[0] is used; a second file would mean that the name changed or the
    // size setting started a new one.
    ASSERT_EQ(files.size(), 1u);
    // The time in the name is not compared, only its length: 19 characters for date and time and 4
    // for the extension.
    EXPECT_EQ(files[0].filename().string().size(), std::string("2025-07-04_13_05_09.log").size());
    EXPECT_EQ(readFile(files[0]), "[3] one\n[3] two\n");
}

} // namespace

#include <atomic>
#include <dlfcn.h>

namespace {

// Counts for the whole process and is not reset, so a test compares the values before and after a
// step. It is atomic because fsync may be called from several threads.
std::atomic<int> gFsyncCalls{0};

} // namespace

// Stands in for the C library's fsync in this test program (the library
// resolves it here first) and counts each call before passing it on.
extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    // RTLD_NEXT skips this definition and finds the one after it in the search order; calling
    // fsync by name would lead back here without end. The static is set up once, on the first
    // call.
    static const auto next = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    gFsyncCalls.fetch_add(1);
    return next(fd);
}

namespace {

// The log file is opened in commit mode: its close writes it through once.
TEST_F(LogMessageDestinationFileTest, ClosingTheFileWritesItThroughToTheDiskOnce) {
    // Both buffering modes have to give the same count. Each round has its own file, true.log or
    // false.log, so the content check sees one line.
    for (const char* flushOnWrite : {"true", "false"}) {
        const std::filesystem::path real = machineFolder() / (std::string(flushOnWrite) + ".log");
        auto destination = withTemplate(
            real.string(), std::string("flush-log-file-stream-on-write = ") + flushOnWrite + "\n");
        TestDestinationServices services;
        destination->setLogMessageDestinationServices(services);
        write(*destination, TestLogMessage(3, "one"));
        // Read after the write, so that only the calls made while closing are counted.
        const int before = gFsyncCalls.load();
        // Unbuffered, the line is already in the file; buffered, it is written out here and must
        // still cost a single fsync.
        destination.reset();
        EXPECT_EQ(gFsyncCalls.load() - before, 1) << "flush on write: " << flushOnWrite;
        EXPECT_EQ(readFile(real), "[3] one\n");
    }
}

} // namespace
