/*
 * Checks the multi-line texts DebugUtilities builds to describe where and in what surroundings an
 * error happened. A fake platform and a map of context information supply the variable parts, and
 * describe() passes both to getContextDescription; helpers then cut out the lines a test cares
 * about. Later tests add the location, the execution context and the error message around that
 * description. Failures inside the description are swallowed in normal use but thrown inside a
 * ScopedUnitTestScope, so several tests run the same call both ways.
 */
#include "diagnostics/ExecutionContextStack.h"
#include "errors/DebugContextCopy.h"
#include "errors/DebugUtilities.h"
#include "hosting/IPlatformUtilities.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/machine/FaultInjection.h"
#include "text/memory/UtilitiesDllPerThreadStorage.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>

namespace {

using corvane::testing::ScopedUnitTestScope;

// A platform whose answers a test sets; "throw" as an answer makes that call throw.
class FakePlatform : public IPlatformUtilities {
public:
    std::string osName = "Win10";
    std::string userName = "alice";
    // Maps a host text to its resolved address; an entry may be empty to stand for a lookup that
    // yields nothing.
    std::map<std::string, std::string> addresses;
    // Each of these flags makes one query throw, so a test can choose how far the description gets
    // before it fails.
    bool throwForOsName = false;
    bool throwForUserName = false;
    bool throwForAddress = false;

