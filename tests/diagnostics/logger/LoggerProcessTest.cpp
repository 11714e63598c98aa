// The Logger is one instance per process, so every test logs from forked
// children, each starting without an instance, and reads the file afterwards.
#include "diagnostics/Logger.h"
#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/machine/SystemClock.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/security/ObjectSecurity.h"
#include "support/AclEntries.h"
#include "support/FreshMachine.h"
#include "support/KillAtSyscall.h"
#include "text/CPString.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One byte through a pipe, waited for at most 30 s, so no test can hang.
class Signal {
public:
    // If the pipe can't be made, both ends are -1. poll ignores a negative descriptor, so await
    // then returns false after its timeout.
    Signal() {
        if (::pipe(m_fds) != 0) {
            m_fds[0] = m_fds[1] = -1;
        }
    }
    ~Signal() {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    void post() const {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(m_fds[1], &byte, 1);
    }
    // The waiting process holds the write end open too, so the death of the other side isn't seen
    // as end of file; the timeout is what ends such a wait. A signal object has to exist before
    // the fork for both sides to share its pipe.
    bool await() const {
        pollfd entry{m_fds[0], POLLIN, 0};
        char byte = 0;
        return ::poll(&entry, 1, 30000) == 1 && ::read(m_fds[0], &byte, 1) == 1;
    }

private:
    int m_fds[2];
};

// Returns at once with the child still running, so a test can start several children side by side;
// each is collected later with exitCodeOf. An exception gives 101 instead of unwinding into the
// copied test runner, and _exit keeps the child from running the exit handlers and flushing the
// output buffers it inherited from the parent.
pid_t inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 100;
        try {
            code = body();
        } catch (...) {
            code = 101;
        }
        ::_exit(code);
    }
    return pid;
}

// Waits for the child to end. A child ended by a signal gives -1, which no normal exit code can
// equal.
int exitCodeOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binary mode keeps the CR LF pairs as they are on disk. A file that can't be opened reads as an
// empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Splits at CR LF and drops whatever follows the last pair: "a\r\nb" gives just "a". A last line
// without its ending thus doesn't appear in the result.
std::vector<std::string> crLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    return lines;
}

std::string utf8(const CXString& value) {
    return CPString(std::u16string(value, static_cast<std::size_t>(value.GetLength()))).utf8Bytes();
}

class LoggerProcessTest : public corvane::testing::FreshMachineTest {
protected:
    // Turns a path on the simulated C: drive into the real path below the machine folder, so the
    // tests can look at the logger's files with ordinary file calls.
    fs::path driveC(const std::string& relative) const {
        return machineFolder() / "drive_c" / relative;
    }
};

// 2024-03-07 21:05:03 UTC in FILETIME ticks.
constexpr std::int64_t kMarch7At2105 = 1709845503LL * 10'000'000 + 116444736000000000LL;

TEST_F(LoggerProcessTest, LinesCarryTheStampNameAndIdsAndEndInCrLf) {
    const pid_t withThread = inChild([] {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // With the time zone set to UTC and the clock fixed, the stamp is known exactly and the
        // whole file can be compared byte for byte.
        win::machine::ScopedSystemClock clock(kMarch7At2105);
        Logger* logger = Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                                          CXString(u"C:\\Logs\\App.log"), true);
        logger->LogMessage(CXString(u"text"));
        logger->LogMessage(u"%d items in %s", 3, u"Caf\u00e9 \u20ac");
        // This line is absent from the expected bytes below, so the test also requires that the
        // call writes nothing.
        logger->DebugOnlyLogMessage(CXString(u"never written"));
        return 0;
    });
    ASSERT_EQ(exitCodeOf(withThread), 0);
    // The child logs from its main thread, whose thread id on Linux equals the process id, so one
    // number serves for both.
    const std::string pid = std::to_string(withThread);
    EXPECT_EQ(readFile(driveC("Logs/App.log")), "[3/7/2024 9:05:03 PM] App(PID" + pid + "/TID" +
                                                    pid + "): text\r\n" +
                                                    "[3/7/2024 9:05:03 PM] App(PID" + pid + "/TID" +
                                                    pid + "): 3 items in Caf\xe9 \\u{20AC}\r\n");
}

