/*
 * Checks how one context entry turns its identifier, source location and message into text, and
 * how entries compare, move and answer lookups from several threads at once. Identifiers run
 * without gaps from 31500, so an identifier minus 31500 is its row in the name table, and the
 * tests probe both ends of that range. Most tests build an entry, ask it for one of its text forms
 * and compare the UTF-8 result byte for byte. The location tests depend on the shape of the path
 * and function name they pass in, because both decide what is printed.
 */
#include "diagnostics/ExecutionContextEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string text(const CPString& value) {
    return value.utf8StdString();
}

// Only the function name and message vary, so two calls with equal arguments give equal entries.
// The comparison tests build on that and then change one property at a time.
ExecutionContextEntry located(const char* function, const char* message) {
    return ExecutionContextEntry(ECIE_NOT_SPECIFIED, 8, "C:\\src\\ui\\Foo.cpp", function, 42, false,
                                 message);
}

struct NameCase {
    int id;
    const char* fullName;
    const char* shortName;
};

// 31499 and 31712 lie one step outside the table at either end and must give the empty text rather
// than read a neighbouring row. The closing identifier 31711 still has a name, although it is not
// a valid context.
TEST(ExecutionContextEntry, NamesComeFromTheTableAndUnknownIdentifiersHaveNone) {
    const NameCase cases[] = {
        {31500, "ECIE_NOT_SPECIFIED", "NOT_SPECIFIED"},
        {31501, "ECIE_ACTIVE_DEFAULTS_CAPABILITIES_VALIDATION",
         "ACTIVE_DEFAULTS_CAPABILITIES_VALIDATION"},
        {31669, "ECIE_CORVANE_DESKTOP_APP", "CORVANE_DESKTOP_APP"},
        {31706, "ECIE_INFO_PRINTER_MAKE_AND_MODEL", "INFO_PRINTER_MAKE_AND_MODEL"},
        {31710, "ECIE_INFO_IPP_CONNECTION_TYPE", "INFO_IPP_CONNECTION_TYPE"},
        {31711, "ECIE_NO_MORE_ENUMS", "NO_MORE_ENUMS"},
        {31499, "", ""},
        {31712, "", ""},
        {0, "", ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(text(ExecutionContextEntry::GetDebugDisplayString(c.id, true, true)), c.fullName);
        EXPECT_EQ(text(ExecutionContextEntry::GetDebugDisplayString(c.id, false, false)),
                  c.shortName);
    }
}

TEST(ExecutionContextEntry, EveryRowIsNamedAfterItsEnumeratorInOrder) {
    // 31500 to 31711 inclusive makes 212 rows. Adding an identifier changes this number as well as
    // the last identifiers listed in the test above.
    EXPECT_EQ(kExecutionContextNameTable.size(), 212u);
    for (std::size_t row = 0; row < kExecutionContextNameTable.size(); ++row) {
        const int id = 31500 + static_cast<int>(row);
        EXPECT_EQ(text(ExecutionContextEntry::GetDebugDisplayString(id, true)),
                  kExecutionContextNameTable[row].name);
        // A search with rfind limited to position 0 can match only at the start, so this is a
        // prefix check. The short form of a name depends on that prefix being there to drop.
        EXPECT_EQ(std::string(kExecutionContextNameTable[row].name).rfind("ECIE_", 0), 0u);
    }
}

// Deriving and redeclaring the check gives it public access here, and it can then be called
// without building an entry.
struct ValidityProbe : ExecutionContextEntry {
    using ExecutionContextEntry::AssertValidContextIdType;
};

// The valid range is 31500 to 31710. A name in the table does not make an identifier valid, since
// 31711 has one and is still refused.
TEST(ExecutionContextEntry, ValidIdentifiersEndBeforeTheSentinel) {
    EXPECT_FALSE(ValidityProbe::AssertValidContextIdType(31499));
    EXPECT_TRUE(ValidityProbe::AssertValidContextIdType(31500));
    EXPECT_TRUE(ValidityProbe::AssertValidContextIdType(31710));
    EXPECT_FALSE(ValidityProbe::AssertValidContextIdType(31711));
}

TEST(ExecutionContextEntry, ContextAndMessageJoinsNameAndMessage) {
    const ExecutionContextEntry withText(31500, 0, CPString("abc"));
    EXPECT_EQ(text(withText.GetContextAndMessage(31500, true, true)),
              "ECIE_NOT_SPECIFIED::COMMENT:: abc");
    EXPECT_EQ(text(withText.GetContextAndMessage(31500, false, true)),
              "NOT_SPECIFIED::COMMENT:: abc");
    // With no name to join to, the message is dropped too, so an unknown identifier gives nothing
    // at all.
    EXPECT_EQ(text(withText.GetContextAndMessage(31712, true, true)), "");

    // Three blanks count as a message, yet the two name forms treat them differently. The full
    // form leaves the comment part out, while the short form keeps it and ends in four blanks: one
    // from the separator and three from the message.
    const ExecutionContextEntry blanks(31500, 0, CPString("   "));
    EXPECT_TRUE(blanks.HasMessage());
    EXPECT_EQ(text(blanks.GetContextAndMessage(31500, true, true)), "ECIE_NOT_SPECIFIED");
    EXPECT_EQ(text(blanks.GetContextAndMessage(31500, false, true)),
              "NOT_SPECIFIED::COMMENT::    ");

    const ExecutionContextEntry none(31500, 0, CPString());
    EXPECT_EQ(text(none.GetContextAndMessage(31500, false, true)), "NOT_SPECIFIED");
}

// A path without a backslash is kept whole. One that ends in a backslash leaves an empty file
// name, and the comma after it is still printed.
TEST(ExecutionContextEntry, FileNameIsWhatFollowsTheLastBackslash) {
    EXPECT_EQ(text(located("DoWork", "").GetSingleLineLocationString()), "Foo.cpp, DoWork line 42");
    const ExecutionContextEntry plain(31500, 0, "Bar.cpp", "F", 1, false, "");
    EXPECT_EQ(text(plain.GetSingleLineLocationString()), "Bar.cpp, F line 1");
    const ExecutionContextEntry trailing(31500, 0, "C:\\src\\", "F", 1, false, "");
    EXPECT_EQ(text(trailing.GetSingleLineLocationString()), ", F line 1");
}

TEST(ExecutionContextEntry, DumpFormsFollowTheLocationFlagAndTheMessage) {
    EXPECT_EQ(text(located("DoWork", "abc").GetDumpDisplayString(true)),
              "NOT_SPECIFIED: abc (Foo.cpp, DoWork line 42)");
    EXPECT_EQ(text(located("DoWork", "abc").GetDumpDisplayString(false)),
              "NOT_SPECIFIED (Foo.cpp, DoWork line 42)");
    // A function name qualified with "::" stands alone, and the file name is left out of the
    // location.
    EXPECT_EQ(text(located("Printer::Open", "").GetSingleLineLocationString()),
              "Printer::Open line 42");
    // Passing true before the message suppresses the whole location, parentheses included. The
    // argument of GetDumpDisplayString separately decides whether the message is shown.
    const ExecutionContextEntry embedded(31500, 0, "Foo.cpp", "DoWork", 42, true, "abc");
    EXPECT_EQ(text(embedded.GetDumpDisplayString(true)), "NOT_SPECIFIED: abc");
    EXPECT_EQ(text(embedded.GetDumpDisplayString(false)), "NOT_SPECIFIED");
    const ExecutionContextEntry messageOnly(31500, 0, CPString("abc"));
    // "%s, %s line %ld" with two empty texts: the comma, the blank after it,
    // the blank before "line".
    EXPECT_EQ(text(messageOnly.GetDumpDisplayString(false)), "NOT_SPECIFIED (,  line 0)");
    // The empty name of an unknown identifier does not hide the message here, unlike in
    // GetContextAndMessage, so the text starts with the colon.
    const ExecutionContextEntry unknown(31712, 0, CPString("abc"));
    EXPECT_EQ(text(unknown.GetDumpDisplayString(true)), ": abc (,  line 0)");
}

TEST(ExecutionContextEntry, UtfSixteenMessagesAreStoredAsUtfEight) {
    // U+00E9 is one UTF-16 unit but two bytes in UTF-8, C3 A9, so a plain narrowing of the units
    // would fail this check.
    const ExecutionContextEntry entry(31500, 0, "F.cpp", "f", 1, false, CXString(u"Caf\u00e9"));
    EXPECT_EQ(text(entry.GetMessageW()), "Caf\xc3\xa9");
    const ExecutionContextEntry empty(31500, 0, "F.cpp", "f", 1, false, CXString());
    EXPECT_FALSE(empty.HasMessage());
}

TEST(ExecutionContextEntry, ComparisonsIgnoreWhatTheyShould) {
    ExecutionContextEntry first = located("DoWork", "abc");
    ExecutionContextEntry second = located("DoWork", "abc");
    // The indent level is display state and takes no part in equality, whereas the permission to
    // be removed out of order does.
    second.SetIndentLevel(7);
    EXPECT_TRUE(first == second);
    second.AllowContextToBeRemovedOutOfOrder();
    EXPECT_FALSE(first == second);

    // The message counts for equality but not for order: these two are unequal, yet neither is
    // less than the other. An ordered set using this operator would treat them as duplicates.
    const ExecutionContextEntry otherMessage = located("DoWork", "xyz");
    EXPECT_FALSE(first == otherMessage);
    EXPECT_FALSE(first < otherMessage);
    EXPECT_FALSE(otherMessage < first);

    const ExecutionContextEntry laterLine(31500, 8, "C:\\src\\ui\\Foo.cpp", "DoWork", 43, false,
                                          "abc");
    EXPECT_TRUE(first < laterLine);
    const ExecutionContextEntry shorterPath(31500, 8, "C:\\src\\ui\\Foo", "DoWork", 99, false,
                                            "abc");
    EXPECT_TRUE(shorterPath < first);
    // The identifier outranks the rest: 31501 sorts after 31500 although its other values are zero
    // or empty.
    const ExecutionContextEntry higherId(31501, 0, CPString());
    EXPECT_TRUE(first < higherId);
}

// A moved-from entry keeps its numbers and loses its texts, so its line number can still be read
// but its message is gone.
TEST(ExecutionContextEntry, MovingLeavesTheTextsEmptyAndCopiesTheRest) {
    ExecutionContextEntry source = located("DoWork", "abc");
    const ExecutionContextEntry moved(std::move(source));
    EXPECT_EQ(text(moved.GetMessageW()), "abc");
    EXPECT_EQ(moved.GetLineNumWhereConstructed(), 42u);
    EXPECT_TRUE(source.GetMessageW().isEmpty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.GetLineNumWhereConstructed(), 42u);
}

TEST(ExecutionContextEntry, ConcurrentFirstLookupsAllGetTheRightNames) {
    std::vector<std::thread> threads;
    // The vector gets its full size before any thread starts, and each thread writes its own
    // element, so no lock is needed. The joins below must come before the results are read.
    std::vector<std::string> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] {
            // Steps of 20 spread the eight lookups over rows 0 to 140, well inside the table.
            const int id = 31500 + static_cast<int>(i) * 20;
            const ExecutionContextEntry entry(id, 0, CPString("m"));
            seen[i] = text(entry.GetContextAndMessage(id, true, true)) + "|" +
                      text(ExecutionContextEntry::GetDebugDisplayString(id, true));
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const std::string name = kExecutionContextNameTable[i * 20].name;
        EXPECT_EQ(seen[i], name + "::COMMENT:: m|" + name);
    }
}

} // namespace
