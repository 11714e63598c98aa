/*
 * Checks log destinations from the filters that decide whether a message is taken to the text that
 * reaches a string stream, stdout, stderr or the debugger log. Tests build their destination from
 * TOML text with make(), or call the factory directly, and those that look at output pass messages
 * through write(), which formats with the destination's own options before handing the line over.
 * Enabling is a separate matter: it follows from the context patterns a destination holds and is
 * worked out again when those change. No destination is shared between tests.
 */
#include "logging/LogMessageDestinationBase.h"

#include "logging/DebugLoggingCategories.h"
#include "logging/LogMessageDestinationStringStream.h"
#include "logging/LogMessageTestSupport.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using corvane::testing::optionsFrom;
using corvane::testing::TestLogMessage;
using KelvoConfiguration::DestinationTypesEnum;
using KelvoConfiguration::LoggingContexts;
using KelvoConfiguration::LoggingContextsSet;
using KelvoLogging::FormattedLogMessage;
using KelvoLogging::LogMessageDestinationBase;
using KelvoLogging::LogMessageDestinationStringStream;

// Switches off what varies with clock, process or source place. What remains is the level in
// brackets and the text, so level 3 with "one" gives "[3] one" and a newline.
const std::string kShort = "show-time = false\nshow-process-name = false\nshow-file-name = false\n"
                           "show-method-name = false\nshow-line-number = false\n";

// The set of patterns is taken by value and moved on into the factory, and the contexts are those
// current for this process. The name "main" is what the patterns below are matched against. For a
// type the factory does not know the result is null, so check before dereferencing.
std::unique_ptr<LogMessageDestinationBase> make(DestinationTypesEnum type,
                                                const std::string& toml = kShort,
                                                LoggingContextsSet patterns = {},
                                                const std::string& name = "main") {
    return LogMessageDestinationBase::createLogMessageDestination(
        type, name, LoggingContexts::getCurrentContexts(), std::move(patterns), optionsFrom(toml));
}

void write(LogMessageDestinationBase& destination, const TestLogMessage& message) {
    const FormattedLogMessage formatted(message, destination.getMessageFormatOptions(), 6);
    destination.writeMessage(formatted);
}

// allowed is pasted between the brackets of a TOML array, so it carries its own quotes and commas.
// Two results are expected because the early check may see just part of a message's categories and
// can let through what the later one refuses.
struct FilterCase {
    const char* allowed;
    bool subset;
    std::uint64_t categories;
    bool incompletePasses;
    bool completePasses;
};

class LogMessageDestinationFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LogMessageDestinationFilters, FollowTheCategoryRules) {
    const FilterCase& c = GetParam();
    // The text sets no maximum level, so rows that expect true also need the default maximum to
    // admit level 3.
    const auto destination =
        make(DestinationTypesEnum::Null,
             std::string("included-categories-array = [") + c.allowed +
                 "]\nrequire-only-subset-of-categories = " + (c.subset ? "true" : "false") + "\n");
    EXPECT_EQ(destination->isMessageContextWithPossiblyIncompleteCategoriesAllowed(3, c.categories),
              c.incompletePasses)
        << c.allowed << " " << c.categories;
    EXPECT_EQ(destination->isMessageContextWithCompleteCategoriesAllowed(3, c.categories),
              c.completePasses)
        << c.allowed << " " << c.categories;
}

// With the subset rule off, one category outside the list refuses the message: KC_TRACE | KC_FLOW
// fails against KC_TRACE. With it on, one shared category is enough. KC_FLOW alone then passes the
// early check, as a matching category may still come, and fails the complete one. In the last row
// KC_ERR is listed and present, and that outweighs the unlisted KC_FLOW.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogMessageDestinationFilters,
    ::testing::Values(FilterCase{"\"KC_TRACE\"", false, KC_TRACE, true, true},
                      FilterCase{"\"KC_TRACE\"", false, KC_TRACE | KC_FLOW, false, false},
                      FilterCase{"\"KC_TRACE\"", false, 0, true, true},
                      FilterCase{"\"KC_TRACE\"", true, KC_TRACE | KC_FLOW, true, true},
                      FilterCase{"\"KC_TRACE\"", true, KC_FLOW, true, false},
                      FilterCase{"\"KC_ERR\", \"KC_TRACE\"", false, KC_ERR | KC_FLOW, true, true}));