TEST_F(LoggerProcessTest, WithoutTheThreadFlagOnlyTheProcessIdIsShown) {
    const pid_t child = inChild([] {
        Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                         CXString(u"C:\\Logs\\App.log"), false)
            ->LogMessage(CXString(u"text"));
        return 0;
    });
    ASSERT_EQ(exitCodeOf(child), 0);
    // The clock isn't fixed here, so the stamp is matched by its shape. regex_match covers the
    // whole file, which therefore has to hold exactly this one line.
    const std::regex line(R"(\[\d+/\d+/\d{4} \d{1,2}:\d\d:\d\d [AP]M\] App\(PID)" +
                          std::to_string(child) + R"(\): text\r\n)");
    EXPECT_TRUE(std::regex_match(readFile(driveC("Logs/App.log")), line));
}

TEST_F(LoggerProcessTest, TheNameFormPutsTheLogUnderTheDefaultFolderAndKeepsTheFirstInstance) {
    const pid_t child = inChild([] {
        Logger* first = Logger::InitializeAndGetInstance(CXString(u"Setup"), false);
        // The name, folder and thread flag of a second call are ignored: it must return the
        // instance made by the first.
        Logger* second =
            Logger::InitializeAndGetInstance(CXString(u"Other"), CXString(u"Other"), true);
        if (first == nullptr || second != first || Logger::GetInstance() != first) {
            return 1;
        }
        // The one name gives both the last folder and the file: "Setup" leads to Setup\Setup.log
        // below the default folder.
        if (utf8(first->GetLogFilePath()) !=
            "C:\\ProgramData\\Kelvo\\PrinterDriver\\V6.0\\Setup\\Setup.log") {
            return 2;
        }
        first->LogMessage(CXString(u"hello"));
        return 0;
    });
    ASSERT_EQ(exitCodeOf(child), 0);
    // The test program's file name has no extension: the application name is empty.
    const std::string text =
        readFile(driveC("ProgramData/Kelvo/PrinterDriver/V6.0/Setup/Setup.log"));
    EXPECT_NE(text.find("] (PID" + std::to_string(child) + "): hello\r\n"), std::string::npos)
        << text;
}

TEST_F(LoggerProcessTest, NoInstanceExistsBeforeTheFirstCall) {
    EXPECT_EQ(exitCodeOf(inChild([] { return Logger::GetInstance() == nullptr ? 0 : 1; })), 0);
}

TEST_F(LoggerProcessTest, AnEmptyPathNeverWrites) {
    const pid_t child = inChild([] {
        Logger* logger = Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                                          CXString(), false);
        logger->LogMessage(CXString(u"lost"));
        return logger->GetLogFilePath().IsEmpty() ? 0 : 1;
    });
    EXPECT_EQ(exitCodeOf(child), 0);
    // The folder isn't created either, although it was named in the call.
    EXPECT_FALSE(fs::exists(driveC("Logs")));
}

TEST_F(LoggerProcessTest, ConstructionCreatesEveryMissingFolderLevel) {
    const pid_t child = inChild([] {
        // The folder is given with a trailing backslash, and three levels are missing below the
        // drive.
        Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\A\\B\\C\\"),
                                         CXString(u"C:\\A\\B\\C\\App.log"), false)
            ->LogMessage(CXString(u"x"));
        return 0;
    });
    ASSERT_EQ(exitCodeOf(child), 0);
    EXPECT_TRUE(fs::is_regular_file(driveC("A/B/C/App.log")));
}

