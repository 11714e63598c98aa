/*
 * Checks message boxes on a machine without a screen: MessageBoxW returns at once, with the next
 * scripted answer or, when none is left, with the default button of the box. Each box shown leaves
 * a record in a log file, which readLog fetches whole so that a test can search it for exact
 * fragments. The queue of answers lives outside the fixture, which therefore empties it after each
 * test.
 */
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/WinError.h"
#include "platform/desktop/MessageBox.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/DesktopScript.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using win::HeadlessDesktop;

// Gives an empty string when there is no log file, because the unopened stream adds no text. The
// test of the unknown button type uses this to see that nothing was logged.
std::string readLog() {
    std::ifstream file(HeadlessDesktop::logPath());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class HeadlessDesktopTest : public corvane::testing::FreshMachineTest {
protected:
    // Runs after a failed test too, so answers that were left unused do not stay queued.
    void TearDown() override { win::machine::clearScriptedDesktopAnswers(); }
};

struct DefaultCase {
    win::UINT type;
    int answer;
};

TEST_F(HeadlessDesktopTest, UnscriptedBoxesAnswerWithTheirDefaultButton) {
    // The MB_DEFBUTTON values choose by position, not by meaning: the third button is Cancel in a
    // Yes/No/Cancel box but Continue in a Cancel/Try/Continue box. Icon and modality bits travel
    // in the same word and must not disturb the choice.
    const DefaultCase cases[] = {
        {win::MB_OK, win::IDOK},
        {win::MB_OKCANCEL, win::IDOK},
        {win::MB_OKCANCEL | win::MB_DEFBUTTON2, win::IDCANCEL},
        {win::MB_YESNO | win::MB_TASKMODAL | win::MB_ICONERROR, win::IDYES},
        {win::MB_YESNO | win::MB_DEFBUTTON2, win::IDNO},
        {win::MB_YESNOCANCEL | win::MB_DEFBUTTON3, win::IDCANCEL},
        {win::MB_YESNO | win::MB_DEFBUTTON3, win::IDYES}, // no third button: the first
        {win::MB_ABORTRETRYIGNORE | win::MB_DEFBUTTON2, win::IDRETRY},
        {win::MB_RETRYCANCEL, win::IDRETRY},
        {win::MB_CANCELTRYCONTINUE | win::MB_DEFBUTTON3, win::IDCONTINUE},
    };
    for (const DefaultCase& c : cases) {
        EXPECT_EQ(win::MessageBoxW(nullptr, u"text", u"caption", c.type), c.answer)
            << "type 0x" << std::hex << c.type;
    }
}

TEST_F(HeadlessDesktopTest, ScriptedAnswersComeFirstInTheirOrder) {
    // Zero is handed out like any other entry, so a script can make a box fail. IDABORT shows that
    // an answer is not matched against the buttons, as a Yes/No box has no Abort. The fourth box
    // finds the queue empty and falls back to Yes.
    win::machine::scriptDesktopAnswers({win::IDNO, 0, win::IDABORT});
    EXPECT_EQ(win::machine::scriptedDesktopAnswersLeft(), 3u);
    EXPECT_EQ(win::MessageBoxW(nullptr, u"a", u"b", win::MB_YESNO), win::IDNO);
    EXPECT_EQ(win::MessageBoxW(nullptr, u"a", u"b", win::MB_YESNO), 0);
    EXPECT_EQ(win::MessageBoxW(nullptr, u"a", u"b", win::MB_YESNO), win::IDABORT);
    EXPECT_EQ(win::MessageBoxW(nullptr, u"a", u"b", win::MB_YESNO), win::IDYES);
}

TEST_F(HeadlessDesktopTest, EachBoxLeavesOneRecordInTheMachinesDesktopLog) {
    EXPECT_EQ(HeadlessDesktop::logPath(), machineFolder() / "desktop.log");
    win::machine::scriptDesktopAnswers({win::IDNO});
    win::MessageBoxW(nullptr, u"first line\nsecond line \u00e9", u"The caption",
                     win::MB_YESNO | win::MB_TASKMODAL);
    win::MessageBoxW(nullptr, nullptr, nullptr, win::MB_OK);

    const std::string log = readLog();
    EXPECT_NE(log.find("Caption: The caption\n"), std::string::npos) << log;
    // 0x2004 is MB_YESNO (4) combined with MB_TASKMODAL (0x2000), padded to eight digits.
    EXPECT_NE(log.find("Type: 0x00002004 (default button: Yes)\n"), std::string::npos) << log;
    // The UTF-16 text is logged as UTF-8, so U+00E9 becomes the bytes C3 A9, and each line of the
    // text gets its own prefix.
    EXPECT_NE(log.find("Text:\n| first line\n| second line \xc3\xa9\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Answer: 7 (No, scripted)\n"), std::string::npos) << log;
    // A null caption is "Error", as on Windows; a null text is empty.
    EXPECT_NE(log.find("Caption: Error\nType: 0x00000000 (default button: OK)\nText:\n| \n"
                       "Answer: 1 (OK, default button)\n"),
              std::string::npos)
        << log;
    std::size_t records = 0;
    // The search resumes at at + 1, because starting again at the same place would find the same
    // header forever.
    for (std::size_t at = log.find("=== MessageBox "); at != std::string::npos;
         at = log.find("=== MessageBox ", at + 1)) {
        ++records;
    }
    EXPECT_EQ(records, 2u);
}

TEST_F(HeadlessDesktopTest, AnUnknownButtonTypeFailsWithoutShowingAnything) {
    win::SetLastError(0);
    // The button sets end at MB_CANCELTRYCONTINUE, which is 6, so 7 names none of them.
    EXPECT_EQ(win::MessageBoxW(nullptr, u"x", u"y", 0x7), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_MSGBOX_STYLE);
    EXPECT_EQ(readLog(), "");
}

TEST_F(HeadlessDesktopTest, ABoxKeepsTheCallersLastError) {
    win::SetLastError(1234);
    // An unpaired surrogate only makes the log lenient, never the caller's error.
    win::MessageBoxW(nullptr, u"broken \xd800 text", u"c", win::MB_OK);
    EXPECT_EQ(win::GetLastError(), 1234u);
}

} // namespace
