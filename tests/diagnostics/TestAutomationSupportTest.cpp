// Test automation: the per-user switch, the records it allows and the closed
// tick count written at unload. The switch is remembered per process, so each
// case runs in a child process of its own and reports through its exit code.
#include "diagnostics/TestAutomationSupport.h"
#include "platform/WinError.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/TickCount.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterHandles.h"
#include "system/registry/RegistryKey.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {
// Set in the children below, which leave through exit so that the library's
// unload runs: the stores they inherited from the parent and reopened for
// themselves are not theirs to release.
bool gInForkedChild = false;
} // namespace

// The leak checker asks this at exit when it is present.
extern "C" int __lsan_is_turned_off() {
    // A nonzero answer makes the checker skip its leak report, so a child's exit code stays the
    // result of its checks. The parent still answers 0 and is checked as usual.
    return gInForkedChild ? 1 : 0;
}

namespace {

using TAS = TestAutomationSupport;

constexpr const char16_t* kBase = u"Software\\Kelvo\\PrinterDriver\\V6.0";
constexpr const char16_t* kPerformance = u"Software\\Kelvo\\PrinterDriver\\V6.0\\PerformanceData";
constexpr const char16_t* kBuildType = u"Software\\Kelvo\\PrinterDriver\\V6.0\\BuildType";

// Writes the switch under the current user's key. The tests call it from the parent and from
// inside a child, with 1 for on and 0 for off.
void setAutomation(win::DWORD value) {
    RegistryKey::WriteOneRegistryDword(win::HKEY_CURRENT_USER, CXString(kBase),
                                       CXString(u"Automation"), value);
}

// A missing value reads as 0xFFFFFFFF, which fails the upper bound in the tick count test instead
// of passing as a real tick.
win::DWORD performanceDword(const char16_t* name) {
    return RegistryKey::ReadOneRegistryDword(win::HKEY_CURRENT_USER, CXString(kPerformance),
                                             CXString(name), 0xFFFFFFFFu);
}

// The fallback text differs from the "null" expected for a window without a caption, so a value
// that was not written can't be mistaken for one that was.
std::string userString(const char16_t* key, const char16_t* name) {
    const CXString value = RegistryKey::ReadOneRegistryString(
        win::HKEY_CURRENT_USER, CXString(key), CXString(name), CXString(u"<missing>"));
    return std::string(value.GetAsUtf8().data());
}

// A failure of the open for whatever reason counts as "does not exist"; a key that does open is
// closed again at once.
bool keyExists(const char16_t* key) {
    win::HKEY opened = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, key, 0, win::KEY_READ, &opened) != 0) {
        return false;
    }
    win::RegCloseKey(opened);
    return true;
}

// Runs check in a child process that then leaves through the library's
// unload; returns its exit code (0: every check held).
template <class Check>
int inChild(Check check) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Set before the checks run, because the leak checker asks for it while the process is
        // already leaving.
        gInForkedChild = true;
        // std::exit runs exit handlers and static destructors, which the unload work depends on;
        // _exit would skip them and no closed tick count would be written.
        std::exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives 100, which can't be confused with 0 (the checks held) or 1
    // (a check failed).
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

class TestAutomation : public corvane::testing::FreshMachineTest {};

TEST_F(TestAutomation, WithoutTheSwitchNothingIsRecorded) {
    // The calls are chained with &&, so the first one that reports success ends the chain and the
    // child exits with 1. The keys are looked up from the parent once the child is gone, so the
    // lookup also covers its unload.
    EXPECT_EQ(inChild([] {
                  return !TAS::IsTestAutomationEnabledWhenInitializingDriver() &&
                         !TAS::RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(
                             CXString(u"Printer")) &&
                         !TAS::RecordPerformanceDataWhenDriverUiRequestedIfAutomationEnabled() &&
                         !TAS::RecordPerformanceDataWhenDriverUiOpenedIfAutomationEnabled(
                             nullptr, CXString(u"app.exe")) &&
                         !TAS::RecordTickCountForClosedDriverUiIfAutomationEnabled() &&
                         !TAS::IsTestAutomationEnabledWhenClosingUi();
              }),
              0);
    // Not even at unload.
    EXPECT_FALSE(keyExists(kPerformance));
    EXPECT_FALSE(keyExists(kBuildType));
}

