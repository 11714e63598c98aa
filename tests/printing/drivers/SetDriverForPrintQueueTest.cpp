// The flat driver switch of a queue: the driver installed on the way (by the
// spooler, else by the configuration tool started with the user's consent),
// the two writes, the confirmation and device-mode checks, the roll-back and
// its four end sentences, the result flag and the result text's buffer.
#include "printing/drivers/SetDriverForPrintQueue.h"

#include "platform/WinError.h"
#include "platform/desktop/MessageBox.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/Printer.h"
#include "values/ByteBuffer.h"

#include "support/FreshMachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The expected texts below spell out 'Office', 'Kelvo Old Model' and 'Kelvo New Model' literally,
// so a change to these names has to be made in those strings too.
constexpr const char16_t* kQueue = u"Office";
constexpr const char16_t* kOldDriver = u"Kelvo Old Model";
constexpr const char16_t* kNewDriver = u"Kelvo New Model";
// Three links of one chain: this id is stored in the queue's own data, a key named after it holds
// the association under the value name kReason, and a key named after the association holds the
// extension's path. linkExtensionPackage writes all three.
constexpr const char16_t* kDriverId = u"{6D1A0E5B-6C39-4C5B-9A52-0C1F3E2B7A10}";
constexpr const char16_t* kAssociation = u"{A7C0D2E1-33B4-4F6A-8E21-5B9C0D4E6F72}";
constexpr const char16_t* kReason = u"{EC8F261F-267C-469F-B5D6-3933023C29CC}";
// Ends in a separator, so "Drivers\\" or "Associations\\" can be appended directly.
constexpr const char16_t* kPrintKey =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\PrinterExtensionAssociations\\";

// Lays out a device mode as the print API expects it: the public DEVMODEW first, then the driver's
// private bytes. The whole block is filled first and the public part copied over it, so fill
// survives just in the private tail. dmDriverExtra must equal the length of that tail, since
// readers find its end through it.
std::vector<BYTE> devModeWithPrivateBytes(WORD privateBytes, BYTE fill) {
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + privateBytes, fill);
    DEVMODEW devMode{};
    devMode.dmSpecVersion = 0x0401;
    devMode.dmSize = sizeof(DEVMODEW);
    devMode.dmDriverExtra = privateBytes;
    std::memcpy(bytes.data(), &devMode, sizeof devMode);
    return bytes;
}

// The private byte count tells the drivers apart later: 16 for the old one, 24 for the new one and
// 8 for the staged one. A test can then see from dmDriverExtra whose device mode the queue
// carries.
machine::PrinterDriver driver(const char16_t* name, WORD devModeSize, WORD privateBytes) {
    machine::PrinterDriver record;
    record.name = name;
    record.version = 4;
    record.driverPath = u"kldrv.dll";
    record.devModeSize = devModeSize;
    record.devModePrivate.assign(privateBytes, 0x6B);
    return record;
}

// Makes the listed calls (counted from 1 on the calling thread's spooler
// calls of that name) fail with error.
class FailingCalls {
public:
    // The reaction runs ahead of the call it counts, so arming one failure there hits that same
    // call. It captures this, so the object must stay where it was built. The set and the error
    // are copied into it, while function is a view whose text has to outlive the object; the
    // callers pass literals.
    FailingCalls(std::string_view function, std::set<int> failing, DWORD error)
        : reaction_(function, [this, function, failing, error] {
              // Counting goes up before the lookup, so {2} lets the first call through and fails
              // the second. An empty set matches nothing and leaves all calls alone.
              if (failing.count(++calls_) != 0) {
                  machine::failNextCalls(function, error);
              }
          }) {}

private:
    // Declared before reaction_ on purpose: members are built in this order and destroyed in
    // reverse, so the counter exists for as long as the reaction can run.
    int calls_ = 0;
    machine::ScopedSpoolerReaction reaction_;
};

class SetDriverForPrintQueueTest : public ::testing::Test {
protected:
    void SetUp() override { freshMachine(); }
    // Environment variables belong to the process and would reach the next test, so they are
    // removed here. Scripted answers, pending wait time-outs and armed faults are cleared for the
    // same reason, also when a test stopped at a failed assertion.
    void TearDown() override {
        unsetenv("EXIT_OR_HANG_ARGV_OUT");
        unsetenv("EXIT_OR_HANG_HANG");
        unsetenv("EXIT_OR_HANG_CODE");
        machine::clearScriptedDesktopAnswers();
        machine::timeOutNextProcessWaits(0);
        machine::disarmAllFaults();
    }