// A file of whole lines of the given size, each line numbered.
void writeLinesOfSize(const fs::path& path, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::string bytes;
    bytes.reserve(size);
    // A numbered line takes 98 characters plus CR LF, so 100 bytes. The loop stops with 10 to 109
    // bytes to go, which leaves room for the closing line. For 4194304 that is 41942 lines, or
    // 4194200 bytes, and a closing line of 104.
    for (int n = 0; bytes.size() + 110 <= size; ++n) {
        std::string line = "old line " + std::to_string(n) + " ";
        line.resize(98, '.');
        bytes += line + "\r\n";
    }
    std::string last = "last";
    // Pads the closing line so that the file comes out at exactly the requested size.
    last.resize(size - bytes.size() - 2, '-');
    bytes += last + "\r\n";
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(LoggerProcessTest, AFileAtTheLimitIsLeftAlone) {
    const fs::path file = driveC("Logs/App.log");
    // 4194304 bytes, 4 MiB, is the largest size that isn't trimmed; the next test adds a single
    // byte. Comparing the whole content also shows that no trim message was added.
    writeLinesOfSize(file, 4194304);
    const std::string before = readFile(file);
    ASSERT_EQ(before.size(), 4194304u);
    ASSERT_EQ(exitCodeOf(inChild([] {
                  Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                                   CXString(u"C:\\Logs\\App.log"), false);
                  return 0;
              })),
              0);
    EXPECT_EQ(readFile(file), before);
}

TEST_F(LoggerProcessTest, AFileOneByteOverIsCutToItsTailAtALineBoundary) {
    const fs::path file = driveC("Logs/App.log");
    // Old lines start at multiples of 100. The bounds below leave one possible cut, at byte
    // 2097100, which keeps 4194305 - 2097100 = 2097205 bytes, 53 more than half the limit.
    writeLinesOfSize(file, 4194305);
    const std::string before = readFile(file);
    ASSERT_EQ(exitCodeOf(inChild([] {
                  Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                                   CXString(u"C:\\Logs\\App.log"), false);
                  return 0;
              })),
              0);
    const std::string after = readFile(file);
    const std::size_t trimmedLine = after.rfind("Log trimmed.\r\n");
    ASSERT_NE(trimmedLine, std::string::npos);
    // Looks backwards from the trim message for the start of its own line. What comes before that,
    // with the CR LF included by the + 2, is the part kept from the old file.
    const std::size_t stampStart = after.rfind("\r\n[", trimmedLine);
    ASSERT_NE(stampStart, std::string::npos);
    const std::string kept = after.substr(0, stampStart + 2);
    EXPECT_GE(kept.size(), 2097152u);
    EXPECT_LE(kept.size(), 2097152u + 100);
    // The kept part is the old file's tail, beginning at a line of its own.
    EXPECT_EQ(before.substr(before.size() - kept.size()), kept);
    // The byte just before the kept part ends a line, so the cut did not fall inside one.
    EXPECT_EQ(before[before.size() - kept.size() - 1], '\n');
    EXPECT_FALSE(fs::exists(driveC("Logs/App.log.klvold")));
}

// Where a trim is cut short: at the write of the kept tail (about 2 MiB in
// one call, larger than any other write of the trim), or at the rename that
// follows it, before or after it is made.
enum class TrimStep { TailWrite, BeforeRename, AfterRename };

struct TrimKillCase {
    const char* name;
    TrimStep step;
    bool leavesTheTrimmedLog; // else the old one
    // GoogleTest finds this function by its argument type and prints the case by name instead of
    // dumping its bytes.
    friend void PrintTo(const TrimKillCase& c, std::ostream* out) { *out << c.name; }
};

class LoggerKilledInTheTrim : public LoggerProcessTest,
                              public ::testing::WithParamInterface<TrimKillCase> {};

// The C library may make a rename through either of the older calls or through renameat2, so the
// three count alike.
bool isRename(std::uint64_t number) {
    return number == SYS_rename || number == SYS_renameat || number == SYS_renameat2;
}