TEST_F(TestAutomation, TheSwitchAllowsTheRecordsAndIsRememberedUntilUnload) {
    // The ticks taken here and after the child has ended enclose its whole life, so the three
    // recorded ticks must lie between them.
    const win::DWORD before = win::GetTickCount();
    EXPECT_EQ(inChild([] {
                  // Asked while the switch is still off. The refusal must not stick, because the
                  // same call has to succeed right after the switch is turned on.
                  bool held = !TAS::RecordPerformanceDataWhenDriverUiRequestedIfAutomationEnabled();
                  setAutomation(1);
                  held =
                      held && TAS::RecordPerformanceDataWhenDriverUiRequestedIfAutomationEnabled();
                  held = held && TAS::RecordPerformanceDataWhenDriverUiOpenedIfAutomationEnabled(
                                     nullptr, CXString(u"Owner Process"));
                  held = held && TAS::RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(
                                     CXString(u"Queue X"));
                  // From here the two questions must differ: the one for initializing follows the
                  // registry and says no, while the one for closing still remembers the earlier
                  // yes. The child makes no call for the closed tick count, so that value can only
                  // come from the unload, with the switch already off.
                  setAutomation(0);
                  held = held && !TAS::IsTestAutomationEnabledWhenInitializingDriver();
                  held = held && TAS::IsTestAutomationEnabledWhenClosingUi();
                  return held;
              }),
              0);
    const win::DWORD after = win::GetTickCount();
    for (const char16_t* name :
         {u"DriverUIRequestedTickCount", u"DriverUIOpenedTickCount", u"DriverUIClosedTickCount"}) {
        const win::DWORD tick = performanceDword(name);
        // Ten characters are enough to tell the names apart in a failure: the common "DriverUI"
        // takes eight, leaving "Re", "Op" or "Cl".
        EXPECT_GE(tick, before) << std::string(name, name + 10);
        EXPECT_LE(tick, after);
    }
    EXPECT_LE(performanceDword(u"DriverUIRequestedTickCount"),
              performanceDword(u"DriverUIOpenedTickCount"));
    EXPECT_EQ(userString(kPerformance, u"DriverUIOwningProcess"), "Owner Process");
    // The child passed a null window handle, and the caption is then stored as the word "null"
    // rather than left out.
    EXPECT_EQ(userString(kPerformance, u"DriverUIWindowCaption"), "null");
    EXPECT_EQ(userString(kBuildType, u"Queue X"), "FREE");
}

TEST_F(TestAutomation, APrinterHandleGivesTheQueueNameAndANullHandleGivesFalse) {
    ASSERT_EQ(win::machine::addLocalPrinter({u"Queue Y", u"Driver", u"USB001", 0}), 0u);
    setAutomation(1);
    EXPECT_EQ(inChild([] {
                  // The cast selects the overload that takes a printer handle; the other tests
                  // call the one that takes the queue name as text.
                  if (TAS::RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(
                          static_cast<win::HANDLE>(nullptr))) {
                      return false;
                  }
                  // OpenPrinterW takes a pointer to writable characters, so the name is kept in a
                  // string of its own. It is spelled in lower case although the queue was added as
                  // "Queue Y", so the open relies on a match that ignores case.
                  std::u16string name = u"queue y";
                  win::HANDLE printer = nullptr;
                  if (!win::OpenPrinterW(name.data(), &printer, nullptr)) {
                      return false;
                  }
                  const bool recorded =
                      TAS::RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(printer);
                  win::ClosePrinter(printer);
                  return recorded;
              }),
              0);
    EXPECT_EQ(userString(kBuildType, u"Queue Y"), "FREE");
}

TEST_F(TestAutomation, AWindowGivesItsCaption) {
    setAutomation(1);
    EXPECT_EQ(inChild([] {
                  const win::HWND window =
                      win::CreateWindowExW(0, u"Static", u"Printing Preferences", 0, 0, 0, 10, 10,
                                           nullptr, nullptr, nullptr, nullptr);
                  const win::HWND untitled = win::CreateWindowExW(
                      0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
                  if (window == nullptr || untitled == nullptr ||
                      !TAS::RecordPerformanceDataWhenDriverUiOpenedIfAutomationEnabled(
                          window, CXString(u"app"))) {
                      return false;
                  }
                  // Both windows write the same registry value, so the first caption has to be
                  // read before the untitled window's record replaces it.
                  const std::string first = userString(kPerformance, u"DriverUIWindowCaption");
                  TAS::RecordPerformanceDataWhenDriverUiOpenedIfAutomationEnabled(untitled,
                                                                                  CXString(u"app"));
                  win::DestroyWindow(window);
                  win::DestroyWindow(untitled);
                  return first == "Printing Preferences";
              }),
              0);
    // The last record came from the window with an empty caption, which is stored like a missing
    // window.
    EXPECT_EQ(userString(kPerformance, u"DriverUIWindowCaption"), "null");
}

TEST_F(TestAutomation, ThreadsRecordTogether) {
    setAutomation(1);
    EXPECT_EQ(inChild([] {
                  // Each thread writes just its own element, and the elements are read after the
                  // joins, so the array needs no lock. The index is captured by value because the
                  // loop goes on changing it while the threads run.
                  bool held[4] = {};
                  std::thread threads[4];
                  for (int i = 0; i < 4; ++i) {
                      threads[i] = std::thread([&held, i] {
                          held[i] = true;
                          for (int n = 0; n < 20; ++n) {
                              // Once a call has failed the && skips the remaining ones, so a
                              // single failure among the 20 rounds keeps the element false.
                              held[i] =
                                  held[i] &&
                                  TAS::RecordPerformanceDataWhenDriverUiOpenedIfAutomationEnabled(
                                      nullptr, CXString(u"p"));
                          }
                      });
                  }
                  for (std::thread& thread : threads) {
                      thread.join();
                  }
                  return held[0] && held[1] && held[2] && held[3];
              }),
              0);
    EXPECT_EQ(userString(kPerformance, u"DriverUIOwningProcess"), "p");
}

} // namespace