    // A machine of its own, with the drivers installed and staged and the
    // queue on the old driver; the cases of a table each take one.
    void freshMachine() {
        machine_.reset();
        machine_.emplace();
        machine::DriverPackage package;
        package.infName = u"kl6v4.inf";
        package.drivers = {driver(kOldDriver, 220, 16), driver(kNewDriver, 220, 24)};
        ASSERT_EQ(machine::installPrinterDrivers(package), 0u);
        // Staged but not installed: a switch to this model has to get the driver installed by the
        // spooler first, which is the path between "already there" and "needs the configuration
        // tool".
        machine::DriverPackage staged;
        staged.infName = u"kl6staged.inf";
        staged.drivers = {driver(u"Kelvo Staged Model", 220, 8)};
        ASSERT_EQ(machine::stagePrinterDriverPackage(staged), 0u);
        // The queue starts with 16 private bytes, matching its driver. Tests of the roll-back look
        // for this 16 to tell a restored device mode from a newly made one.
        ASSERT_EQ(machine::addLocalPrinter({.name = kQueue,
                                            .driverName = kOldDriver,
                                            .portName = u"FILE:",
                                            .devMode = devModeWithPrivateBytes(16, 0x6B)}),
                  0u);
        argvFile_ = machineFolder() / "tool-argv.out";
        setenv("EXIT_OR_HANG_ARGV_OUT", argvFile_.c_str(), 1);
        unsetenv("EXIT_OR_HANG_HANG");
        unsetenv("EXIT_OR_HANG_CODE");
        machine::clearScriptedDesktopAnswers();
        // Comes last, so the spooler calls made while building the machine don't count in a test's
        // spoolerCallCount.
        machine::clearSpoolerCallLog();
    }

    const std::filesystem::path& machineFolder() const { return machine_->path(); }

    // The switch's result text; result receives its answer.
    static std::u16string switchTo(const char16_t* driverName, BOOL& result,
                                   const char16_t* queueName = kQueue) {
        // Filled with a non-zero character, so the text has to bring its own terminator; a zeroed
        // buffer would hide one that was left out.
        std::vector<WCHAR> buffer(kDriverSwitchTextCharacters, u'#');
        result = SetDriverForPrintQueue(queueName, driverName, buffer.data());
        return std::u16string(buffer.data());
    }

    static std::u16string driverOfQueue() {
        ByteBuffer block;
        EXPECT_TRUE(Printer::GetPrinterInfo(kQueue, 2, block));
        // pDriverName points into block, so the name is copied into the returned string before
        // block goes away.
        return reinterpret_cast<const PRINTER_INFO_2W*>(block.data())->pDriverName;
    }

    // Level 8 holds the queue's default device mode. The pointer is followed unchecked, so call
    // this just for a queue that has one.
    static WORD privateBytesOfQueue() {
        ByteBuffer block;
        EXPECT_TRUE(Printer::GetPrinterInfo(kQueue, 8, block));
        return reinterpret_cast<const PRINTER_INFO_8W*>(block.data())->pDevMode->dmDriverExtra;
    }

    // The stored result flag: its type and bytes (type 0 when missing).
    static std::pair<DWORD, std::vector<BYTE>> storedFlag() {
        Printer queue(kQueue, true);
        ByteBuffer data;
        DWORD type = 0;
        // A value that can't be read gives type 0 and no bytes, which equals none of the REG_DWORD
        // pairs the tests expect, so a missing flag fails the comparison and isn't taken for a
        // flag of 0.
        if (!queue.GetPrinterDataExW(u"PrinterDriverData", u"xModelSwitchResult", data, type)) {
            return {0, {}};
        }
        return {type, std::vector<BYTE>(data.begin(), data.end())};
    }

    static void storeFlag(DWORD type, std::vector<BYTE> bytes) {
        // bytes comes by value because the API wants a non-const pointer. SetPrinterDataExW
        // returns an error code and not a BOOL, hence the comparison with 0 for success.
        Printer queue(kQueue, true);
        ASSERT_EQ(SetPrinterDataExW(queue.GetPrinterHandle(false), u"PrinterDriverData",
                                    u"xModelSwitchResult", type, bytes.data(),
                                    static_cast<DWORD>(bytes.size())),
                  0u);
    }

