/*
 * Checks what the desktop object shows in its message boxes and how it turns the answer into an
 * action. Each test scripts the answers it needs, makes one or more calls, then compares the
 * returned action and the text that the headless desktop wrote to its log. A box with no scripted
 * answer takes its default button. Behaviour that depends on an attached debugger runs in a traced
 * child process, which hands its verdict back as an exit code, while the parent reads the log the
 * child left behind.
 */
#include "system/desktop/WindowsDesktopUtilities.h"

#include "platform/desktop/HeadlessDesktop.h"
#include "platform/desktop/MessageBox.h"
#include "platform/machine/DesktopScript.h"

#include "support/FreshMachine.h"
#include "support/TracedChild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

using namespace KelvoAssertion;
using corvane::testing::ScopedUnitTestScope;
using win::HeadlessDesktop;

class WindowsDesktopUtilitiesTest : public corvane::testing::FreshMachineTest {
protected:
    // Drops answers that a test scripted but did not use, so that they cannot answer a box in a
    // later test.
    void TearDown() override { win::machine::clearScriptedDesktopAnswers(); }

    // Reads the log afresh on each call. A log that does not exist gives an empty string, so a
    // check that some text is absent also holds when no box was shown.
    static std::string desktopLog() {
        std::ifstream file(HeadlessDesktop::logPath());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Searches the whole log, not just the last box, so a piece must be distinctive enough to
    // match the box that is meant.
    static bool logContains(const std::string& piece) {
        return desktopLog().find(piece) != std::string::npos;
    }

    // Fixes the title and body so that tests differ only in the record; the body is what appears
    // in the log as "| Body".
    AssertionActionEnum ask(const DefaultsAndOverridesForAssertionAction& record) {
        return desktop_.requestAssertionAction("Title", "Body", record, false);
    }

    WindowsDesktopUtilities desktop_;
};

// The second field is false and the last is true, which is the combination that puts the question
// to the user. The two actions differ, so a result of THROW_EXCEPTION can be told from a fallback
// to IGNORE_AND_CONTINUE.
constexpr DefaultsAndOverridesForAssertionAction kAskToThrow{THROW_EXCEPTION, false,
                                                             IGNORE_AND_CONTINUE, true};

TEST_F(WindowsDesktopUtilitiesTest, AnAssertionThatMayNotAskTakesItsActionSilently) {
    // With the last field false the first action comes back, even though the second field is true
    // and the third names another action.
    EXPECT_EQ(ask({BREAK_INTO_DEBUGGER, true, THROW_EXCEPTION, false}), BREAK_INTO_DEBUGGER);
    EXPECT_FALSE(std::filesystem::exists(HeadlessDesktop::logPath()));
    EXPECT_TRUE(desktop_.areAssertionsProcessedSynchronously());
}

TEST_F(WindowsDesktopUtilitiesTest, AnOverrideOnlyTellsTheUser) {
    // Here the last field is true as well, so the third field's action wins over the first and the
    // box merely announces it.
    EXPECT_EQ(ask({THROW_EXCEPTION, true, BREAK_INTO_DEBUGGER, true}), BREAK_INTO_DEBUGGER);
    // 0x2010 is task-modal (0x2000) plus the error icon (0x10) with an OK button alone, so there
    // is no choice for the user to make.
    EXPECT_TRUE(logContains("Type: 0x00002010 (default button: OK)\nText:\n| Body\nAnswer:"))
        << desktopLog();
}

struct AnswerCase {
    int answer;
    AssertionActionEnum action;
};

// Outside a unit test scope, an answer that is none of the offered choices, such as IDABORT or 0,
// falls back to IGNORE_AND_CONTINUE instead of failing.
TEST_F(WindowsDesktopUtilitiesTest, TheUsersChoiceMapsToTheAction) {
    const AnswerCase cases[] = {
        {win::IDYES, THROW_EXCEPTION},
        {win::IDNO, IGNORE_AND_CONTINUE},
        {win::IDCANCEL, BREAK_INTO_DEBUGGER},
        {win::IDOK, THROW_EXCEPTION}, // OK takes the record's action
        {win::IDABORT, IGNORE_AND_CONTINUE},
        {0, IGNORE_AND_CONTINUE}, // no box could be shown
    };
    for (const AnswerCase& c : cases) {
        // One answer is scripted per round because each call to ask shows one box.
        win::machine::scriptDesktopAnswers({c.answer});
        EXPECT_EQ(ask(kAskToThrow), c.action) << "answer " << c.answer;
    }
    // Without a debugger: Yes/No, task-modal with the error icon, and no Cancel line.
    EXPECT_TRUE(logContains("Type: 0x00002014 (default button: Yes)\n"
                            "Text:\n| Body\n| \n| Throw an Exception?\n"
                            "| \tYes - Throw an exception\n"
                            "| \tNo - Ignore the condition and continue\nAnswer:"))
        << desktopLog();
    // The log holds the boxes of all six rounds, so this shows that none of them offered the
    // break.
    EXPECT_FALSE(logContains("Cancel - Break into the debugger"));
}

// Inside the scope the same answer 0 that otherwise means IGNORE_AND_CONTINUE is raised as an
// exception, so a test cannot pass over it unnoticed.
TEST_F(WindowsDesktopUtilitiesTest, AnAnswerThatIsNoChoiceThrowsInsideAUnitTestScope) {
    ScopedUnitTestScope unitTest;
    win::machine::scriptDesktopAnswers({0});
    try {
        ask(kAskToThrow);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Assertion Internals: Unhandled case for the choice returned by "
                               "the MessageBox: 0 (0x0). Check log for error messages. Treating "
                               "response as IGNORE_AND_CONTINUE");
    }
    // The first call used up the scripted 0. Retry is a real button code but not one this box
    // offers, so it must take the same path.
    win::machine::scriptDesktopAnswers({win::IDRETRY});
    EXPECT_THROW(ask(kAskToThrow), std::runtime_error);
}

