// The no-hang message box, the test for a process without a visible desktop
// and the prompt to attach a debugger, on the headless desktop's sessions,
// window stations and scripted user.
#include "system/desktop/WindowsDesktopUtilities.h"

#include "platform/WinError.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/DesktopControl.h"
#include "platform/machine/DesktopScript.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SessionControl.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

// Gives the tests the caption builder directly, so that process id, executable and kind can be
// fixed values instead of those of the running process.
struct WindowsDesktopUtilitiesTestAccess {
    using Kind = WindowsDesktopUtilities::ProcessKind;
    static std::u16string decorate(const std::u16string& caption, win::DWORD pid,
                                   const std::u16string& executable, Kind kind) {
        return WindowsDesktopUtilities::decorateCaption(caption, pid, executable, kind);
    }
};

namespace {

using Access = WindowsDesktopUtilitiesTestAccess;
using win::machine::ScopedProcessPlacement;
using win::machine::WindowStationScript;

// Collects what the box tests share. The headless desktop writes each box it shows to a log, and
// the tests judge by that text as well as by the returned button.
class DesktopBoxes : public corvane::testing::FreshMachineTest {
protected:
    // Answers that a test scripted but did not use would otherwise be taken by a box in the next
    // test.
    void TearDown() override {
        win::machine::clearScriptedDesktopAnswers();
        FreshMachineTest::TearDown();
    }
    // Reads the file afresh at each call, so a copy taken before a box is shown does not contain
    // it. A log that does not exist yet gives an empty text.
    static std::string desktopLog() {
        std::ifstream file(win::HeadlessDesktop::logPath());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
    // "aaa".
    static std::size_t count(const std::string& text, const std::string& piece) {
        std::size_t found = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos;
             at = text.find(piece, at + 1)) {
            ++found;
        }
        return found;
    }
    // Fixes the caption to "Cap", which the log checks look for, and returns the identifier of the
    // button that was answered.
    static int box(const std::string& text, unsigned type = win::MB_OK, bool decorate = true) {
        return WindowsDesktopUtilities::noHangDebugMessageBox(nullptr, text, std::string("Cap"),
                                                              type, decorate, false);
    }
    // Creates the key when it is absent and opens it otherwise. The value is named after the test
    // executable, since the prompt is configured for each program by name.
    static void setPromptValue(win::HKEY root, const std::u16string& data) {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyExW(root,
                                       u"Software\\Kelvo\\PrinterDriver\\V6.0\\"
                                       u"PromptToAttachDebugger",
                                       0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        const auto* bytes = reinterpret_cast<const win::BYTE*>(data.c_str());
        // The size is in bytes and includes the terminating null: "ALWAYS" has 6 characters, so (6
        // + 1) * 2 = 14 bytes are stored.
        ASSERT_EQ(win::RegSetValueExW(key, u"corvane-tests-system", 0, win::REG_SZ, bytes,
                                      static_cast<win::DWORD>((data.size() + 1) * 2)),
                  0);
        win::RegCloseKey(key);
    }
};

struct CaptionCase {
    Access::Kind kind;
    const char16_t* expected;
};

TEST_F(DesktopBoxes, TheCaptionNamesTheProcessByItsKind) {
    // The process id appears in decimal and in hexadecimal, 1234 being 0x4d2; the kind changes
    // just the words between the id and the executable.
    const CaptionCase cases[] = {
        {Access::Kind::Ordinary, u"Cap (1234|0x4d2: Process: app.exe)"},
        {Access::Kind::NonInteractive, u"Cap (1234|0x4d2: Non-Interactive Process: app.exe)"},
        {Access::Kind::Managed, u"Cap (1234|0x4d2: Process with managed code: app.exe)"},
    };
    for (const CaptionCase& c : cases) {
        EXPECT_EQ(Access::decorate(u"Cap", 1234, u"app.exe", c.kind), c.expected);
    }
}

TEST_F(DesktopBoxes, AnInteractiveProcessSendsToTheActiveSessionWithItsStyle) {
    win::machine::scriptDesktopAnswers({win::IDNO});
    // An arbitrary value that the calls made while showing the box would be likely to overwrite,
    // so finding it afterwards shows that it was restored.
    win::SetLastError(1234);
    EXPECT_EQ(box("Hello", win::MB_YESNO), win::IDNO);
    EXPECT_EQ(win::GetLastError(), 1234u) << "the caller's last error stays";
    const std::string log = desktopLog();
    EXPECT_EQ(count(log, "=== WTSSendMessage"), 1u) << log;
    EXPECT_NE(log.find("session 1\nCaption: Cap ("), std::string::npos) << log;
    // MB_YESNO is 0x4 and arrives unchanged: an interactive process gets no service flags added to
    // its style.
    EXPECT_NE(log.find(": Process: corvane-tests-system)\nType: 0x00000004"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos);
}

TEST_F(DesktopBoxes, ASessionZeroProcessIsNonInteractiveAndGetsTheServiceStyle) {
    // Moves the process to session 0 until the end of the test. The window station is left to
    // follow from that.
    const ScopedProcessPlacement service(WindowStationScript::Automatic, 0);
    EXPECT_TRUE(WindowsDesktopUtilities::mayBeANonInteractiveProcess(0, false));
    box("Hello", win::MB_TASKMODAL | win::MB_ICONERROR);
    box("Plain", win::MB_OK, false);
    const std::string log = desktopLog();
    // The requested style is 0x2000 | 0x10 = 0x2010. Decoration for a non-interactive process adds
    // MB_SERVICE_NOTIFICATION (0x200000) and MB_SETFOREGROUND (0x10000), which gives 0x212010.
    EXPECT_NE(log.find(": Non-Interactive Process: corvane-tests-system)\nType: 0x00212010"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Caption: Cap\nType: 0x00000000"), std::string::npos)
        << "without decoration nothing changes: " << log;
}

TEST_F(DesktopBoxes, TwoActiveSessionsGetTheWarningAndTheFirstOfThemTheBox) {
    // Session 0 is disconnected and does not count, so sessions 3 and 5 are the active ones. The
    // box goes to 3, the first in the table.
    const win::machine::ScopedSessionTable sessions(
        {{0, win::WTSDisconnected, std::nullopt, u"Services"},
         {3, win::WTSActive, 0u, u"RDP-Tcp#1"},
         {5, win::WTSActive, 0u, u"RDP-Tcp#2"}});
    box("Hello");
    const std::string log = desktopLog();
    EXPECT_NE(log.find("session 3\n"), std::string::npos) << log;
    // The log puts "| " before each line of the message, so the lone "| " is the blank line
    // between the caller's text and the warning.
    EXPECT_NE(log.find("| Hello\n| \n| WARNING: This message may have been displayed in the wrong "
                       "user session because multiple active sessions were found, and this code "
                       "does not have the context information needed to determine which session "
                       "initiated the call into the print driver.\n"),
              std::string::npos)
        << log;
}

TEST_F(DesktopBoxes, ALongTextWhoseSendFailsIsSentOnceMoreCutTo4095Bytes) {
    // The invisible window station makes the process non-interactive, while the empty second
    // argument leaves its session alone.
    const ScopedProcessPlacement service(WindowStationScript::Invisible, std::nullopt);
    // Fails a single send, so the second attempt with the shortened text goes through.
    const win::machine::ScopedFailure sendFails("WTSSendMessageW", win::ERROR_INVALID_PARAMETER);
    // At two bytes a character the text takes 6000 bytes, well above 4095.
    const std::string text(3000, 'x');
    EXPECT_EQ(box(text), win::IDOK);
    const std::string log = desktopLog();
    EXPECT_EQ(count(log, "=== WTSSendMessage"), 1u) << "the failed send shows nothing";
    EXPECT_EQ(count(log, "=== MessageBox"), 0u) << "a non-interactive process shows no local box";
    // 4095 / 2 is 2047 with one byte over, and half a character is not kept. The "| " in front and
    // the line break behind make the length exact, because a longer run of x would not match.
    EXPECT_NE(log.find("| " + std::string(2047, 'x') + "\n"), std::string::npos)
        << "4095 bytes hold 2047 whole characters";
}

TEST_F(DesktopBoxes, AFailedSendInAnInteractiveProcessShowsTheBoxLocally) {
    const win::machine::ScopedFailure sendFails("WTSSendMessageW", win::ERROR_INVALID_PARAMETER);
    // The failed send shows no box and takes no answer, so this one is left for the local box.
    win::machine::scriptDesktopAnswers({win::IDCANCEL});
    EXPECT_EQ(box("Hello", win::MB_OKCANCEL), win::IDCANCEL);
    const std::string log = desktopLog();
    EXPECT_NE(log.find("=== MessageBox"), std::string::npos) << log;
    // The suffix after the caption marks a box that was shown locally in place of a sent one; a
    // sent caption ends at the closing bracket.
    EXPECT_NE(log.find(": Process: corvane-tests-system) (MB_SERVICE_NOTIFICATION)\n"),
              std::string::npos)
        << log;
}

TEST_F(DesktopBoxes, NoActiveSessionFallsBackToALocalBox) {
    // The one session in the table is disconnected, so there is nowhere to send the message.
    const win::machine::ScopedSessionTable sessions(
        {{0, win::WTSDisconnected, std::nullopt, u"Services"}});
    EXPECT_EQ(box("Hello"), win::IDOK);
    EXPECT_NE(desktopLog().find("=== MessageBox"), std::string::npos);
}

TEST_F(DesktopBoxes, TheWindowStationDecidesForAnInteractiveSession) {
    // The baseline: in its normal place the test process counts as interactive. The placements
    // below keep the session and change the window station, so the station alone turns the answer.
    EXPECT_FALSE(WindowsDesktopUtilities::mayBeANonInteractiveProcess(0, false));
    {
        const ScopedProcessPlacement none(WindowStationScript::None, std::nullopt);
        EXPECT_TRUE(WindowsDesktopUtilities::mayBeANonInteractiveProcess(0, false));
    }
    {
        const ScopedProcessPlacement invisible(WindowStationScript::Invisible, std::nullopt);
        EXPECT_TRUE(WindowsDesktopUtilities::mayBeANonInteractiveProcess(0, false));
    }
}

TEST_F(DesktopBoxes, AStationThatCannotSizeItsFlagsCountsAsNonInteractiveWithoutAThrow) {
    // When the station's flags cannot be read, visibility is unknown, and the process is then
    // treated as one without a visible desktop.
    const win::machine::ScopedFailure unreadable("GetUserObjectInformationW",
                                                 win::ERROR_ACCESS_DENIED);
    // Starts as the opposite of the expected answer, so a call that threw before assigning would
    // also fail the last check.
    bool nonInteractive = false;
    EXPECT_NO_THROW(nonInteractive =
                        WindowsDesktopUtilities::mayBeANonInteractiveProcess(0, false));
    EXPECT_TRUE(nonInteractive);
}

TEST_F(DesktopBoxes, TheExportedBoxTakesWideTexts) {
    win::machine::scriptDesktopAnswers({win::IDYES});
    // The last argument turns decoration off, which is why the log line ends right after the plain
    // caption.
    EXPECT_EQ(NoHangDebugMessageBoxExported(nullptr, u"Wide", u"Caption", win::MB_YESNO, false),
              win::IDYES);
    EXPECT_NE(desktopLog().find("Caption: Caption\n"), std::string::npos);
}

struct PromptCase {
    const char16_t* data;
    bool underLocalMachine;
    bool shown;
};

TEST_F(DesktopBoxes, TheDebuggerPromptShowsOnlyForAlwaysUnderTheLocalMachine) {
    // The text is compared without regard to case, and any other word means no prompt. The last
    // row holds the right word under the current user, where it has no effect.
    const PromptCase cases[] = {
        {u"ALWAYS", true, true},     {u"Always", true, true},   {u"never", true, false},
        {u"sometimes", true, false}, {u"always", false, false},
    };
    for (const PromptCase& c : cases) {
        // Clears both roots so that the value of an earlier row cannot answer for this one. The
        // results are ignored because the key may not exist.
        win::RegDeleteKeyW(win::HKEY_LOCAL_MACHINE,
                           u"Software\\Kelvo\\PrinterDriver\\V6.0\\PromptToAttachDebugger");
        win::RegDeleteKeyW(win::HKEY_CURRENT_USER,
                           u"Software\\Kelvo\\PrinterDriver\\V6.0\\PromptToAttachDebugger");
        setPromptValue(c.underLocalMachine ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER,
                       c.data);
        // The log grows from row to row, so each row is judged by the difference before and after
        // its own call.
        const std::size_t before = count(desktopLog(), "Attach debugger now, if desired.");
        // The prompt must hand the caller's last error back whether or not a box was shown, so
        // this is checked for each row.
        win::SetLastError(77);
        WindowsDesktopUtilities::PromptToAttachDebugger();
        EXPECT_EQ(win::GetLastError(), 77u);
        const std::size_t after = count(desktopLog(), "Attach debugger now, if desired.");
        // The row's text is narrowed character by character for the failure message, which works
        // because the words are plain ASCII.
        EXPECT_EQ(after - before, c.shown ? 1u : 0u)
            << std::string(c.data, c.data + std::char_traits<char16_t>::length(c.data));
    }
    EXPECT_NE(desktopLog().find("Caption: corvane-tests-system ("), std::string::npos)
        << "the executable's name is the caption";
}

TEST_F(DesktopBoxes, WithoutTheKeyTheDebuggerPromptShowsNothing) {
    // No value is written first, so this covers the ordinary case of a machine on which the prompt
    // was not configured.
    WindowsDesktopUtilities::PromptToAttachDebugger();
    EXPECT_EQ(desktopLog().find("Attach debugger"), std::string::npos);
}

} // namespace
