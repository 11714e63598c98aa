/*
 * Checks the helpers that read strings, booleans, integers and enum values, singly or in arrays,
 * from a TOML table. Values come back through an optional or a vector, and arrays also tell
 * through a flag whether their names are allowed or, with a leading '!', excluded. Each kind of
 * fault is tried in two settings: outside a unit-test scope the helper drops what it cannot use,
 * and inside one it raises a report whose text is compared in full. The last test covers the
 * report made where an exception is caught.
 */
#include "configuration/TomlValueHelpers.h"

#include "configuration/TomlText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using corvane::testing::parseToml;
using corvane::testing::reportTextOf;
using corvane::testing::ScopedUnitTestScope;

enum class Colour { Red, Green, Blue };

// The names are in lower case and matched exactly, so 'Red' in a test text is an unknown name.
const std::map<std::string, Colour> kColours = {
    {"red", Colour::Red}, {"green", Colour::Green}, {"blue", Colour::Blue}};

const std::string kTypeMismatch = "Format Error: Type Mismatch for TOML Value: ";
const std::string kStringArrayError = "Format Error Found by tryGetTomlArrayAsStrings(): ";

// One TOML text with key k, the values expected from it and the expected kind of the list.
struct StringArrayCase {
    const char* toml;
    // Compared as a vector, so order matters: repeats are dropped and the first appearance fixes
    // the place.
    std::vector<std::string> values;
    // False when the strings carry the '!' prefix. An absent, empty, mistyped or mixed array
    // counts as inclusive.
    bool inclusive;
};

// Outside a unit-test scope the faulty parts are dropped and reading goes on.
TEST(TomlValueHelpers, StringArraysGiveTheirSetAndItsKind) {
    // For example, 'a', 'b', 'a' gives a and b, and the same with '!' gives a and b as exclusions.
    // A lone '!' is kept as an excluded empty string, while a plain empty string is dropped.
    // Mixing both kinds empties the whole list and makes it inclusive again.
    const StringArrayCase cases[] = {
        {"other = 1", {}, true},
        {"k = []", {}, true},
        {"k = \"a\"", {}, true},
        {"k = [\"a\", \"b\", \"a\"]", {"a", "b"}, true},
        {"k = [\"!a\", \"!b\", \"!a\"]", {"a", "b"}, false},
        {"k = [\"!\"]", {""}, false},
        {"k = [\"!a\", \"b\"]", {}, true},
        {"k = [\"\", \"a\"]", {"a"}, true},
        {"k = [[\"a\"], [\"b\"]]", {}, true},
        {"k = [1, 2]", {}, true},
    };
    for (const StringArrayCase& c : cases) {
        // Starts as the opposite of the expected answer, so a helper that left the flag untouched
        // would fail the case.
        bool inclusive = !c.inclusive;
        EXPECT_EQ(tryGetTomlArrayAsStrings(*parseToml(c.toml), "k", inclusive), c.values) << c.toml;
        EXPECT_EQ(inclusive, c.inclusive) << c.toml;
    }
}

struct ReportCase {
    const char* toml;
    std::string report;
};

TEST(TomlValueHelpers, StringArrayFaultsAreReportedInsideAUnitTestScope) {
    // Each text has a single kind of fault, because the first report ends the call. A value that
    // is no array uses the shared mismatch title; faults among the elements use the title of the
    // string array reader.
    const ReportCase cases[] = {
        {"k = \"a\"", kTypeMismatch + "Wrong type. Expect this key's value to be an array: k'. "
                                      "Missing a set of braces (e.g., 'k=[...]')?"},
        {"k = [1]",
         kStringArrayError + "Wrong type. Expect this key's value to be an array of strings: k"},
        {"k = [\"\"]", kStringArrayError + "Empty string not allowed in this array of strings: k"},
        {"k = [\"!a\", \"b\"]",
         kStringArrayError + "The set of values includes a mix of 'exclusive' (i.e., starts with "
                             "'!') and 'inclusive' values! The values for this key are being "
                             "ignored: k"},
    };
    for (const ReportCase& c : cases) {
        const auto table = parseToml(c.toml);
        bool inclusive = false;
        EXPECT_EQ(reportTextOf([&] { tryGetTomlArrayAsStrings(*table, "k", inclusive); }), c.report)
            << c.toml;
    }
}