// The limit is inclusive and holds whatever the categories: under 5, level 6 is refused even with
// KC_ERR, while 5 and -1 pass.
TEST(LogMessageDestination, TheMaximumLevelRefusesHigherLevels) {
    const auto destination = make(DestinationTypesEnum::Null, "max-verbosity-level = 5\n");
    EXPECT_FALSE(destination->isMessageContextWithPossiblyIncompleteCategoriesAllowed(6, 0));
    EXPECT_FALSE(destination->isMessageContextWithCompleteCategoriesAllowed(6, KC_ERR));
    EXPECT_TRUE(destination->isMessageContextWithCompleteCategoriesAllowed(5, 0));
    EXPECT_TRUE(destination->isMessageContextWithCompleteCategoriesAllowed(-1, KC_ERR));
}

TEST(LogMessageDestination, StringStreamGivesItsLinesOnceThenNothing) {
    auto destination = make(DestinationTypesEnum::StringStream);
    // The cast to a reference throws if the factory made some other type, so a wrong type fails
    // the test here.
    auto& stream = dynamic_cast<LogMessageDestinationStringStream&>(*destination);
    write(stream, TestLogMessage(3, "one"));
    write(stream, TestLogMessage(4, "two"));
    // getString() leaves the text in place, so the next call still returns both lines. The
    // resetting call is the one that empties the stream.
    EXPECT_EQ(stream.getString(), "[3] one\n[4] two\n");
    EXPECT_EQ(stream.getStringAndResetStream(), "[3] one\n[4] two\n");
    EXPECT_EQ(stream.getStringAndResetStream(), "");
    EXPECT_EQ(stream.getStringStreamNotThreadSafe().str(), "");
}

TEST(LogMessageDestination, StandardOutputWritesTheLine) {
    auto destination = make(DestinationTypesEnum::Stdout);
    ::testing::internal::CaptureStdout();
    write(*destination, TestLogMessage(2, "out"));
    // This call also ends the capture, so later tests print normally again.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[2] out\n");
}