    std::string getComputerNameForLowLevelUtilities() const override { return "PC1"; }
    std::string GetCurrentOSName() const override {
        if (throwForOsName) {
            throw std::runtime_error("no OS name");
        }
        return osName;
    }
    win::DWORD GetCurrentOSBuild() const override { return 19045; }
    std::string GetOsArchitectureName() const override { return "x64"; }
    std::string GetCurrentUserName() const override {
        if (throwForUserName) {
            throw std::runtime_error("no user");
        }
        return userName;
    }
    std::string GetIpAddressFromIpOrHostName(const std::string& text) const override {
        if (throwForAddress) {
            throw std::runtime_error("resolver down");
        }
        const auto found = addresses.find(text);
        // A text without an entry comes back unchanged, as when an address is looked up by itself;
        // the description then shows no second address in parentheses.
        return found != addresses.end() ? found->second : text;
    }
    void displayDebugMessageForLowLevelUtilities(const char*, const char*) const override {}
    bool CheckWhetherAFlagIsSet(const std::string&) const override { return false; }
    CXString GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(
        const CXString&) const override {
        return CXString();
    }
};

// Identifiers of the context information the description asks for. They run from 31701 to 31710
// without 31706, which the filter test at the end also expects to be left out.
constexpr int kAddress = 31701;
constexpr int kPrinterName = 31702;
constexpr int kControllerFamily = 31703;
constexpr int kProductName = 31704;
constexpr int kModel = 31705;
constexpr int kReleaseDescriptor = 31707;
constexpr int kDriverArchitecture = 31708;
constexpr int kDriverPdl = 31709;
constexpr int kIppConnectionType = 31710;

using ContextInformation = std::map<int, std::string>;

// An identifier missing from the map is answered with an empty string, which is how these tests
// say that a piece of information is not known.
std::string describe(const FakePlatform& platform, const ContextInformation& information) {
    return DebugUtilities::getContextDescription(platform, [&information](int id) {
        const auto found = information.find(id);
        return found != information.end() ? found->second : std::string();
    });
}

// The lines after the first three (printer and product), which depend only
// on the context information.
std::string printerAndProductLines(const std::string& description) {
    // Each step moves just past the next newline, so after three steps the position is the start
    // of the fourth line. The text must have three newlines: npos + 1 is 0, which would start
    // again from the front.
    std::size_t at = 0;
    for (int line = 0; line < 3; ++line) {
        at = description.find('\n', at) + 1;
    }
    return description.substr(at);
}

// Skips two newlines and returns the third line with its own newline, so an otherwise empty line
// comes back as "\n".
std::string thirdLine(const std::string& description) {
    const std::size_t start = description.find('\n', description.find('\n') + 1) + 1;
    return description.substr(start, description.find('\n', start) + 1 - start);
}

TEST(ContextDescription, HasItsFiveLinesInOrder) {
    FakePlatform platform;
    platform.addresses["printer.local"] = "10.9.8.7";
    // All nine pieces are given, yet the release descriptor R1 does not appear in the expected
    // text, because a known model takes its place.
    const std::string description = describe(platform, {{kPrinterName, "Office"},
                                                        {kAddress, "printer.local"},
                                                        {kProductName, "Corvane 9"},
                                                        {kControllerFamily, "Family"},
                                                        {kModel, "M9"},
                                                        {kReleaseDescriptor, "R1"},
                                                        {kDriverArchitecture, "x64"},
                                                        {kDriverPdl, "PCL6"},
                                                        {kIppConnectionType, "ipp"}});
    // The identifiers become part of a regular expression, so the bar between the decimal and
    // hexadecimal forms is escaped. The process id is printed without padding and the thread id
    // with at least six hexadecimal digits.
    char ids[96];
    std::snprintf(ids, sizeof ids, "Process: %u\\|0x%x Thread: %u\\|0x%06x ",
                  win::GetCurrentProcessId(), win::GetCurrentProcessId(), win::GetCurrentThreadId(),
                  win::GetCurrentThreadId());
    // Version, date and time are checked by shape only, since they change from build to build and
    // run to run. The [^\n]+ pieces accept varying text but cannot run over into the next line.
    const std::regex expected(
        "Ver: \\d+\\.\\d+\\.\\d+\\.\\d+V \\d{4}\\.\\d{2}\\.\\d{2} Free x64 [^\n]+ \\([^\n]+\\)\n" +
        std::string(ids) +
        "Time: \\d\\d/\\d\\d/\\d\\d "
        "\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\n"
        "running Win10 \\(build 19045\\) x64 User: alice \n"
        "Printer: Office \\| printer\\.local \\(10\\.9\\.8\\.7\\) \n"
        "Product: Corvane 9 \\(Family\\) x64 \\(ipp\\) PCL6 Model: M9 ");
    // regex_match must consume the whole description, so extra text at either end fails too.
    EXPECT_TRUE(std::regex_match(description, expected)) << description;
}

TEST(ContextDescription, ThreadPieceShowsTheThreadIdInDecimalAndAsItsText) {
    const std::string description = describe(FakePlatform(), {});
    const std::string tid = std::to_string(win::GetCurrentThreadId());
    char hex[16];
    // The width of six is a minimum: a small id gets leading zeros, and a longer one is printed in
    // full.
    std::snprintf(hex, sizeof hex, "%06x", win::GetCurrentThreadId());
    EXPECT_NE(description.find(" Thread: " + tid + "|0x" + hex + " Time: "), std::string::npos)
        << description;
}

struct LinesCase {
    const char* name;
    ContextInformation information;
    const char* expected;
};

TEST(ContextDescription, PrinterAndProductLinesShowWhatIsKnown) {
    FakePlatform platform;
    platform.addresses["host1"] = "10.0.0.5";
    platform.addresses["nowhere"] = "";
    const LinesCase cases[] = {
        {"nothing known", {}, ""},
        {"only an address", {{kAddress, "host1"}}, "| Printer IP/Host: host1 (10.0.0.5) \n"},
        {"an address that is itself", {{kAddress, "10.1.2.3"}}, "| Printer IP/Host: 10.1.2.3 \n"},
        {"an address that resolves to nothing",
         {{kAddress, "nowhere"}},
         "| Printer IP/Host: nowhere \n"},
        {"only a name", {{kPrinterName, "P"}}, "Printer: P \n"},
        {"name and address",
         {{kPrinterName, "P"}, {kAddress, "host1"}},
         "Printer: P | host1 (10.0.0.5) \n"},
        {"only the connection type", {{kIppConnectionType, "ipp"}}, ""},
        {"connection type and PDL",
         {{kIppConnectionType, "ipp"}, {kDriverPdl, "PCL"}},
         "(ipp) PCL "},
        {"model and descriptor", {{kModel, "M"}, {kReleaseDescriptor, "D"}}, "Model: M "},
        {"descriptor alone", {{kReleaseDescriptor, "D"}}, "Descriptor: D "},
        {"family and architecture",
         {{kControllerFamily, "F"}, {kDriverArchitecture, "arm"}},
         "(F) arm "},
        {"printer and product",
         {{kPrinterName, "P"}, {kProductName, "X"}},
         "Printer: P \nProduct: X "},
    };
    for (const LinesCase& c : cases) {
        EXPECT_EQ(printerAndProductLines(describe(platform, c.information)), c.expected) << c.name;
    }
}

TEST(ContextDescription, APlatformFailureKeepsWhatWasAnsweredOutsideAUnitTestScope) {
    FakePlatform platform;
    platform.throwForUserName = true;
    // The OS name, build and architecture were answered before the user name failed, so they stay
    // and the line still ends with its newline.
    EXPECT_EQ(thirdLine(describe(platform, {})), "running Win10 (build 19045) x64 \n");
    platform.throwForOsName = true;
    // Now the OS name fails, and nothing of the line is left but the newline, which keeps the
    // later lines in their places.
    EXPECT_EQ(thirdLine(describe(platform, {})), "\n");
}

TEST(ContextDescription, APlatformFailureIsThrownInsideAUnitTestScope) {
    FakePlatform platform;
    platform.throwForUserName = true;
    // Within this scope the same failure is reported as an exception instead of a shortened line.
    // One message covers the four platform queries of that line.
    ScopedUnitTestScope unitTest;
    try {
        describe(platform, {});
        FAIL() << "no report";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error in DebugUtilities::getContextDescription: Caught exception "
                               "while trying to get the user name, OS name, build #, and/or "
                               "architecture!");
    }
}

