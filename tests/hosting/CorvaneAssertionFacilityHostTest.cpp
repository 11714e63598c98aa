/*
 * Checks how the assertion host turns an action and four flags into defaults and overrides, and
 * how it answers a request for an action. The request tests queue the desktop's answers before the
 * call, then look at the desktop log to learn whether a box appeared and what it said. Queued
 * answers and the log outlive a single call, so the fixture clears the answers after each test.
 */
#include "hosting/CorvaneAssertionFacilityHost.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/desktop/MessageBox.h"
#include "platform/machine/DesktopScript.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace KelvoAssertion;
using win::HeadlessDesktop;

struct DefaultsCase {
    AssertionActionEnum action;
    bool first;
    bool second;
    bool third;
    bool fourth;
    DefaultsAndOverridesForAssertionAction expected;
};

TEST(CorvaneAssertionFacilityHost, DefaultsAndOverridesFollowTheFlags) {
    // In these rows the first flag comes back as the result's last field. The action is kept when
    // that flag is false, or when the second and third are true as well: BREAK_INTO_DEBUGGER with
    // 1,1,1,0 stays, while THROW_EXCEPTION with 1,1,0,1 becomes IGNORE_AND_CONTINUE.
    const DefaultsCase cases[] = {
        {THROW_EXCEPTION,
         false,
         true,
         true,
         true,
         {THROW_EXCEPTION, false, IGNORE_AND_CONTINUE, false}},
        {THROW_EXCEPTION,
         false,
         false,
         false,
         false,
         {THROW_EXCEPTION, false, IGNORE_AND_CONTINUE, false}},
        {BREAK_INTO_DEBUGGER,
         true,
         true,
         true,
         false,
         {BREAK_INTO_DEBUGGER, false, IGNORE_AND_CONTINUE, true}},
        {THROW_EXCEPTION,
         true,
         true,
         false,
         true,
         {IGNORE_AND_CONTINUE, false, IGNORE_AND_CONTINUE, true}},
        {THROW_EXCEPTION,
         true,
         false,
         true,
         false,
         {IGNORE_AND_CONTINUE, false, IGNORE_AND_CONTINUE, true}},
        {BREAK_INTO_DEBUGGER,
         true,
         false,
         false,
         true,
         {IGNORE_AND_CONTINUE, false, IGNORE_AND_CONTINUE, true}},
    };
    for (const DefaultsCase& c : cases) {
        EXPECT_EQ(
            gCorvaneAssertionFacilityHostHolder.host.GetDefaultsAndOverridesForAssertionAction(
                c.action, c.first, c.second, c.third, c.fourth),
            c.expected)
            << "action " << c.action << " flags " << c.first << c.second << c.third << c.fourth;
    }
    EXPECT_TRUE(gCorvaneAssertionFacilityHostHolder.host.areAssertionsProcessedSynchronously());
}

class CorvaneAssertionHostRequestTest : public corvane::testing::FreshMachineTest {
protected:
    // Drops answers that were queued but not used, so they cannot reach a box in a later test.
    void TearDown() override { win::machine::clearScriptedDesktopAnswers(); }

    // Gives an empty string when no log exists, so a failed search prints nothing rather than
    // stopping the test.
    static std::string desktopLog() {
        std::ifstream file(HeadlessDesktop::logPath());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(CorvaneAssertionHostRequestTest, WithoutTheAskFlagTheRecordsActionStandsAndNothingShows) {
    const InitialAssertionProcessingResults results{"Title", "Body", "", THROW_EXCEPTION, false};
    EXPECT_EQ(gCorvaneAssertionFacilityHostHolder.host.requestAssertionAction(results, true),
              THROW_EXCEPTION);
    // A missing log file is the proof that no box was shown.
    EXPECT_FALSE(std::filesystem::exists(HeadlessDesktop::logPath()));
}

TEST_F(CorvaneAssertionHostRequestTest, TheUserIsAskedWithTheRecordsTitleAndText) {
    // The answer must be queued before the request, which asks for it during the call. IDNO gives
    // IGNORE_AND_CONTINUE even though the record itself carries THROW_EXCEPTION.
    win::machine::scriptDesktopAnswers({win::IDNO});
    const InitialAssertionProcessingResults results{"Assertion Title", "Assertion body", "",
                                                    THROW_EXCEPTION, true};
    EXPECT_EQ(gCorvaneAssertionFacilityHostHolder.host.requestAssertionAction(results, false),
              IGNORE_AND_CONTINUE);
    const std::string log = desktopLog();
    EXPECT_NE(log.find("Caption: Assertion Title ("), std::string::npos) << log;
    EXPECT_NE(log.find("| Assertion body\n"), std::string::npos) << log;
}

} // namespace
