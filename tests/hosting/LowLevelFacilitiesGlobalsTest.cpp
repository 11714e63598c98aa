/*
 * Drives the global facilities through starts and ends of application sessions and checks what a
 * rebuild keeps, replaces or refuses. A start can load a given configuration, restore the original
 * one or go on with the present one; it also raises a session count, which an end lowers. The
 * globals are shared by the tests, so the fixture restores them after each one. The unload test
 * runs in a child process, because it ends the globals for good.
 */
#include "hosting/LowLevelFacilitiesGlobals.h"
#include "configuration/RuntimeConfiguration.h"
#include "diagnostics/XUnitTestFacility.h"
#include "errors/AssertionFacility.h"
#include "errors/ExceptionClasses.h"
#include "errors/ExceptionFacility.h"
#include "errors/ReportedThrow.h"
#include "logging/LoggingFacilityTestSupport.h"
#include "logging/XLogExternImpl.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using corvane::testing::bareStringStream;
using corvane::testing::FacilityOver;
using corvane::testing::logText;
using corvane::testing::reportTextOf;
using corvane::testing::ScopedUnitTestScope;
namespace Globals = LowLevelFacilitiesGlobals;

// Every test leaves the globals as the standard sources make them, no session open.
class LowLevelFacilitiesGlobalsTest : public corvane::testing::FreshMachineTest {
protected:
    // The start that restores the configuration opens a session as well, so an end has to follow
    // it. A test must have closed its own sessions by then, since a rebuild expects a count of 0.
    void TearDown() override {
        Globals::startApplicationSessionForGlobalFacilitiesAndRestoreOriginalConfiguration("t");
        Globals::endApplicationSessionForGlobalFacilities("t");
    }

    static std::string textOf(const std::string& name) {
        return FacilityOver::textOf(gGlobalLoggingFacility, name);
    }
};

TEST_F(LowLevelFacilitiesGlobalsTest, ASpecifiedConfigurationReachesItsDestination) {
    // One call loads the configuration and opens the session, so logging can follow at once.
    Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
        "t", bareStringStream("s"), "test text");
    EXPECT_TRUE(logText(gGlobalLoggingFacility, 3, "hello"));
    // The level stands in brackets before the message, so level 3 gives "[3] hello".
    EXPECT_EQ(textOf("s"), "[3] hello\n");
    // Names are matched by case: the destination is called s, and S finds nothing.
    EXPECT_EQ(gGlobalLoggingFacility.getEnabledDestinationByName("S"), nullptr);
    // The start must have marked both facilities as initialised, not just the one that logs.
    EXPECT_TRUE(gGlobalLoggingFacility.isOneTimeApplicationInitializationFlagSet());
    EXPECT_TRUE(gGlobalExceptionFacility.oneTimeApplicationInitializationDone());
    Globals::endApplicationSessionForGlobalFacilitiesPriorToApplicationExit("t");
}

TEST_F(LowLevelFacilitiesGlobalsTest, AStreamConfigurationWorksAsText) {
    // The text is the same as in the string form; the start has to read it out of the stream.
    std::istringstream stream(bareStringStream("s"));
    Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration("t", stream,
                                                                                  "stream");
    logText(gGlobalLoggingFacility, 2, "streamed");
    EXPECT_EQ(textOf("s"), "[2] streamed\n");
    Globals::endApplicationSessionForGlobalFacilities("t");
}

TEST_F(LowLevelFacilitiesGlobalsTest, RestoringTheOriginalConfigurationLeavesNoTrace) {
    Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
        "t", bareStringStream("s"), "test text");
    // The session must end first: the restoring start rebuilds, and that calls for a count of 0.
    Globals::endApplicationSessionForGlobalFacilities("t");
    Globals::startApplicationSessionForGlobalFacilitiesAndRestoreOriginalConfiguration("t");
    EXPECT_EQ(gGlobalLoggingFacility.getEnabledDestinationByName("s"), nullptr);
    // With the destination gone nobody takes the message, and the call says so by returning false.
    EXPECT_FALSE(logText(gGlobalLoggingFacility, 3, "nowhere"));
    Globals::endApplicationSessionForGlobalFacilities("t");
}