    // Links the queue to an extension app at extensionPath, as the print
    // system records it, and places the configuration tool beside it when
    // toolFolder (under the system drive) is given.
    void linkExtensionPackage(const std::u16string& extensionPath, const char* toolFolder) {
        Printer queue(kQueue, true);
        const std::u16string id = kDriverId;
        ASSERT_EQ(SetPrinterDataExW(queue.GetPrinterHandle(false), u"PrinterDriverData",
                                    u"V4_Driver_Hardware_IDs", REG_MULTI_SZ,
                                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(id.c_str())),
                                    static_cast<DWORD>((id.size() + 1) * 2)),
                  0u);
        // The value's name is the reason and its data the association, which in turn names the key
        // that receives ExtensionPath. If one of these links differs, no package is found from the
        // queue.
        setText(std::u16string(kPrintKey) + u"Drivers\\" + kDriverId + u"\\Reasons", kReason,
                kAssociation);
        setText(std::u16string(kPrintKey) + u"Associations\\" + kAssociation, u"ExtensionPath",
                extensionPath);
        // drive_c stands for C:, so "Kelvo/Pkg" matches an extension path of
        // C:\Kelvo\Pkg\KelvoApp.exe. The helper program is copied under the configuration tool's
        // name; it records its arguments and installs no driver. With a null toolFolder the link
        // exists but no tool lies beside the extension.
        if (toolFolder != nullptr) {
            const std::filesystem::path folder = machineFolder() / "drive_c" / toolFolder;
            std::filesystem::create_directories(folder);
            std::filesystem::copy_file(CORVANE_EXIT_OR_HANG,
                                       folder / "KelvoPrinterConfiguration.exe");
        }
    }

    static void setText(const std::u16string& keyPath, const char16_t* name,
                        const std::u16string& value) {
        // RegCreateKeyExW also creates the missing parent keys and opens a key that exists
        // already, so a second link on the same machine overwrites the first.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        // The size of a REG_SZ value is in bytes and includes the terminator: 4 characters are
        // stored as (4 + 1) * 2 = 10 bytes.
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * 2)),
                  0);
        RegCloseKey(key);
    }

    // The file holds each argument followed by a zero byte, so spaces, quotes and backslashes
    // inside an argument come back unchanged. "-APDI\0-i\0Kelvo Ghost Model\0" gives three
    // entries. A missing file gives an empty list.
    std::vector<std::string> toolArguments() const {
        std::ifstream in(argvFile_, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> arguments;
        std::string current;
        for (const char c : bytes) {
            if (c == '\0') {
                arguments.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        return arguments;
    }

    // The process id of the last start desktop.log records.
    int lastStartedProcess() const {
        const std::string log = desktopLog();
        // The last match belongs to the latest start. The 9 skips "Process: ", and atoi stops at
        // the first character that is no digit. Without an entry the answer is 0, which endsSoon
        // turns into false.
        const std::size_t at = log.rfind("Process: ");
        return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + 9);
    }

    // Whether the process is gone (or only waits to be reaped) within 5 s.
    static bool endsSoon(int pid) {
        // 500 rounds of 10 ms make the 5 s. A pid of 0 skips the loop and gives false, so a start
        // that was not logged can't pass for an ended process.
        for (int round = 0; pid > 0 && round < 500; ++round) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string fields;
            // No readable stat line means the process no longer exists. An ended child that its
            // parent has not waited for still has one, with state Z right after the bracketed
            // program name, so it counts as ended too.
            if (!std::getline(stat, fields) || fields.find(") Z") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::size_t startsRecorded() const {
        const std::string log = desktopLog();
        std::size_t count = 0;
        // Moving on by one character from each match keeps find from returning the same heading
        // again. An empty or missing log gives 0.
        for (std::size_t at = log.find("=== ShellExecute"); at != std::string::npos;
             at = log.find("=== ShellExecute", at + 1)) {
            ++count;
        }
        return count;
    }

    // Tells whether the tool got as far as writing its arguments. That is less than startsRecorded
    // can show: a tool ended right after its start is in the log but may have left no file.
    bool toolStarted() const { return std::filesystem::exists(argvFile_); }

    std::string desktopLog() const {
        std::ifstream in(machineFolder() / "desktop.log", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // Optional so that freshMachine can replace the machine in the middle of a test, between the
    // cases of a table.
    std::optional<corvane::testing::ScopedMachineFolder> machine_;
    std::filesystem::path argvFile_;
};

std::u16string noChanges(const std::u16string& driverName) {
    return u"UD: Failed to change model for 'Office' to '" + driverName +
           u"'. No changes have been made to the queue.";
}

// The cause comes first and the end sentence is appended to it, which is the order the result text
// has for a driver that could not be installed.
std::u16string installFailed(const std::u16string& driverName) {
    return u"UD: InstallPrinterDriverFromPackage failed for '" + driverName +
           u"'. So unable to switch 'Office' to that driver. " + noChanges(driverName);
}

const std::u16string kRolledBackAndRestored =
    u"UD: Failed to change model for 'Office' to 'Kelvo New Model'. However roll-back of the "
    u"model appears to have succeeded. Most settings have been reverted to factory defaults.";

TEST_F(SetDriverForPrintQueueTest, SwitchesToAnInstalledOrStagedDriverAndRecordsSuccess) {
    // Both rounds share one machine, so the second starts from the new driver and not the old one.
    // The first target is installed already; the second is just staged and needs the spooler's
    // installation. Neither may fall back on the tool, which the last check confirms.
    for (const char16_t* target : {kNewDriver, u"Kelvo Staged Model"}) {
        BOOL result = FALSE;
        EXPECT_EQ(switchTo(target, result), u"UD: Successfully changed model for 'Office' to '" +
                                                std::u16string(target) + u"'.");
        EXPECT_TRUE(result);
        EXPECT_EQ(driverOfQueue(), target);
        EXPECT_NE(privateBytesOfQueue(), 0);
        // A successful switch stores the number 1 as a DWORD, lowest byte first.
        EXPECT_EQ(storedFlag(), std::make_pair(REG_DWORD, std::vector<BYTE>{1, 0, 0, 0}));
    }
    EXPECT_FALSE(toolStarted());
}

TEST_F(SetDriverForPrintQueueTest, AQueueThatDoesNotOpenChangesNothing) {
    BOOL result = TRUE;
    EXPECT_EQ(switchTo(kNewDriver, result, u"Nowhere"),
              u"UD: Failed to open printer handle for 'Nowhere'. So unable to switch drivers. "
              u"UD: Failed to change model for 'Nowhere' to 'Kelvo New Model'. No changes have "
              u"been made to the queue.");
    EXPECT_FALSE(result);
    // The text alone would not prove that nothing changed; the count shows that no write was even
    // attempted.
    EXPECT_EQ(machine::spoolerCallCount("SetPrinterW"), 0u);
}

TEST_F(SetDriverForPrintQueueTest, TheDriverTheQueueHasIsNotSwitchedAndTheFlagIsLeft) {
    // 7 is neither the 0 of a failed switch nor the 1 of a successful one, so either write would
    // be noticed.
    storeFlag(REG_DWORD, {7, 0, 0, 0});
    BOOL result = TRUE;
    EXPECT_EQ(switchTo(kOldDriver, result),
              u"UD: Not switching model. Current driver, 'Kelvo Old Model', already matches "
              u"requested driver, 'Kelvo Old Model' for printer: 'Office'.");
    // Nothing went wrong, yet the answer is FALSE: it means "not switched", and a caller can tell
    // this case from a failure by the text alone.
    EXPECT_FALSE(result);
    EXPECT_EQ(storedFlag(), std::make_pair(REG_DWORD, std::vector<BYTE>{7, 0, 0, 0}));
    EXPECT_EQ(machine::spoolerCallCount("SetPrinterW"), 0u);
}

TEST_F(SetDriverForPrintQueueTest, ADriverTheToolInstallsButTheSpoolerDoesNotListIsStillTried) {
    // The path carries an argument, which must be split off before the folder is taken; the
    // program path in the log below shows the result. No package holds the ghost model, so the
    // spooler can't install it and the tool gets its turn.
    linkExtensionPackage(u"C:\\Kelvo\\Pkg\\KelvoApp.exe --background", "Kelvo/Pkg");
    BOOL result = TRUE;
    const std::u16string text = switchTo(u"Kelvo Ghost Model", result);
    EXPECT_FALSE(result);
    EXPECT_THAT(toolArguments(), ElementsAre("-APDI", "-i", "Kelvo Ghost Model"));
    // rfind with position 0 matches at the start alone, so this is a "begins with" check. The rest
    // is left open because more text follows the refused write before the end sentence. "Failed
    // silently" marks a tool that ran through while its driver is still not listed; the switch
    // goes on and fails at the level 2 write.
    EXPECT_EQ(text.rfind(u"UD: InstallPrinterDriverFromPackage failed silently for 'Kelvo Ghost "
                         u"Model'. So unable to switch 'Office' to that driver. UD: Failed "
                         u"changing driver for 'Office' to 'Kelvo Ghost Model'. Could not "
                         u"write #2.",
                         0),
              0u)
        << std::string(text.begin(), text.end());
    EXPECT_THAT(std::string(text.begin(), text.end()),
                HasSubstr("However roll-back of the model appears to have succeeded."));
    EXPECT_EQ(driverOfQueue(), kOldDriver);
    EXPECT_EQ(privateBytesOfQueue(), 16) << "the saved device mode is back";
    // A failed switch stores 0 as well, so the flag tells of the last attempt and not of the last
    // success.
    EXPECT_EQ(storedFlag(), std::make_pair(REG_DWORD, std::vector<BYTE>{0, 0, 0, 0}));
    const std::string log = desktopLog();
    EXPECT_THAT(log, HasSubstr("=== Consent "));
    EXPECT_THAT(log, HasSubstr("| Program: c:\\kelvo\\pkg\\KelvoPrinterConfiguration.exe\n"));
    EXPECT_THAT(log, HasSubstr("Window: hidden (SW_HIDE)"));
}

TEST_F(SetDriverForPrintQueueTest, AToolThatTimesOutOrIsRefusedLeavesTheDriverUninstalled) {
    linkExtensionPackage(u"C:\\Kelvo\\Pkg\\KelvoApp.exe", "Kelvo/Pkg");
    struct Case {
        const char* name;
        bool hangs;
        int consent;
    };
    // The order matters, as both cases share one machine and one log. The hanging tool adds one
    // start; the refused consent must add none, so the count stays at 1 after both.
    for (const Case& c : {Case{"still running at the time-out", true, IDYES},
                          Case{"consent refused", false, IDNO}}) {
        std::filesystem::remove(argvFile_);
        if (c.hangs) {
            setenv("EXIT_OR_HANG_HANG", "1", 1);
        }
        // Makes the next wait report a time-out at once, so the test doesn't sit through the real
        // one. The check for 0 left below proves that the switch did wait for the tool. The
        // refused case arms none, as nothing is started.
        machine::ScopedProcessWaitTimeOuts timeOuts(c.hangs ? 1 : 0);
        machine::scriptDesktopAnswers({c.consent});
        BOOL result = TRUE;
        EXPECT_EQ(switchTo(u"Kelvo Ghost Model", result), installFailed(u"Kelvo Ghost Model"))
            << c.name;
        EXPECT_FALSE(result) << c.name;
        // Ended at once, the tool may not have come as far as its first line.
        EXPECT_EQ(startsRecorded(), 1u) << c.name;
        EXPECT_EQ(machine::processWaitTimeOutsLeft(), 0u) << c.name;
        EXPECT_EQ(driverOfQueue(), kOldDriver) << c.name;
        if (c.hangs) {
            // Reporting the time-out isn't enough: the process still running must be ended too, or
            // it would outlive the switch.
            EXPECT_TRUE(endsSoon(lastStartedProcess())) << "the tool was ended";
        }
        unsetenv("EXIT_OR_HANG_HANG");
    }
    EXPECT_EQ(storedFlag(), std::make_pair(REG_DWORD, std::vector<BYTE>{0, 0, 0, 0}));
}

TEST_F(SetDriverForPrintQueueTest, TheToolStartsOnlyFromTheAbsoluteFolderOfAnExtensionPackage) {
    struct Case {
        const char* name;
        const char16_t* extensionPath; // null: no package linked
        const char* toolFolder;
    };
    // The case without a package has to come first: a link stays on the shared machine and would
    // be there for the cases after it. The second path has no drive, and the third steps out of
    // its folder with "..".
    for (const Case& c :
         {Case{"no extension package", nullptr, nullptr},
          Case{"a relative package folder", u"Pkg\\KelvoApp.exe", nullptr},
          Case{"a folder leading elsewhere", u"C:\\Kelvo\\..\\KelvoApp.exe", nullptr}}) {
        if (c.extensionPath != nullptr) {
            linkExtensionPackage(c.extensionPath, c.toolFolder);
        }
        // A tool of that name where a search would find it must not be run.
        std::filesystem::copy_file(
            CORVANE_EXIT_OR_HANG, std::filesystem::current_path() / "KelvoPrinterConfiguration.exe",
            std::filesystem::copy_options::overwrite_existing);
        BOOL result = TRUE;
        EXPECT_EQ(switchTo(u"Kelvo Ghost Model", result), installFailed(u"Kelvo Ghost Model"))
            << c.name;
        EXPECT_FALSE(toolStarted()) << c.name;
        // The working directory isn't part of the test machine, so this copy would stay behind for
        // other tests.
        std::filesystem::remove(std::filesystem::current_path() / "KelvoPrinterConfiguration.exe");
    }
    // The folder is judged before the user is asked: a path that is turned down must not even
    // bring up the consent question.
    EXPECT_THAT(desktopLog(), Not(HasSubstr("=== Consent")));
}

TEST_F(SetDriverForPrintQueueTest, TheDriverNameReachesTheToolAsOneArgument) {
    linkExtensionPackage(u"C:\\Kelvo\\Pkg\\KelvoApp.exe", "Kelvo/Pkg");
    BOOL result = TRUE;
    // The name ends in two backslashes. By the Windows rules for command lines, backslashes before
    // a closing quote must be doubled, or they would escape that quote and the argument would run
    // on. The tool has to receive exactly two.
    switchTo(u"Kelvo Model \\\\", result);
    EXPECT_THAT(toolArguments(), ElementsAre("-APDI", "-i", "Kelvo Model \\\\"));

    // Removes the record of the first start, so the check for a started tool speaks of the second
    // name alone. That name holds quotes, which could close the argument and pass -x as an option
    // of its own; such a name is refused before any start.
    std::filesystem::remove(argvFile_);
    EXPECT_EQ(switchTo(u"Kelvo\" -x \"Model", result), installFailed(u"Kelvo\" -x \"Model"));
    EXPECT_FALSE(toolStarted());
}

TEST_F(SetDriverForPrintQueueTest, EachEndOfAFailedSwitchHasItsSentence) {
    struct Case {
        const char* name;
        std::set<int> failingSetPrinter; // SetPrinterW calls, counted from 1
        bool failReopen;
        std::u16string end;
        const char16_t* driverAfter;
    };
    const std::u16string prefix = u"UD: Failed to change model for 'Office' to 'Kelvo New Model'. ";
    // The SetPrinterW numbers run through switch and roll-back. Call 2 writes the new driver at
    // level 2. If it is refused, the queue still has the old driver and call 3 puts the device
    // mode back. If it succeeds and the reopening fails, call 4 writes the old driver back, so
    // failing that one leaves the queue on the new driver.
    const std::vector<Case> cases = {
        {"level 2 refused, device mode restored", {2}, false, kRolledBackAndRestored, kOldDriver},
        {"level 2 refused, device mode not restored",
         {2, 3},
         false,
         prefix + u"Roll-back of the model was attempted, but the devmode could not be "
                  u"recreated. The queue is probably now invalid.",
         kOldDriver},
        {"switched, queue does not reopen, old level 2 refused",
         {4},
         true,
         prefix + u"Roll-back of the model failed. The queue is probably now invalid.",
         kNewDriver},
        {"switched, queue does not reopen, rolled back",
         {},
         true,
         kRolledBackAndRestored,
         kOldDriver},
    };
    for (const Case& c : cases) {
        // A failed roll-back leaves the queue damaged, so each case gets its own machine. The
        // failing calls are set up after it, since the calls that build the machine would
        // otherwise be counted.
        freshMachine();
        FailingCalls setPrinter("SetPrinterW", c.failingSetPrinter, ERROR_ACCESS_DENIED);
        // The second open is the check that the switched queue still opens.
        FailingCalls reopen("OpenPrinterW", c.failReopen ? std::set<int>{2} : std::set<int>{},
                            ERROR_ACCESS_DENIED);
        machine::DriverPackage plain;
        plain.infName = u"kl6plain.inf";
        // Replaces the new driver's record under the same name. In the reopen cases it has no
        // private bytes, in the others 24.
        plain.drivers = {driver(kNewDriver, 220, c.failReopen ? 0 : 24)};
        ASSERT_EQ(machine::installPrinterDrivers(plain), 0u);
        BOOL result = TRUE;
        const std::u16string text = switchTo(kNewDriver, result);
        EXPECT_FALSE(result) << c.name;
        // Compares the end of the text, as the causes before it differ from case to case. The min
        // keeps the start position from going below zero: a text shorter than the expected
        // sentence is compared whole and fails, where substr would throw.
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.end.size())), c.end)
            << c.name << ": " << std::string(text.begin(), text.end());
        EXPECT_EQ(driverOfQueue(), c.driverAfter) << c.name;
        EXPECT_EQ(storedFlag(), std::make_pair(REG_DWORD, std::vector<BYTE>{0, 0, 0, 0})) << c.name;
    }
}

TEST_F(SetDriverForPrintQueueTest, AQueueThatNamesAnotherDriverAfterTheWriteIsRolledBack) {
    machine::DriverPackage third;
    third.infName = u"kl6third.inf";
    third.drivers = {driver(u"Kelvo Third Model", 220, 8)};
    ASSERT_EQ(machine::installPrinterDrivers(third), 0u);
    // Between the switch and its confirmation (the fifth GetPrinterW) someone
    // else moves the queue to a third driver.
    int calls = 0;
    // The reaction reads the printer itself and so sets itself off again with calls 6 and up. The
    // test for exactly 5 makes those return at once; "5 or more" would recurse without end.
    machine::ScopedSpoolerReaction elsewhere("GetPrinterW", [&calls] {
        if (++calls != 5) {
            return;
        }
        Printer other(kQueue, true);
        ByteBuffer block;
        ASSERT_TRUE(other.GetPrinterInfo(2, block));
        // A copy of the fixed part, so its pointers can be changed. The other strings it names
        // still lie in block, which must live until SetPrinterW returns. The third driver is
        // really installed because the spooler refuses a level 2 write naming one it doesn't list.
        PRINTER_INFO_2W record{};
        std::memcpy(&record, block.data(), sizeof record);
        std::u16string name = u"Kelvo Third Model";
        record.pDriverName = name.data();
        record.pDevMode = nullptr;
        ASSERT_TRUE(
            SetPrinterW(other.GetPrinterHandle(false), 2, reinterpret_cast<LPBYTE>(&record), 0));
    });
    BOOL result = TRUE;
    const std::u16string text = switchTo(kNewDriver, result);
    EXPECT_FALSE(result);
    // The write itself succeeded, so the text has no "Could not write" sentence; reading the
    // driver name back is what exposes the change.
    EXPECT_EQ(text, u"UD: Confirmation of model change to 'Kelvo New Model' failed for 'Office'. " +
                        kRolledBackAndRestored);
    EXPECT_EQ(driverOfQueue(), kOldDriver);
    EXPECT_EQ(privateBytesOfQueue(), 16);
}

TEST_F(SetDriverForPrintQueueTest, AQueueWhoseSettingsCannotBeReadIsNotTouched) {
    // Level 8 is read with two calls; the third is level 2's size query.
    FailingCalls getPrinter("GetPrinterW", {3}, ERROR_ACCESS_DENIED);
    BOOL result = TRUE;
    // The error appears in decimal and hexadecimal, here 5/0x5 for ERROR_ACCESS_DENIED. The old
    // settings are what a roll-back would need, so when they can't be read the switch stops before
    // its first write, and the end sentence is the one for an untouched queue.
    EXPECT_EQ(switchTo(kNewDriver, result),
              u"UD: Failed preparing to change driver for 'Office' to 'Kelvo New Model'. Could "
              u"not read #2. Will not try to switch drivers. Error: Access is denied.  (5/0x5) " +
                  noChanges(kNewDriver));
    EXPECT_FALSE(result);
    EXPECT_EQ(machine::spoolerCallCount("SetPrinterW"), 0u);
}

TEST_F(SetDriverForPrintQueueTest, ASwitchedQueueKeepsWhatIsWrongWithItsNewDeviceMode) {
    struct Case {
        const char* name;
        WORD devModeSize;
        WORD privateBytes;
        std::u16string sentence;
    };
    // Each expected sentence starts with a space because it is appended directly to the success
    // sentence. A poor device mode is reported but isn't a failure: the answer stays TRUE and the
    // new driver stays, unlike a queue that doesn't reopen, which is rolled back.
    for (const Case& c : {
             Case{"a short device mode", 156, 0,
                  u" UD: Failed changing driver for 'Office' to 'Kelvo New Model'. Devmode "
                  u"creation failed. Size is 164."},
             Case{"no driver part", 220, 0,
                  u" UD: Failed changing driver for 'Office' to 'Kelvo New Model'. creation of "
                  u"the OEM portion of Devmode failed."},
         }) {
        freshMachine();
        machine::DriverPackage plain;
        plain.infName = u"kl6plain.inf";
        plain.drivers = {driver(kNewDriver, c.devModeSize, c.privateBytes)};
        ASSERT_EQ(machine::installPrinterDrivers(plain), 0u);
        BOOL result = FALSE;
        EXPECT_EQ(switchTo(kNewDriver, result),
                  u"UD: Successfully changed model for 'Office' to 'Kelvo New Model'." + c.sentence)
            << c.name;
        EXPECT_TRUE(result) << c.name;
        EXPECT_EQ(driverOfQueue(), kNewDriver) << c.name;
    }
}

TEST_F(SetDriverForPrintQueueTest, TheFlagIsWrittenOnlyWhenItDiffers) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> bytes;
        std::size_t writes;
    };
    // Type, length and bytes all have to agree for the write to be skipped. The text "1" with its
    // terminator is four bytes long like a DWORD, so there the type makes the difference along
    // with the bytes; the 8-byte value begins with the same four bytes as the flag.
    for (const Case& c :
         {Case{"the same DWORD", REG_DWORD, {1, 0, 0, 0}, 0},
          Case{"another DWORD", REG_DWORD, {0, 0, 0, 0}, 1},
          Case{"the same number as text", REG_SZ, {'1', 0, 0, 0}, 1},
          Case{"the same number in 8 bytes", REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0}, 1}}) {
        freshMachine();
        storeFlag(c.type, c.bytes);
        // storeFlag uses SetPrinterDataExW itself, so its call is dropped from the log; otherwise
        // the first case would count 1 and not 0.
        machine::clearSpoolerCallLog();
        BOOL result = FALSE;
        switchTo(kNewDriver, result);
        EXPECT_TRUE(result) << c.name;
        EXPECT_EQ(machine::spoolerCallCount("SetPrinterDataExW"), c.writes) << c.name;
        EXPECT_EQ(storedFlag(), std::make_pair(REG_DWORD, std::vector<BYTE>{1, 0, 0, 0})) << c.name;
    }
}