// A process killed with SIGKILL anywhere in its trim leaves the old log or
// the trimmed one, never an empty one; the next process finishes the work
// and no copy is left behind.
TEST_P(LoggerKilledInTheTrim, LeavesTheOldOrTheTrimmedLog) {
    const TrimKillCase& c = GetParam();
    const fs::path file = driveC("Logs/App.log");
    // 4 KiB over the limit, so the constructor in the traced child has to trim.
    writeLinesOfSize(file, 4194304 + 4096);
    const std::string before = readFile(file);
    // Kept across the calls of the lambda below, which runs once per system call stop. It makes
    // sure that a rename counts only after the tail has been written.
    bool tailWritten = false;
    const auto outcome = corvane::testing::killAtSyscall(
        [] {
            Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                             CXString(u"C:\\Logs\\App.log"), false);
            return 0;
        },
        [&](const corvane::testing::SyscallStop& stop) {
            // For write, the third argument is the byte count. More than 1 MiB singles out the
            // tail; the stop is at entry, so a kill here comes before the data is written.
            const bool tailWrite =
                stop.entry && stop.number == SYS_write && stop.arguments[2] > 1048576;
            tailWritten = tailWritten || tailWrite;
            switch (c.step) {
            case TrimStep::TailWrite:
                return tailWrite;
            case TrimStep::BeforeRename:
                // At the entry stop the rename hasn't been carried out, so the log's path still
                // leads to the old file.
                return tailWritten && stop.entry && isRename(stop.number);
            case TrimStep::AfterRename:
                // At the exit stop the rename has taken effect, but the trim message hasn't been
                // logged yet.
                return tailWritten && !stop.entry && isRename(stop.number);
            }
            return false;
        });
    if (outcome == corvane::testing::KillAtSyscallOutcome::NotTraceable) {
        GTEST_SKIP() << "this machine does not allow tracing";
    }
    ASSERT_EQ(outcome, corvane::testing::KillAtSyscallOutcome::Killed)
        << "the trim never reached the step";
    const std::string after = readFile(file);
    if (c.leavesTheTrimmedLog) {
        ASSERT_GE(after.size(), 2097152u);
        ASSERT_LE(after.size(), 2097152u + 100);
        // The log must be the bare tail without a trim message. With 4198400 bytes the cut falls
        // at 2101200, which leaves 2097200.
        EXPECT_EQ(before.substr(before.size() - after.size()), after);
    } else {
        EXPECT_EQ(after.size(), before.size());
        // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 4 MiB.
        EXPECT_TRUE(after == before);
    }

    // The next process either trims the old log or finds it already short enough. In both cases
    // its own line must be written.
    ASSERT_EQ(exitCodeOf(inChild([] {
                  Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                                   CXString(u"C:\\Logs\\App.log"), false)
                      ->LogMessage(CXString(u"next"));
                  return 0;
              })),
              0);
    const std::string next = readFile(file);
    // The 300 bytes leave room for the line at the cut, the trim message and the new line.
    EXPECT_LE(next.size(), 2097152u + 300);
    EXPECT_NE(next.find("): next\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(driveC("Logs/App.log.klvold")));
    EXPECT_FALSE(fs::exists(driveC("Logs/App.log.klvnew")));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LoggerKilledInTheTrim,
    ::testing::Values(TrimKillCase{"AtTheTailsWrite", TrimStep::TailWrite, false},
                      TrimKillCase{"BeforeTheRename", TrimStep::BeforeRename, false},
                      TrimKillCase{"AfterTheRename", TrimStep::AfterRename, true}),
    [](const auto& param) { return std::string(param.param.name); });

// Returns an empty list when the security information can't be read, so callers must check for
// that before comparing two results.
std::vector<corvane::testing::AclEntry> daclEntriesOf(const char16_t* path) {
    win::PACL dacl = nullptr;
    win::PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (win::GetNamedSecurityInfoW(path, win::SE_FILE_OBJECT, win::DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, &dacl, nullptr,
                                   &descriptor) != win::ERROR_SUCCESS) {
        return {};
    }
    // The access list lies inside the descriptor's memory, so its entries have to be read out
    // before LocalFree.
    std::vector<corvane::testing::AclEntry> entries = corvane::testing::aclEntries(dacl);
    win::LocalFree(static_cast<win::HLOCAL>(descriptor));
    return entries;
}

// The trimmed log is a new file: it must carry the rights granted on the old one.
TEST_F(LoggerProcessTest, TheTrimmedLogKeepsTheRightsGrantedOnTheLog) {
    ASSERT_EQ(exitCodeOf(inChild([] {
                  Logger* logger =
                      Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                                       CXString(u"C:\\Logs\\App.log"), false);
                  logger->LogMessage(CXString(u"x"));
                  return logger->SetLogFilePermissionsForAuthenticatedUsers() ? 0 : 1;
              })),
              0);
    const auto granted = daclEntriesOf(u"C:\\Logs\\App.log");
    // Without this check, two failed reads would compare as equal at the end.
    ASSERT_FALSE(granted.empty());
    // Appends one line of 4 MiB from outside the logger. Together with the line already logged the
    // file is over the limit, and the next construction trims it.
    std::ofstream(driveC("Logs/App.log"), std::ios::binary | std::ios::app)
        << std::string(4194304, 'x') << "\r\n";
    ASSERT_EQ(exitCodeOf(inChild([] {
                  Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                                   CXString(u"C:\\Logs\\App.log"), false);
                  return 0;
              })),
              0);
    // Shows that the trim took place, so that the rights compared next are those of the
    // replacement file.
    ASSERT_LT(fs::file_size(driveC("Logs/App.log")), 4194304u);
    EXPECT_EQ(daclEntriesOf(u"C:\\Logs\\App.log"), granted);
}