TEST(TomlValueHelpers, AnAbsentKeyOrAnEmptyArrayIsNotReported) {
    // With the scope in place a report would throw out of the calls below and fail the test, so
    // passing means that none was made.
    ScopedUnitTestScope scope;
    bool inclusive = false;
    EXPECT_TRUE(tryGetTomlArrayAsStrings(*parseToml("k = []"), "k", inclusive).empty());
    EXPECT_TRUE(tryGetTomlArrayAsStrings(*parseToml(""), "k", inclusive).empty());
    EXPECT_TRUE(tryGetTomlArrayAsEnums(*parseToml(""), "k", kColours, inclusive).empty());
    // The flag began as false, so a call must have set it even though there was nothing to read.
    EXPECT_TRUE(inclusive);
}

// Like the string cases, but with the values after mapping through kColours.
struct EnumArrayCase {
    const char* toml;
    std::vector<Colour> values;
    bool inclusive;
};

TEST(TomlValueHelpers, EnumArraysMapTheirNames) {
    // Unknown names are dropped one by one, so 'Red' and 'green' leave Green. The prefix still
    // decides the kind when nothing is left: '!mauve' and '!teal' give an empty list that is
    // exclusive.
    const EnumArrayCase cases[] = {
        {"k = [\"blue\", \"red\", \"blue\"]", {Colour::Blue, Colour::Red}, true},
        {"k = [\"!green\"]", {Colour::Green}, false},
        {"k = [\"!mauve\", \"!teal\"]", {}, false},
        {"k = [\"Red\", \"green\"]", {Colour::Green}, true},
        // The unknown name still counts as an allowed value, so the list mixes.
        {"k = [\"!red\", \"mauve\"]", {}, true},
        {"k = [\"\", \"red\"]", {Colour::Red}, true},
        {"k = [3, 4]", {}, true},
        {"k = \"red\"", {}, true},
    };
    for (const EnumArrayCase& c : cases) {
        bool inclusive = !c.inclusive;
        EXPECT_EQ(tryGetTomlArrayAsEnums(*parseToml(c.toml), "k", kColours, inclusive), c.values)
            << c.toml;
        EXPECT_EQ(inclusive, c.inclusive) << c.toml;
    }
}

TEST(TomlValueHelpers, EnumArrayFaultsAreReportedInsideAUnitTestScope) {
    // The report on '!mauve' quotes 'mauve', which shows that the prefix is taken off before the
    // name is looked up. Unlike the string reader, this one has a separate title for each kind of
    // fault.
    const ReportCase cases[] = {
        {"k = [2]", kTypeMismatch + "Wrong type. Expect this key's value to be an array of "
                                    "strings (representing enums): k"},
        {"k = [\"\"]", "Format Error: Invalid Empty TOML Value: Empty string not allowed in "
                       "this array of enum values: k"},
        {"k = [\"!mauve\"]", "Format Error: No Enum Mapping for TOML Value: Unexpected string. No "
                             "enum mapping. The value: 'mauve' is not in the map associated "
                             "with this key: k"},
        {"k = [\"red\", \"!blue\"]",
         "Format Error: Invalid Use of Exclusive Prefix: The set of values includes a mix of "
         "'exclusive' (i.e., starts with '!') and 'inclusive' values! The values for this key "
         "are being ignored: k"},
    };
    for (const ReportCase& c : cases) {
        const auto table = parseToml(c.toml);
        bool inclusive = false;
        EXPECT_EQ(reportTextOf([&] { tryGetTomlArrayAsEnums(*table, "k", kColours, inclusive); }),
                  c.report)
            << c.toml;
    }
}

TEST(TomlValueHelpers, StringOptions) {
    const auto table = parseToml("empty = \"\"\nplain = \"x y\"\nexcluded = \"!x\"\nnumber = 4\n");
    // Starts with a value, so a read that left the option alone would be noticed.
    XOptional<std::string> value(std::string("stale"));
    tryGetTomlOption(*table, "empty", value);
    // A single option may be an empty string and counts as present, whereas the array readers drop
    // empty strings.
    ASSERT_TRUE(value.isPresent());
    EXPECT_EQ(value.getValue(), "");
    tryGetTomlOption(*table, "plain", value);
    EXPECT_EQ(value.getValue(), "x y");
    // The option still holds 'x y' when the loop begins. The first failing read has to clear it,
    // or an old value would pass for the new one.
    for (const char* key : {"excluded", "number", "absent"}) {
        tryGetTomlOption(*table, key, value);
        EXPECT_FALSE(value.isPresent()) << key;
    }
    EXPECT_EQ(reportTextOf([&] { tryGetTomlOption(*table, "excluded", value); }),
              "Format Error Found by tryGetTomlOption(): Invalid use of the 'exclusive prefix' "
              "character, '!', in the value, '!x', for this key, 'excluded'! Ignoring this "
              "value.");
    EXPECT_EQ(reportTextOf([&] { tryGetTomlOption(*table, "number", value); }),
              kTypeMismatch + "Wrong type. Expect this key's value to be a string: number");
}