TEST_F(LowLevelFacilitiesGlobalsTest, AStartWithAnUnchangedContextRebuildsNothing) {
    Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
        "t", bareStringStream("s"), "test text");
    Globals::endApplicationSessionForGlobalFacilities("t");
    Globals::startApplicationSessionForGlobalFacilities("t");
    // The destination lives on through the end of the session and a plain start. A rebuild from
    // the standard sources would have dropped it, as the next test shows.
    EXPECT_NE(gGlobalLoggingFacility.getEnabledDestinationByName("s"), nullptr);
    Globals::endApplicationSessionForGlobalFacilities("t");
}

TEST_F(LowLevelFacilitiesGlobalsTest, AStartInsideAUnitTestScopeRebuildsBeforeCounting) {
    // Loaded and closed outside the scope, so that the start further down meets a changed context
    // with a count of 0.
    Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
        "t", bareStringStream("s") + " use-background-thread = true\n", "test text");
    Globals::endApplicationSessionForGlobalFacilities("t");
    {
        ScopedUnitTestScope scope;
        // Entering the scope changed the context, so this start rebuilds and the destination
        // disappears. The rebuild has to come before the count goes up; otherwise it would find a
        // count of 1 and be refused.
        Globals::startApplicationSessionForGlobalFacilities("t");
        EXPECT_EQ(gGlobalLoggingFacility.getEnabledDestinationByName("s"), nullptr);
        EXPECT_TRUE(gGlobalUnitTestFacility.oneTimeApplicationInitializationDone());
        // Ends the session while the scope is still open, so that start and end see the same
        // context.
        Globals::endApplicationSessionForGlobalFacilities("t");
    }
}

TEST_F(LowLevelFacilitiesGlobalsTest, TwoStartsAndTwoEndsRunTheWorkerBetween) {
    const std::string text = bareStringStream("bg", " use-background-thread = true\n");
    Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration("t", text, "bg");
    // The first start brings up the worker thread that the configuration asks for.
    EXPECT_TRUE(gGlobalLoggingFacility.hasBackgroundWorkerThread());
    Globals::startApplicationSessionForGlobalFacilities("t");
    EXPECT_EQ(gGlobalLoggingFacility.getApplicationSessionCount(), 2u);
    Globals::endApplicationSessionForGlobalFacilities("t");
    // The count went from 2 to 1, so one session is still open and the worker has to stay. The
    // next end takes the count to 0 and stops it.
    EXPECT_TRUE(gGlobalLoggingFacility.hasBackgroundWorkerThread());
    Globals::endApplicationSessionForGlobalFacilities("t");
    EXPECT_FALSE(gGlobalLoggingFacility.hasBackgroundWorkerThread());

    // An extra end must leave the count at 0 rather than wrap it round to a huge number.
    Globals::endApplicationSessionForGlobalFacilities("outside a scope: nothing changes");
    EXPECT_EQ(gGlobalLoggingFacility.getApplicationSessionCount(), 0u);
    // The same extra end under reportTextOf is no longer silent but gives this message.
    EXPECT_EQ(reportTextOf([] { Globals::endApplicationSessionForGlobalFacilities("t"); }),
              "Logging Internals Error: The 'application sessions' counter was already 0 when "
              "this method was called! Ignoring the attempt to set it.");
}

TEST_F(LowLevelFacilitiesGlobalsTest, ARebuildWithOpenSessionsInsideAScopeIsRefused) {
    const std::string text = bareStringStream("bg", " use-background-thread = true\n");
    Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration("t", text, "bg");
    // A session is open, so switching to another configuration is reported and not carried out.
    // The old destination and the count of 1 checked below show that the refusal changed nothing.
    EXPECT_EQ(reportTextOf([&] {
                  Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
                      "t", bareStringStream("other"), "other");
              }),
              "Logging Internals Error: The 'application sessions' counter isn't 0 when this "
              "method was called! Only expect to reinitialize due to a context change when there "
              "are NO active application sessions.");
    EXPECT_NE(gGlobalLoggingFacility.getEnabledDestinationByName("bg"), nullptr);
    EXPECT_EQ(gGlobalLoggingFacility.getApplicationSessionCount(), 1u);
    // The refused start added no session, so a single end closes the test.
    Globals::endApplicationSessionForGlobalFacilities("t");
}

