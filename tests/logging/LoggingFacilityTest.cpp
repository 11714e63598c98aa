/*
 * Drives a logging facility built from TOML text and checks what reaches its string-stream
 * destinations. Messages mostly go in through logText, which asks the facility's early filter
 * before it hands over a filled buffer, and come back through textOf, which empties the stream, so
 * an expectation sees just the text written since the previous read. The disabled and indent
 * counters belong to the thread and not to a facility, so a test that raises one has to lower it
 * again. Misuse is checked twice in places: called plainly it is ignored and the state stays
 * valid, called through reportTextOf it yields the report's text.
 */
#include "logging/LoggingFacility.h"
#include "hosting/LowLevelUtilities.h"
#include "logging/DebugLoggingCategories.h"
#include "logging/LoggingFacilityTestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

namespace {

using corvane::testing::bareStringStream;
using corvane::testing::FacilityOver;
using corvane::testing::logText;
using corvane::testing::reportTextOf;
using corvane::testing::ScopedUnitTestScope;
using KelvoLogging::LoggingFacility;

// The extra text lands in the destination's options table. Every line it adds ends with a newline,
// so this text can also follow another destination's text.
const std::string kBackground = bareStringStream("bg", " use-background-thread = true\n");

TEST(LoggingFacility, WritesTheBareLineToTheNamedStringStream) {
    FacilityOver over(bareStringStream("s"));
    EXPECT_TRUE(logText(over.facility(), 3, "hello"));
    EXPECT_EQ(over.textOf("s"), "[3] hello\n");
    // The lookup compares names exactly: neither another case nor a trailing blank finds "s".
    EXPECT_EQ(over.facility().getEnabledDestinationByName("S"), nullptr);
    EXPECT_EQ(over.facility().getEnabledDestinationByName(std::string("s ")), nullptr);
}

TEST(LoggingFacility, RejectsByLevelAndByDisabledScopeBeforeAnyText) {
    FacilityOver over(bareStringStream("s", " max-verbosity-level = 2\n"));
    // Level 3 is above the maximum of 2, so logText returns before it fills a buffer.
    EXPECT_FALSE(logText(over.facility(), 3, "too verbose"));
    // The counter is static and per thread, so it silences this facility without being told about
    // it. Without the matching end below, later tests on this thread would log nothing.
    LoggingFacility::beginLoggingDisabledScopeForThisThread();
    EXPECT_FALSE(LoggingFacility::loggingEnabledPerScopeCounter());
    EXPECT_FALSE(over.facility().isInitializedAndEnabled());
    EXPECT_FALSE(logText(over.facility(), 1, "disabled"));
    LoggingFacility::endLoggingDisabledScopeForThisThread();
    EXPECT_TRUE(over.facility().isInitializedAndEnabled());
    EXPECT_TRUE(logText(over.facility(), 1, "enabled"));
    // A single line proves that neither rejected message left partial text behind.
    EXPECT_EQ(over.textOf("s"), "[1] enabled\n");
}

TEST(LoggingFacility, AMessageWithoutTextIsFilteredByItsLocationsCategories) {
    FacilityOver over(bareStringStream("s", " included-categories-array = [\"KC_UTILDLL\"]\n"));
    // Shifting the included category by one bit gives a mask that misses the allowed one, so the
    // location's category alone drops the message.
    over.facility().addLogMessage(1, DebugContextReference("f.cpp", 1, "F", KC_UTILDLL << 1));
    EXPECT_EQ(over.textOf("s"), "");
    // Here the location carries no category and the extra argument supplies the allowed one. With
    // no text, the line is just the level, its blank and the line ending.
    over.facility().addLogMessage(1, DebugContextReference("f.cpp", 1, "F", 0), KC_UTILDLL);
    EXPECT_EQ(over.textOf("s"), "[1] \n");
}

TEST(LoggingFacility, TheIndentScopeIndentsAndAnEndAtZeroIsAnInternalError) {
    FacilityOver over(bareStringStream("s", " indent-string = \"..\"\n"));
    LoggingFacility::beginLoggingIndentScopeForThisThread();
    logText(over.facility(), 1, "in");
    LoggingFacility::endLoggingIndentScopeForThisThread();
    EXPECT_EQ(over.textOf("s"), "[1] ..in\n");

    // The scope above is already closed, so this end finds the counter at 0. It has to stay there:
    // an unsigned counter that went below 0 would wrap to a huge indentation.
    LoggingFacility::endLoggingIndentScopeForThisThread();
    EXPECT_EQ(LoggingFacility::getLoggingIndentLevelForThisThread(), 0u);
    EXPECT_EQ(reportTextOf([] { LoggingFacility::endLoggingIndentScopeForThisThread(); }),
              "Logging Internals Error: The 'logging indent level' counter was already 0 when "
              "this method was called! Ignoring the attempt to set it.");
    EXPECT_EQ(reportTextOf([] { LoggingFacility::endLoggingDisabledScopeForThisThread(); }),
              "Logging Internals Error: The 'logging disabled' counter was already 0 when this "
              "method was called! Ignoring the attempt to set it.");
    EXPECT_EQ(LoggingFacility::getLoggingIndentLevelForThisThread(), 0u);
}

TEST(LoggingFacility, AnswersTheProcessFactsOfItsContext) {
    FacilityOver over(bareStringStream("s"));
    // 300 is 0x12c, padded with zeros to six hex digits here and to eight decimal digits below.
    // The thread id widths checked further down are the same 6 and 8.
    EXPECT_EQ(over.facility().getProcessIdAsHexString(), "00012c");
    EXPECT_EQ(over.facility().getProcessIdAsDecimalString(), "00000300");
    EXPECT_EQ(over.facility().getProcessName(), "spoolsv");
    EXPECT_EQ(over.facility().getComputerName(), "PRINTSERVER01");
    EXPECT_EQ(over.facility().getUserConfigurationHomeDirectoryPath(), "C:\\Home");
    EXPECT_EQ(over.facility().getThreadIdWidthAsHexString(), 6u);
    EXPECT_EQ(over.facility().getThreadIdWidthAsDecimalString(), 8u);
}

TEST(LoggingFacility, AWiderProcessIdIsReportedInsideAScopeAndKeptWhole) {
    // 0x1234567 needs seven hex digits, one more than the assumed six.
    FacilityOver over(bareStringStream("s"), {"spoolsv", 0x1234567, "PC"});
    EXPECT_EQ(reportTextOf([&] { over.facility().getProcessIdAsHexString(); }),
              "LoggingFacility::getProcessIdAsHexString(): CP_SNPRINTF() returned 7 for the width "
              "(in hex) of the process ID, but we expected 6. May need to assume a larger value "
              "for kWidthProcessIdHex on this platform. This error will only be shown once.");
    // Six is a minimum width and not a limit: the seventh digit is kept, so an id is never
    // shortened into another process's id.
    EXPECT_EQ(over.facility().getProcessIdAsHexString(), "1234567");
}

TEST(LoggingFacility, BackgroundSessionsStartTheWorkerOnceAndJoinItAtTheLastEnd) {
    FacilityOver over(kBackground);
    LoggingFacility& facility = over.facility();
    // Building the facility starts no thread, even with a background destination; the first
    // session does.
    EXPECT_FALSE(facility.hasBackgroundWorkerThread());
    facility.notifyApplicationSessionStarted("test");
    EXPECT_TRUE(facility.isOneTimeApplicationInitializationFlagSet());
    EXPECT_TRUE(facility.hasBackgroundWorkerThread());
    // A second start raises the count to 2, so two ends are needed before the worker goes.
    facility.notifyApplicationSessionStarted("test");
    EXPECT_EQ(facility.getApplicationSessionCount(), 2u);
    logText(facility, 1, "queued");
    // The count falls from 2 to 1, so the worker has to survive this end.
    facility.notifyApplicationSessionEnded("test");
    EXPECT_TRUE(facility.hasBackgroundWorkerThread());
    // The count reaches 0 and the worker is joined before the call returns. That is why the queued
    // message can be read below without waiting for it.
    facility.notifyApplicationSessionEnded("test");
    EXPECT_FALSE(facility.hasBackgroundWorkerThread());
    EXPECT_EQ(facility.getApplicationSessionCount(), 0u);
    EXPECT_EQ(over.textOf("bg"), "[1] queued\n");

    // One end too many is ignored and leaves the count at 0; the same call through reportTextOf is
    // what produces the report.
    facility.notifyApplicationSessionEnded("outside a scope");
    EXPECT_EQ(facility.getApplicationSessionCount(), 0u);
    EXPECT_EQ(reportTextOf([&] { facility.notifyApplicationSessionEnded("test"); }),
              "Logging Internals Error: The 'application sessions' counter was already 0 when "
              "this method was called! Ignoring the attempt to set it.");
}

TEST(LoggingFacility, WithoutAWorkerTheLoggingThreadWritesBackgroundMessages) {
    // No session is started, so no worker exists. A message left in the queue would have nobody to
    // write it, hence the logging thread does so before logText returns.
    FacilityOver over(kBackground);
    logText(over.facility(), 2, "at once");
    EXPECT_EQ(over.textOf("bg"), "[2] at once\n");
}

TEST(LoggingFacility, PendingMessagesAreWrittenAndAWorkerStartedOnRequest) {
    FacilityOver over(kBackground);
    // Nothing is pending yet, but the request still starts the worker.
    over.facility().processAllPendingMessagesImmediately();
    EXPECT_TRUE(over.facility().hasBackgroundWorkerThread());
    logText(over.facility(), 2, "by the worker");
    // This call must not return before the queue is written, or the read that follows would race
    // with the worker.
    over.facility().processAllPendingMessagesImmediately();
    EXPECT_EQ(over.textOf("bg"), "[2] by the worker\n");
}

TEST(LoggingFacility, AMessageBothProcessorsAcceptIsWrittenOnceByEach) {
    // The joined text defines one destination without a background thread and one with it, so two
    // processors take part.
    FacilityOver over(bareStringStream("s") + kBackground);
    // logText moves a single buffer into the facility, which must still give both processors the
    // whole text.
    logText(over.facility(), 1, "twice");
    EXPECT_EQ(over.textOf("s"), "[1] twice\n");
    EXPECT_EQ(over.textOf("bg"), "[1] twice\n");
}

TEST(LoggingFacility, ThreadExclusiveOutputHoldsOtherThreadsBack) {
    // The switch belongs to the [logging] table, so it has to come before the destination's text:
    // in TOML a key goes to the table header last opened above it.
    FacilityOver over("[logging]\n enable-thread-exclusive-output = true\n" +
                      bareStringStream("s"));
    LoggingFacility& facility = over.facility();
    // While no thread holds exclusivity, a message passes straight through to the stream.
    logText(facility, 1, "queued and written");
    EXPECT_EQ(over.textOf("s"), "[1] queued and written\n");

    facility.startExclusivityForThread(std::this_thread::get_id());
    logText(facility, 1, "mine 1");
    // The other thread ends before its message is written.
    std::thread([&] { logText(facility, 1, "other"); }).join();
    // "other" was logged before this read but is missing, which shows that it is held and not
    // merely written late.
    EXPECT_EQ(over.textOf("s"), "[1] mine 1\n");
    logText(facility, 1, "mine 2");
    EXPECT_EQ(over.textOf("s"), "[1] mine 2\n");
    // Ending exclusivity releases the held message by itself; no further log call is needed.
    facility.endExclusivityForThread(std::this_thread::get_id());
    EXPECT_EQ(over.textOf("s"), "[1] other\n");
}

// A held message keeps its thread's id text when the thread has ended.
TEST(LoggingFacility, AHeldMessageOutlivesItsThread) {
    FacilityOver over("[logging]\n enable-thread-exclusive-output = true\n" +
                      bareStringStream("s", " show-thread-id = true\n"));
    LoggingFacility& facility = over.facility();
    facility.startExclusivityForThread(std::this_thread::get_id());
    std::string threadText;
    std::thread([&] {
        // The id text has to be taken on the logging thread, since this thread's own id is a
        // different one.
        threadText = LowLevelUtilities::getThisThreadIdAsStringPlusDelimiter();
        logText(facility, 1, "late");
    }).join();
    facility.endExclusivityForThread(std::this_thread::get_id());
    // Six digits and one delimiter. The check is an ASSERT because an empty text would be found in
    // any string and the search below would prove nothing.
    ASSERT_EQ(threadText.size(), 7u);
    EXPECT_NE(over.textOf("s").find(threadText), std::string::npos);
}

TEST(LoggingFacility, WithoutDestinationsNothingIsAcceptedAndAForcedMessageIsAnError) {
    FacilityOver over("");
    EXPECT_FALSE(over.facility().isInitializedAndEnabled());
    // Even a level below 0 in the error category is refused when there is no destination.
    EXPECT_FALSE(logText(over.facility(), -1, "none", KC_ERR));
    EXPECT_EQ(reportTextOf([&] {
                  // Calling the worker method directly skips the early test that logText makes,
                  // which is the way to reach the missing processor.
                  over.facility().addLogMessageWorker(1, DebugContextReference("f", 1, "F", 0),
                                                      InternalKelvoCP::FormatStringBuffer<1024>());
              }),
              "LoggingFacility::addLogMessageWorker(): There's no LogMessageProcessor for "
              "'unthreaded' message destinations, but somehow we got to the point where we are "
              "expecting to find one. Should never get here.");
}

TEST(LoggingFacility, ARebuildSwapsInTheNewDestinations) {
    FacilityOver over(bareStringStream("old"));
    corvane::testing::TestLoggingHost host;
    const ProcessContextInfo context{"spoolsv", 300, "PC"};
    KelvoConfiguration::LoggingConfiguration fresh(host, context,
                                                   *corvane::testing::parseToml(kBackground));
    // A session start sets the one-time initialization flag, so the check after the rebuild looks
    // at a flag that had been set before.
    over.facility().notifyApplicationSessionStarted("test");
    over.facility().notifyApplicationSessionEnded("test");
    // The rebuild takes two steps in this order: prepare while the old destinations are still in
    // use, then reinitialize with the new configuration.
    over.facility().prepareToReinitializeDueToContextChange("test");
    over.facility().reinitializeDueToContextChange("test", fresh);
    EXPECT_FALSE(over.facility().isOneTimeApplicationInitializationFlagSet());
    EXPECT_EQ(over.facility().getEnabledDestinationByName("old"), nullptr);
    logText(over.facility(), 1, "new");
    EXPECT_EQ(FacilityOver::textOf(over.facility(), "bg"), "[1] new\n");
    // `fresh` is declared after `over` and so is destroyed first. Going back to the configuration
    // that `over` owns keeps the facility from outliving the destinations it writes to.
    over.facility().reinitializeDueToContextChange("test", over.configuration());
}

TEST(LoggingFacility, AMovedFacilityTakesTheProcessorsOver) {
    FacilityOver over(bareStringStream("s"));
    // Just the facility moves; the configuration with the destination "s" stays in `over`, which
    // therefore has to outlive `moved`.
    LoggingFacility moved(std::move(over.facility()));
    logText(moved, 1, "moved");
    EXPECT_EQ(FacilityOver::textOf(moved, "s"), "[1] moved\n");
    // Assigning back covers a target that was itself emptied by a move.
    over.facility() = std::move(moved);
    logText(over.facility(), 1, "back");
    EXPECT_EQ(over.textOf("s"), "[1] back\n");
}

// Code running during unload asks a facility that has been unloaded.
TEST(LoggingFacility, AnUnloadedFacilityIsNoLongerInitialized) {
    FacilityOver over(bareStringStream("s"));
    over.facility().unloadAtLibraryUnload();
    EXPECT_FALSE(over.facility().isInitialized());
    EXPECT_FALSE(logText(over.facility(), 1, "gone"));
    // The lookup still answers after the unload, with the very pointer that the configuration
    // lists.
    EXPECT_EQ(over.facility().getEnabledDestinationByName("s"),
              over.configuration().getEnabledLogMessageDestinations().front());
}

} // namespace