TEST_F(WindowsDesktopUtilitiesTest, WithADebuggerTheUserMayAlsoBreak) {
    // The child builds its own desktop object and runs under a tracer, which is what makes a
    // debugger appear to be attached.
    const auto outcome = corvane::testing::runInTracedChild([] {
        WindowsDesktopUtilities desktop;
        // Unscripted, the box answers with its default button: Cancel.
        const AssertionActionEnum action =
            desktop.requestAssertionAction("Title", "Body", kAskToThrow, false);
        // Zero means success; any other action is moved up by 10, so the exit code tells which
        // wrong action came back.
        return action == BREAK_INTO_DEBUGGER ? 0 : 10 + action;
    });
    if (!outcome) {
        GTEST_SKIP() << "this machine does not allow tracing";
    }
    EXPECT_EQ(outcome->exitCode, 0);
    // Asking only returns the user's choice. Stopping in the debugger is left to the caller, so no
    // trap may occur here.
    EXPECT_EQ(outcome->breakpointTraps, 0);
    // 0x2213 is 0x2000 task-modal, 0x200 third button as default, 0x10 error icon and 3 for
    // Yes/No/Cancel; the third button is Cancel.
    EXPECT_TRUE(logContains("Type: 0x00002213 (default button: Cancel)\n")) << desktopLog();
    EXPECT_TRUE(logContains(std::string("| Body\n| \n| Throw an Exception?\n") +
                            "| \tYes - Throw an exception\n"
                            "| \tNo - Ignore the condition and continue\n"
                            "| \tCancel - Break into the debugger\nAnswer: 2 (Cancel"))
        << desktopLog();
}

TEST_F(WindowsDesktopUtilitiesTest, AThrowIsNotOfferedForDebuggingWithoutADebugger) {
    win::machine::scriptDesktopAnswers({win::IDYES});
    EXPECT_FALSE(desktop_.allowForExceptionDebugOnThrow("CPExceptionOutOfRange", "description"));
    // The scripted Yes is still waiting. Without this check, a false result could not be told from
    // a box whose answer was ignored.
    EXPECT_EQ(win::machine::scriptedDesktopAnswersLeft(), 1u) << "no box was shown";
}