TEST_F(LoggerProcessTest, ALongRunningLoggerKeepsTheFileWithinOneLineOfTheLimit) {
    const fs::path file = driveC("Logs/App.log");
    // Starts 1000 bytes below the limit, so the writers cross it after a few lines and the trim
    // has to happen while they are logging, not at construction.
    writeLinesOfSize(file, 4194304 - 1000);
    constexpr int kProcesses = 4;
    constexpr std::size_t kLineBytes = 160; // more than any line written below
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(inChild([p, file] {
            Logger* logger = Logger::InitializeAndGetInstance(
                CXString(u"App"), CXString(u"C:\\Logs"), CXString(u"C:\\Logs\\App.log"), true);
            for (int n = 0; n < 300; ++n) {
                logger->LogMessage(u"writer %d line %d %s", p, n,
                                   u"................................................");
                std::error_code error;
                const auto size = fs::file_size(file, error);
                // The size is checked after each line written, while the other writers go on. A
                // size that can't be read is skipped, as the file may be in the middle of being
                // replaced.
                if (!error && size > 4194304 + kLineBytes) {
                    return 1;
                }
            }
            return 0;
        }));
    }
    for (const pid_t child : children) {
        EXPECT_EQ(exitCodeOf(child), 0);
    }
    const std::regex whole(
        R"(\[[^\]]+\] App\(PID\d+/TID\d+\): (writer \d line \d+ \.{48}|Log trimmed\.))");
    int trims = 0;
    for (const std::string& line : crLfLines(readFile(file))) {
        // Skips what is left of the prepared content. A cut inside a line would leave a fragment
        // that fails the pattern below.
        if (line.rfind("old line", 0) == 0 || line.rfind("last", 0) == 0) {
            continue;
        }
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        trims += line.find("Log trimmed.") != std::string::npos ? 1 : 0;
    }
    // One trim is enough: the 1200 lines, each under 160 bytes, add less than 192000 bytes, which
    // can't fill the file again from about 2 MiB. A second trim would mean that two processes
    // acted on the same overflow.
    EXPECT_EQ(trims, 1);
}