TEST(LogMessageDestination, StandardErrorWritesTheLine) {
    auto destination = make(DestinationTypesEnum::Stderr);
    ::testing::internal::CaptureStderr();
    write(*destination, TestLogMessage(2, "err"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[2] err\n");
}

// This type writes to a file below machineFolder(), not to a stream that could be captured, hence
// the separate fixture.
class LogMessageDestinationDebugger : public corvane::testing::FreshMachineTest {};

TEST_F(LogMessageDestinationDebugger, AppendsToTheDebuggerLog) {
    auto destination = make(DestinationTypesEnum::OutputDebugString);
    write(*destination, TestLogMessage(1, "first"));
    // Two messages are needed: if writing replaced the file, just "[1] second" would be left.
    write(*destination, TestLogMessage(1, "second"));
    // The destination is still alive while the file is read, so a line has to be visible to other
    // readers once writeMessage() returns.
    std::ifstream log(machineFolder() / "debugger.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str(), "[1] first\n[1] second\n");
}

// The library cannot scramble lines, so a destination asked to obfuscate says
// once that its lines are clear text, then writes them unchanged.
TEST(LogMessageDestination, ObfuscationIsNeverClaimedForClearText) {
    auto destination =
        make(DestinationTypesEnum::StringStream, kShort + "obfuscate-log-messages = true\n");
    auto& stream = dynamic_cast<LogMessageDestinationStringStream&>(*destination);
    const TestLogMessage message(3, "secret");
    const FormattedLogMessage formatted(message, destination->getMessageFormatOptions(), 6);
    const auto line = destination->getFormattedMessageCharArrayAndSizeForWriting(formatted);
    EXPECT_EQ(formatted.getObfuscatedLine(), line);
    stream.writeMessage(formatted);
    // A second write shows that the notice is not repeated: it stands before "[3] secret" and is
    // absent before this line.
    write(stream, TestLogMessage(3, "again"));
    EXPECT_EQ(stream.getString(), std::string(LogMessageDestinationBase::kObfuscationNotice) +
                                      "\n[3] secret\n[3] again\n");
}

// The pattern is a copy when the caller passes a variable, which lets notStdout below serve two
// destinations.
LoggingContextsSet patternsOf(LoggingContexts pattern) {
    LoggingContextsSet set;
    set.append(std::move(pattern));
    return set;
}

TEST(LogMessageDestination, ApplicableContextsDecideEnabled) {
    // Without patterns nothing restricts the destination, so it starts enabled.
    EXPECT_TRUE(make(DestinationTypesEnum::Null)->isDestinationEnabled());

    LoggingContexts otherName;
    otherName.destinations.values = {"other"};
    auto named = make(DestinationTypesEnum::Null, kShort, patternsOf(otherName));
    EXPECT_FALSE(named->isDestinationEnabled());
    LoggingContexts ownName;
    ownName.destinations.values = {"main"};
    // One fitting pattern is enough. Appending works out the flag again, and the earlier "other"
    // pattern does not hold it down.
    named->appendApplicableContextsSet(patternsOf(ownName));
    EXPECT_TRUE(named->isDestinationEnabled());

    LoggingContexts notStdout;
    // Turns the list into an exclusion: the same pattern rejects a Stdout destination and fits a
    // Stderr one.
    notStdout.types.inclusive = false;
    notStdout.types.values = {DestinationTypesEnum::Stdout};
    auto out = make(DestinationTypesEnum::Stdout, kShort, patternsOf(notStdout));
    EXPECT_FALSE(out->isDestinationEnabled());
    EXPECT_TRUE(
        make(DestinationTypesEnum::Stderr, kShort, patternsOf(notStdout))->isDestinationEnabled());
    out->clearApplicableContextsSet();
    EXPECT_TRUE(out->isDestinationEnabled());
    out->disableDestination();
    // The empty set adds no pattern, yet the flag is still worked out afresh, which undoes
    // disableDestination().
    out->appendApplicableContextsSet(LoggingContextsSet());
    EXPECT_TRUE(out->isDestinationEnabled());
}

TEST(LogMessageDestination, TheArgumentPatternsAreTakenOver) {
    LoggingContexts otherName;
    otherName.destinations.values = {"other"};
    LoggingContextsSet patterns = patternsOf(otherName);
    // Calls the factory directly, since the by-value parameter of make() would hide what happens
    // to the caller's set.
    auto destination = LogMessageDestinationBase::createLogMessageDestination(
        DestinationTypesEnum::Null, "main", LoggingContexts(), std::move(patterns), optionsFrom());
    // The set is read after the move on purpose: being left empty is part of what is tested.
    EXPECT_TRUE(patterns.isEmpty());
    EXPECT_EQ(destination->getDestinationName(), "main");
    EXPECT_EQ(destination->getDestinationType(), DestinationTypesEnum::Null);
}

TEST(LogMessageDestination, OptionsAreLayered) {
    auto destination = make(DestinationTypesEnum::Null);
    destination->applySpecifiedOptionValues(
        *corvane::testing::parseToml("[options]\nmax-verbosity-level = 2\n"));
    EXPECT_EQ(destination->getOptions().getMaxVerbosityLevel(), 2);
    // A table without [options] changes nothing, so the limit stays 2 and does not fall back to
    // the default.
    destination->applySpecifiedOptionValues(*corvane::testing::parseToml("[other]\n"));
    EXPECT_EQ(destination->getOptions().getMaxVerbosityLevel(), 2);
}

TEST(LogMessageDestination, AnUnknownTypeGivesNullAndIsReportedInsideAScope) {
    for (const std::uint32_t value : {0u, 1u, 8u}) {
        const auto type = static_cast<DestinationTypesEnum>(value);
        EXPECT_EQ(make(type), nullptr);
        // The same call is repeated inside a reporting scope. Outside one, the null pointer is the
        // sole sign of failure; inside, the text also ends with the number, for example 8.
        EXPECT_EQ(corvane::testing::reportTextOf([&] { (void)make(type); }),
                  "LogMessageDestinationBase::createLogMessageDestination(): Unknown "
                  "DestinationTypesEnum supplied: " +
                      std::to_string(value));
    }
}

} // namespace