TEST_F(WindowsDesktopUtilitiesTest, WithADebuggerAThrowIsOfferedUnlessItsClassIsExcluded) {
    const auto outcome = corvane::testing::runInTracedChild([] {
        WindowsDesktopUtilities desktop;
        // Scripts a single No for the first offer. The second offer finds the script empty and
        // takes the default button, Yes, which is why it is expected to be accepted.
        win::machine::scriptDesktopAnswers({win::IDNO});
        const bool declined =
            !desktop.allowForExceptionDebugOnThrow("CPExceptionOutOfRange", "Where it was thrown");
        const bool accepted = desktop.allowForExceptionDebugOnThrow("CPExceptionOutOfRange", "x");
        // If this class name were offered, the unscripted box would answer Yes and the call would
        // return true, so false shows that the exclusion works.
        const bool excluded =
            !desktop.allowForExceptionDebugOnThrow("-- Dummy Placeholder --", "x");
        // Each failed check sets its own bit: an exit code of 5, for example, means that the first
        // and the third failed.
        return (declined ? 0 : 1) | (accepted ? 0 : 2) | (excluded ? 0 : 4);
    });
    if (!outcome) {
        GTEST_SKIP() << "this machine does not allow tracing";
    }
    EXPECT_EQ(outcome->exitCode, 0);
    // The caption carries the process id and the executable's name.
    EXPECT_TRUE(logContains("Caption: First Chance Debug - About to Throw CPExceptionOutOfRange ("))
        << desktopLog();
    // The process id varies from run to run, so the caption is checked in two pieces, one before
    // the id and one after it.
    EXPECT_TRUE(
        logContains(": Process: corvane-tests-system)\nType: 0x00002014 (default button: Yes)\n"
                    "Text:\n| Where it was thrown\n| \n"
                    "| This message is *always* displayed whenever an exception is thrown "
                    "and the debugger is attached. Eventually, whether or not to display "
                    "this will be developer-configurable.\n| \n"
                    "| Debug this exception?\n"
                    "| \tYes - Break into the debugger\n"
                    "| \tNo - Just let the exception propagate\nAnswer: 7 (No, scripted)"))
        << desktopLog();
    EXPECT_FALSE(logContains("About to Throw -- Dummy Placeholder --"));
}

TEST_F(WindowsDesktopUtilitiesTest, ACaughtExceptionsReportGoesOnAfterOk) {
    // Nothing is scripted, so the box takes its default, OK, and the call returns normally.
    EXPECT_NO_THROW(desktop_.reportAndProcessChoiceForCaughtException("Caught", "What happened"));
    EXPECT_TRUE(logContains("Caption: Caught (")) << desktopLog();
    EXPECT_TRUE(logContains(
        ": Process: corvane-tests-system)\nType: 0x00002011 (default button: OK)\nText:\n| What "
        "happened\n| \n"
        "| This untranslated message will not appear in releases intended for customers. Please "
        "report this to development in case further action is needed.\n| \n"
        "| Select OK to ignore the exception and continue execution following the catch block. "
        "The application will probably be unstable, but it might enable you to save your work. "
        "Select Cancel to re-throw the exception. If that is not caught, the application will "
        "crash, but it may allow a debugger to be used.\nAnswer: 1 (OK, default button)"))
        << desktopLog();
}

TEST_F(WindowsDesktopUtilitiesTest, CancelThrowsTheHandledExceptionAgain) {
    win::machine::scriptDesktopAnswers({win::IDCANCEL});
    const std::runtime_error original("the original");
    try {
        try {
            throw original;
        } catch (const std::runtime_error&) {
            // The method receives two strings and no exception, so it has to rethrow the one being
            // handled. It must therefore be called from inside the catch block.
            desktop_.reportAndProcessChoiceForCaughtException("Caught", "text");
        }
        FAIL() << "not thrown again";
    } catch (const std::runtime_error& again) {
        // The type caught here and the text together show that the original exception came back,
        // not a new one built from the report.
        EXPECT_STREQ(again.what(), "the original");
    }
}

// A bare rethrow while nothing is being handled calls std::terminate and would end the whole test
// program, so Cancel has to be harmless here.
TEST_F(WindowsDesktopUtilitiesTest, CancelOutsideAHandlerGoesOn) {
    win::machine::scriptDesktopAnswers({win::IDCANCEL});
    EXPECT_NO_THROW(desktop_.reportAndProcessChoiceForCaughtException("Caught", "text"));
}

TEST_F(WindowsDesktopUtilitiesTest, CancelWithADebuggerBreaksAndGoesOn) {
    const auto outcome = corvane::testing::runInTracedChild([] {
        WindowsDesktopUtilities desktop;
        win::machine::scriptDesktopAnswers({win::IDCANCEL});
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
            desktop.reportAndProcessChoiceForCaughtException("Caught", "text");
        }
        return 0;
    });
    if (!outcome) {
        GTEST_SKIP() << "this machine does not allow tracing";
    }
    EXPECT_EQ(outcome->exitCode, 0) << "the exception was thrown again";
    // With a debugger attached, Cancel traps once at the report and then returns, instead of
    // rethrowing as it does without one.
    EXPECT_EQ(outcome->breakpointTraps, 1);
}

} // namespace