TEST(ContextDescription, AnAddressLookupFailureOnlyLeavesOutTheResolvedAddress) {
    FakePlatform platform;
    platform.throwForAddress = true;
    const ContextInformation information{{kAddress, "host1"}, {kModel, "M"}};
    // The host text comes from the context information and not from the lookup, so it survives,
    // and the product line after it is still written.
    EXPECT_EQ(printerAndProductLines(describe(platform, information)),
              "| Printer IP/Host: host1 \nModel: M ");
    // Declared only after the check above, because from here on the same call throws.
    ScopedUnitTestScope unitTest;
    try {
        describe(platform, information);
        FAIL() << "no report";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error in DebugUtilities::getContextDescription: Caught exception "
                               "while trying to resolve the printer's IP address or host name!");
    }
}

TEST(ContextDescription, AVersionTextThatDoesNotConvertIsReportedInsideAUnitTestScope) {
    {
        // The failure lives in its own block so that it has ended before the unit-test scope
        // begins. Without that scope the description must still start with its version text.
        win::machine::ScopedFailure failure("WideCharToMultiByte", win::ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(describe(FakePlatform(), {}).rfind("Ver: ", 0), 0u)
            << "converted by the fallback";
    }
    ScopedUnitTestScope unitTest;
    // The injected code, ERROR_NOT_ENOUGH_MEMORY, is 8, which is where the (8/0x8) in the expected
    // message comes from.
    win::machine::ScopedFailure failure("WideCharToMultiByte", win::ERROR_NOT_ENOUGH_MEMORY);
    try {
        describe(FakePlatform(), {});
        FAIL() << "no report";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error converting wchar_t to char *: GetLastError() = Not enough "
                               "memory resources are available to process this command.  (8/0x8): "
                               "failed ::WideCharToMultiByte()");
    }
}

// One check covers two calls, the one with the fake platform and the overload without arguments:
// if either left another value behind, 4321 would be gone.
TEST(ContextDescription, KeepsTheLastError) {
    win::SetLastError(4321);
    describe(FakePlatform(), {{kAddress, "host1"}});
    DebugUtilities::getContextDescription();
    EXPECT_EQ(win::GetLastError(), 4321u);
}

DebugContextCopy location() {
    return DebugContextCopy(DebugContextReference("src/x/Y.cpp", 12, "Y::run", 0));
}