TEST_F(LowLevelFacilitiesGlobalsTest, AThrowIsWrittenToTheErrorFile) {
    const std::filesystem::path file = machineFolder() / "errors.log";
    // The file destination takes only the KC_ERR category and flushes on each write. Its path lies
    // in the machine's folder, so the log is the test's own.
    Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
        "t",
        "[logging.destination.f]\n type = \"file\"\n[logging.destination.f.options]\n"
        " enable-logging = true\n included-categories-array = [\"KC_ERR\"]\n"
        " flush-log-file-stream-on-write = true\n log-file-name-string = '" +
            file.string() + "'\n",
        "file");
    // Nothing here logs by hand: the line in the file has to come from the throw itself. The
    // format and its argument give "index 9".
    EXPECT_THROW(kelvoThrow<CPExceptionOutOfRange>(
                     KELVO_THROW_SITE("CPExceptionOutOfRange", "Test::run"), "index %d", 9),
                 CPExceptionOutOfRange);
    Globals::endApplicationSessionForGlobalFacilities("t");
    // Read after the session has ended.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("*Throwing* CPExceptionOutOfRange: index 9"), std::string::npos)
        << text.str();
}

// The file destination asks for the home folder while the rebuild initialises
// it, when the configuration that was asked before is already gone.
TEST_F(LowLevelFacilitiesGlobalsTest, ARebuiltFileDestinationAsksTheNewConfiguration) {
    const std::string text = "[logging.destination.f]\n type = \"file\"\n"
                             "[logging.destination.f.options]\n enable-logging = true\n"
                             " log-file-name-string = '$(home)$(separator)f.log'\n";
    // The first round replaces the standard configuration, the second the one the first round left
    // behind, so both kinds of rebuild are run.
    for (int start = 0; start < 2; ++start) {
        Globals::startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration("t", text,
                                                                                      "home");
        // Both must name the same folder, which shows that the facility asks the configuration now
        // in force.
        EXPECT_EQ(gGlobalLoggingFacility.getUserConfigurationHomeDirectoryPath(),
                  gGlobalRuntimeConfiguration.getUserConfigurationHomeDirectoryPath());
        Globals::endApplicationSessionForGlobalFacilities("t");
    }
}

TEST(XLogExternImpl, EveryHookReturnsAtOnce) {
    // The hooks take printf-style arguments. A null format, a %n and a %s with no argument or a
    // null one would go wrong if a hook formatted its text, so these calls also show that the
    // arguments are left alone.
    XLog1ExternImpl("%s %d", "ignored", 1);
    XLog2ExternImpl(nullptr);
    XLog3ExternImpl("%n");
    XLog4ExternImpl("x");
    XLog5ExternImpl("x");
    XLogErrorExternImpl("%s", nullptr);
    XLogWarnExternImpl("x");
    XLogFlow1ExternImpl("x");
    XLogFlow2ExternImpl("x");
    XLogFlow3ExternImpl("x");
    EXPECT_FALSE(logText(gGlobalLoggingFacility, -1, "no destination", KC_ERR));
}

// The library's unload steps in their order; then each facility is asked as
// code running late at exit asks it (the runtime configuration's object has
// ended, which the vptr check would refuse).
__attribute__((no_sanitize("undefined"))) bool unloadAndAskEveryFacility() {
    // The order matters: the logging facility goes before the runtime configuration it asks for
    // the home folder. Running the destructors by hand leaves the globals' storage in place, so
    // the questions below can still be asked.
    gGlobalExceptionFacility.~ExceptionFacility();
    gGlobalAssertionFacility.~AssertionFacility();
    gGlobalLoggingFacility.unloadAtLibraryUnload();
    gRuntimeConfigurationHolder.DestroyAtUnload();
    gGlobalUnitTestFacility.~XUnitTestFacility();
    // Each facility must say by itself that it is gone. The log call comes last and must return
    // false without using what has been destroyed.
    return !gGlobalExceptionFacility.isInitialized() && !gGlobalAssertionFacility.isInitialized() &&
           !gGlobalLoggingFacility.isInitialized() &&
           !gGlobalRuntimeConfiguration.isInitialized() &&
           !gGlobalUnitTestFacility.isInitialized() &&
           !logText(gGlobalLoggingFacility, -1, "gone", KC_ERR);
}

// The library's unload, in a child so the test process keeps its facilities.
TEST(GlobalFacilitiesUnload, LeavesEveryLivenessWordBad) {
    // The unload cannot be undone, and in this process the globals would be destroyed a second
    // time at exit.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit skips the destructors of static objects, which have already run for these globals.
        _exit(unloadAndAskEveryFacility() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A crash during the unload ends the child by a signal and fails here, without taking the test
    // program down.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