TEST(TomlValueHelpers, BoolAndIntegerOptions) {
    // The quoted 'true' is a string and 2.5 is not an integer; neither is converted, so both leave
    // their options empty.
    const auto table = parseToml("flag = true\nquoted = \"true\"\ncount = -7\nfraction = 2.5\n");
    XOptional<bool> flag;
    tryGetTomlOption(*table, "flag", flag);
    // Presence is tested first, so getValue is not called on an empty option.
    EXPECT_TRUE(flag.isPresent() && flag.getValue());
    tryGetTomlOption(*table, "quoted", flag);
    EXPECT_FALSE(flag.isPresent());
    EXPECT_EQ(reportTextOf([&] { tryGetTomlOption(*table, "quoted", flag); }),
              kTypeMismatch + "Wrong type for this key's value: quoted");

    XOptional<std::int64_t> count;
    tryGetTomlOption(*table, "count", count);
    EXPECT_TRUE(count.isPresent() && count.getValue() == -7);
    // The option holds -7 at this point, so its being empty afterwards shows that the failed read
    // cleared it.
    tryGetTomlOption(*table, "fraction", count);
    EXPECT_FALSE(count.isPresent());
    EXPECT_EQ(reportTextOf([&] { tryGetTomlOption(*table, "fraction", count); }),
              kTypeMismatch + "Wrong type. Expect this key's value to be an integer: fraction");
}

TEST(TomlValueHelpers, EnumOptions) {
    const auto table = parseToml("c = \"green\"\nx = \"!x\"\nn = 1\nu = \"mauve\"\n");
    XOptional<Colour> colour;
    tryGetTomlOption(*table, "c", kColours, colour);
    EXPECT_TRUE(colour.isPresent() && colour.getValue() == Colour::Green);
    // Four ways to get no value: a forbidden prefix, a number, a name missing from the map and an
    // absent key. The first of them also has to clear the Green read before.
    for (const char* key : {"x", "n", "u", "absent"}) {
        tryGetTomlOption(*table, key, kColours, colour);
        EXPECT_FALSE(colour.isPresent()) << key;
    }
    // The text '!x' is neither allowed nor in the map; the report is about the prefix, so that
    // check comes before the lookup.
    EXPECT_EQ(reportTextOf([&] { tryGetTomlOption(*table, "x", kColours, colour); }),
              "Format Error: 'Exlusive' Prefix Not Allowed: Invalid use of the 'exclusive prefix' "
              "character, '!', in the value, '!x', for this key, 'x'! Ignoring this value.");
    EXPECT_EQ(reportTextOf([&] { tryGetTomlOption(*table, "n", kColours, colour); }),
              kTypeMismatch + "Wrong type for this key's value: n");
    EXPECT_EQ(reportTextOf([&] { tryGetTomlOption(*table, "u", kColours, colour); }),
              "Format Error: No Enum Mapping for TOML Value: Unexpected string. No enum mapping. "
              "The value: 'mauve' is not in the map associated with this key: u");
}

TEST(TomlValueHelpers, TheCatchSiteReportMarksTheSiteNoThrow) {
    DebugContextReference site(__FILE__, __LINE__, "parse", 0);
    // Outside a scope the report does not throw, but the site is marked all the same.
    EXPECT_NO_THROW(reportFormatErrorAtCatchSite(site, "message", "Title"));
    EXPECT_TRUE(site.isNoexcept);

    // A second site object is needed, since the first one is already marked and could not show
    // what this call does.
    DebugContextReference inTest(__FILE__, __LINE__, "parse", 0);
    EXPECT_EQ(reportTextOf([&] { reportFormatErrorAtCatchSite(inTest, "bad text", "Parse"); }),
              "Parse: bad text");
    // The mark is there although the call threw, so it must have been set before the exception was
    // raised.
    EXPECT_TRUE(inTest.isNoexcept);
}

} // namespace