// Two different barriers are checked: on 'Office' the user can't open the queue for the change,
// while 'Shared' grants everyone full access and the attempt gets as far as the driver
// installation, which is refused.
TEST_F(SetDriverForPrintQueueTest, AStandardUserNeitherSwitchesNorInstalls) {
    // Everyone may manage this second queue; installing stays for administrators.
    ASSERT_EQ(machine::addLocalPrinter({.name = u"Shared",
                                        .driverName = kOldDriver,
                                        .portName = u"FILE:",
                                        .security = u"D:(A;;GA;;;WD)"}),
              0u);
    // From here to the end of the test this thread acts as the ordinary user, so the second queue
    // has to be created before it. The final read of the driver name also runs as that user.
    const auto user = machine::ScopedThreadIdentity::asLinuxUser(1000);
    BOOL result = TRUE;
    EXPECT_EQ(switchTo(kNewDriver, result),
              u"UD: Failed to open printer handle for 'Office'. So unable to switch drivers. " +
                  noChanges(kNewDriver));
    EXPECT_FALSE(result);
    EXPECT_EQ(switchTo(u"Kelvo Staged Model", result, u"Shared"),
              u"UD: InstallPrinterDriverFromPackage failed for 'Kelvo Staged Model'. So unable to "
              u"switch 'Shared' to that driver. UD: Failed to change model for 'Shared' to 'Kelvo "
              u"Staged Model'. No changes have been made to the queue.");
    EXPECT_FALSE(result);
    EXPECT_EQ(machine::spoolerCallCount("SetPrinterW"), 0u);
    EXPECT_EQ(driverOfQueue(), kOldDriver);
}

TEST_F(SetDriverForPrintQueueTest, ALongTextIsCutTo511Characters) {
    // The expected text names the driver twice, so 300 characters each time bring it past 511
    // whatever the wording around them.
    const std::u16string longName(300, u'K');
    std::vector<WCHAR> buffer(kDriverSwitchTextCharacters, u'#');
    EXPECT_FALSE(SetDriverForPrintQueue(kQueue, longName.c_str(), buffer.data()));
    const std::u16string whole = installFailed(longName);
    ASSERT_GT(whole.size(), 511u);
    EXPECT_EQ(std::u16string(buffer.data()), whole.substr(0, 511));
    // The cut leaves room for the terminator: 511 characters at indexes 0 to 510, then the zero at
    // 511.
    EXPECT_EQ(buffer[511], u'\0');

    // A null text buffer is allowed and just loses the explanation; null names are answered with
    // FALSE as well. Neither call may crash.
    EXPECT_FALSE(SetDriverForPrintQueue(kQueue, longName.c_str(), nullptr));
    EXPECT_FALSE(SetDriverForPrintQueue(nullptr, nullptr, buffer.data()));
}

} // namespace
