/*
 * Checks when the exception host offers a choice on the desktop and what it does with the answer.
 * Answers are queued before a call, and afterwards a test looks at the log, the number of answers
 * left or the exception that came out.
 */
#include "hosting/CorvaneExceptionFacilityHost.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/desktop/MessageBox.h"
#include "platform/machine/DesktopScript.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

using win::HeadlessDesktop;

class CorvaneExceptionFacilityHostTest : public corvane::testing::FreshMachineTest {
protected:
    void TearDown() override { win::machine::clearScriptedDesktopAnswers(); }

    static std::string desktopLog() {
        std::ifstream file(HeadlessDesktop::logPath());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    CorvaneExceptionFacilityHost& host() { return gCorvaneExceptionFacilityHostHolder.host; }
};

TEST_F(CorvaneExceptionFacilityHostTest, WithoutADebuggerAThrowIsNeverOffered) {
    // The queued yes is bait: one answer still left afterwards shows that no box took it.
    win::machine::scriptDesktopAnswers({win::IDYES});
    EXPECT_FALSE(host().allowForExceptionDebugOnThrow("CPExceptionOutOfRange", "text"));
    EXPECT_EQ(win::machine::scriptedDesktopAnswersLeft(), 1u);
}

TEST_F(CorvaneExceptionFacilityHostTest, ACaughtExceptionIsShownAndCancelThrowsItAgain) {
    // No exception is being handled here, so the call has to return without rethrowing.
    EXPECT_NO_THROW(host().reportAndProcessChoiceForCaughtException("Exception Caught", "body"));
    EXPECT_NE(desktopLog().find("Caption: Exception Caught ("), std::string::npos) << desktopLog();
    win::machine::scriptDesktopAnswers({win::IDCANCEL});
    try {
        throw std::logic_error("caught");
    } catch (const std::logic_error&) {
        // The host receives just two strings, so the std::logic_error can only come from the
        // exception being handled. The call must therefore stay inside the catch block.
        EXPECT_THROW(host().reportAndProcessChoiceForCaughtException("t", "b"), std::logic_error);
    }
}

} // namespace