TEST_F(LoggerProcessTest, FourProcessesWritingAtOnceLoseNoLine) {
    constexpr int kProcesses = 4;
    constexpr int kLines = 2000;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(inChild([p] {
            Logger* logger =
                Logger::InitializeAndGetInstance(CXString(u"Writer"), CXString(u"C:\\Logs"),
                                                 CXString(u"C:\\Logs\\Shared.log"), true);
            for (int n = 0; n < kLines; ++n) {
                logger->LogMessage(u"process %d line %d", p, n);
            }
            return 0;
        }));
    }
    for (const pid_t child : children) {
        EXPECT_EQ(exitCodeOf(child), 0);
    }
    const std::string bytes = readFile(driveC("Logs/Shared.log"));
    // The 8000 short lines stay far below the size limit, so no trim message is expected, and a
    // line mixed from two writers fails the match.
    const std::regex whole(R"(\[[^\]]+\] Writer\(PID\d+/TID\d+\): process (\d) line (\d+))");
    std::vector<std::vector<int>> seen(kProcesses, std::vector<int>(kLines, 0));
    std::size_t count = 0;
    for (const std::string& line : crLfLines(bytes)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, whole)) << line;
        // Counts each line by writer and number, so that a lost line shows as 0 and a doubled one
        // as 2, even where the total would still add up.
        ++seen[std::stoul(match[1])][std::stoul(match[2])];
        ++count;
    }
    EXPECT_EQ(count, static_cast<std::size_t>(kProcesses * kLines));
    for (int p = 0; p < kProcesses; ++p) {
        for (int n = 0; n < kLines; ++n) {
            EXPECT_EQ(seen[p][n], 1) << "process " << p << " line " << n;
        }
    }
}

TEST_F(LoggerProcessTest, ALineWaitingMoreThanFiveSecondsIsDroppedAndTheNextIsWritten) {
    // The four signals put the steps in order: the logger exists, the parent holds the mutex, the
    // child has tried to log, the parent has let go. They are made before the fork so that both
    // processes share them.
    Signal constructed, held, triedWhileHeld, released;
    // The path differs in case from the mutex name the holder uses, and the
    // holder spells it with slashes: both name one mutex.
    const pid_t child = inChild([&] {
        Logger* logger = Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                                          CXString(u"C:\\Logs\\Shared.LOG"), false);
        constructed.post();
        if (!held.await()) {
            return 1;
        }
        // Returns without having written, once the logger gives up waiting for the mutex. The
        // parent holds it until the signal below arrives, so the line can't slip in late.
        logger->LogMessage(CXString(u"while held"));
        triedWhileHeld.post();
        if (!released.await()) {
            return 2;
        }
        logger->LogMessage(CXString(u"after release"));
        return 0;
    });
    ASSERT_TRUE(constructed.await());
    // The child's logger is alive by now, so this must open its existing mutex, as the error code
    // confirms. A mutex of another name would be newly created and hold nobody up.
    win::HANDLE mutex = win::CreateMutexW(nullptr, win::FALSE, u"Global\\c:/logs/shared.log");
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS) << "not the logger's mutex";
    // Its descriptor lets other users' processes in, and not the anonymous account.
    for (const bool anonymous : {false, true}) {
        // Scoped to one round of the loop, so the thread has its own identity back before the next
        // round and before the wait below.
        auto identity = anonymous ? win::machine::ScopedThreadIdentity::asAnonymous()
                                  : win::machine::ScopedThreadIdentity::asLinuxUser(4321);
        // These are the rights a process needs to wait for the mutex and to release it.
        win::HANDLE opened = win::OpenMutexW(win::SYNCHRONIZE | win::MUTEX_MODIFY_STATE, win::FALSE,
                                             u"Global\\c:/logs/shared.log");
        EXPECT_EQ(opened == nullptr, anonymous);
        if (opened != nullptr) {
            win::CloseHandle(opened);
        }
    }
    ASSERT_EQ(win::WaitForSingleObject(mutex, 5000), win::WAIT_OBJECT_0);
    // Sent only once the mutex is owned; the child would otherwise log its first line without
    // having to wait.
    held.post();
    EXPECT_TRUE(triedWhileHeld.await());
    // The thread that waited for the mutex owns it and has to be the one to release it.
    EXPECT_TRUE(win::ReleaseMutex(mutex));
    released.post();
    EXPECT_EQ(exitCodeOf(child), 0);
    win::CloseHandle(mutex);
    // The file keeps the spelling it was given, although the mutex was reached through a
    // lower-case name.
    const std::string text = readFile(driveC("Logs/Shared.LOG"));
    EXPECT_EQ(text.find("while held"), std::string::npos) << text;
    EXPECT_NE(text.find("after release"), std::string::npos) << text;
}