TEST(LocatedDescription, BeginsWithFileThenFunctionAndLine) {
    const std::string text = DebugUtilities::getContextDescription(location());
    // rfind with position 0 matches only at the start, so this is a prefix test. The function name
    // is followed by "()." and the line number, giving Y::run().12.
    EXPECT_EQ(text.rfind("From: src/x/Y.cpp\nY::run().12\nVer: ", 0), 0u) << text;
}

TEST(FullDescriptionForDebugging, PutsTheExecutionContextFirst) {
    // Whether the thread has a stack is asked before the description makes one.
    ExecutionContextStack* stack =
        UtilitiesDllPerThreadStorage::TryGetExecutionContextStackForErrorDisplay();
    // Both alternatives end with an extra newline, which leaves the execution context apart from
    // the "From:" line that follows.
    const std::string head = stack != nullptr
                                 ? stack->GetMultiLineDisplayString(true).utf8StdString() + "\n"
                                 : "Execution context:\t<unavailable>\n\n";
    const std::string text = DebugUtilities::getFullContextDescriptionForDebugging(location());
    EXPECT_EQ(text.rfind(head + "From: src/x/Y.cpp\n", 0), 0u) << text;
}

// expectedEnd holds just the message part; the test puts the last error, the "While:" line and the
// execution context in front of it.
struct ErrorContextCase {
    const char* name;
    std::string whileText;
    std::string first;
    std::string second;
    std::string expectedEnd;
};

TEST(ErrorContextAndMessage, WritesOnlyThePartsGiven) {
    // The error code is passed as an argument, 5 in every case, so this line is expected even when
    // no other part is given.
    const std::string lastError = "Last err (might be unrelated): Access is denied.  (5/0x5)\n";
    const ErrorContextCase cases[] = {
        {"nothing", "", "", "", ""},
        {"while", "printing", "", "", ""},
        {"first part", "", "one", "", "\nMessage> one"},
        {"second part", "", "", "msg", "\nMessage> msg"},
        {"both parts", "", "one", "two", "\nMessage> one two"},
    };
    for (const ErrorContextCase& c : cases) {
        const std::string text = DebugUtilities::getErrorContextAndMessageDescription(
            location(), 5, c.whileText, std::string(c.first), std::string(c.second));
        // The description made the thread's stack if it had none.
        ExecutionContextStack* stack =
            UtilitiesDllPerThreadStorage::TryGetExecutionContextStackForErrorDisplay();
        // An existing stack is preceded by a newline, while the fallback text is not.
        const std::string stackPart =
            stack != nullptr ? "\n" + stack->GetMultiLineDisplayString(true).utf8StdString()
                             : std::string("Execution context:\t<unavailable>\n");
        const std::string whilePart = c.whileText.empty() ? "" : "While:\t" + c.whileText + "\n";
        // This is the order of the parts: last error, while, execution context, message. Two
        // message parts are joined by one blank, as in "one two", and a single part gets no stray
        // blank.
        const std::string expectedEnd = "\n" + lastError + whilePart + stackPart + c.expectedEnd;
        EXPECT_EQ(text.rfind("From: src/x/Y.cpp\nY::run().12\nVer: ", 0), 0u) << c.name;
        // An assertion and not an expectation, because the subtraction below is unsigned and would
        // wrap if the text were shorter than the expected end.
        ASSERT_GE(text.size(), expectedEnd.size()) << c.name;
        // Only the beginning and the end are compared, since the version and time between them
        // vary.
        EXPECT_EQ(text.substr(text.size() - expectedEnd.size()), expectedEnd) << c.name;
    }
}

TEST(ContextInformationFilter, CaresExactlyForTheIdentifiersShown) {
    // The range reaches six identifiers below the first shown one and five above the last, so an
    // off-by-one at either end is caught as well as the gap at 31706.
    for (int id = 31695; id <= 31715; ++id) {
        const bool shown = id >= 31701 && id <= 31710 && id != 31706;
        EXPECT_EQ(DebugUtilities::doesGetContextDescriptionCareAboutThisContextInfo(id), shown)
            << "identifier " << id;
    }
}

} // namespace