TEST_F(LoggerProcessTest, AHolderKilledWithSigkillDoesNotBlockTheOthers) {
    const pid_t first = inChild([] {
        Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                         CXString(u"C:\\Logs\\App.log"), false)
            ->LogMessage(CXString(u"first"));
        return 0;
    });
    ASSERT_EQ(exitCodeOf(first), 0);
    Signal holding;
    const pid_t holder = inChild([&] {
        win::HANDLE mutex = win::CreateMutexW(nullptr, win::FALSE, u"Global\\c:/logs/app.log");
        if (mutex == nullptr || win::WaitForSingleObject(mutex, 5000) != win::WAIT_OBJECT_0) {
            return 1;
        }
        // Tells the parent that the mutex is owned. The child then sleeps and doesn't release it,
        // so the kill finds it still holding.
        holding.post();
        ::pause();
        return 0;
    });
    ASSERT_TRUE(holding.await());
    ::kill(holder, SIGKILL);
    // -1 confirms that the signal ended the holder, and waiting for it here ensures that it is
    // gone before the next logger starts.
    EXPECT_EQ(exitCodeOf(holder), -1);
    // This logger finds a mutex whose owner died. It has to take it over and write, rather than
    // drop its line as it would with a live holder.
    const pid_t after = inChild([] {
        Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                         CXString(u"C:\\Logs\\App.log"), false)
            ->LogMessage(CXString(u"after the kill"));
        return 0;
    });
    ASSERT_EQ(exitCodeOf(after), 0);
    const std::string text = readFile(driveC("Logs/App.log"));
    EXPECT_NE(text.find("first"), std::string::npos) << text;
    EXPECT_NE(text.find("after the kill"), std::string::npos) << text;
}

TEST_F(LoggerProcessTest, PermissionsCanBeWidenedAndTheFileDeleted) {
    const pid_t child = inChild([] {
        Logger* logger = Logger::InitializeAndGetInstance(CXString(u"App"), CXString(u"C:\\Logs"),
                                                          CXString(u"C:\\Logs\\App.log"), false);
        // Writes a line first, so there is a file whose rights can be changed and which can then
        // be deleted.
        logger->LogMessage(CXString(u"x"));
        if (!logger->SetLogFilePermissionsForAuthenticatedUsers()) {
            return 1;
        }
        if (!logger->SetLogFilePermissionsForAdminsAndLocalService()) {
            return 2;
        }
        // A nonzero result means that the file was deleted. The exit codes 1, 2 and 3 tell which
        // of the three steps failed.
        return logger->DeleteLogFile() != 0 ? 0 : 3;
    });
    EXPECT_EQ(exitCodeOf(child), 0);
    EXPECT_FALSE(fs::exists(driveC("Logs/App.log")));
}

} // namespace
