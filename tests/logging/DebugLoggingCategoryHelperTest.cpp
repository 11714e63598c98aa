/*
 * Checks the mapping between debug logging category bits and their names, in both directions, and
 * the listing of a mask's names in a character buffer. Lookups of unknown names or values return
 * KC_NONE or an empty string; only while a ScopedUnitTestScope exists do they throw a
 * std::runtime_error instead, which reportOf() catches to get at the message. A sample table
 * serves the conversion and thread tests, and a full list fixes the name of each bit. The buffer
 * tests go through listed(), which sets the size and the text already present.
 */
#include "logging/DebugLoggingCategoryHelper.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvane::testing::ScopedUnitTestScope;
using KelvoLogging::DebugLoggingCategoryHelper;

// A category and its full name, prefix included.
struct NamedCategory {
    tagDebugLoggingCategoryEnumType value;
    const char* name;
};

// Each name is its enumerator written as text; a sample from every part of
// the table, the special values and the ones the throw path uses included.
constexpr NamedCategory kNamedCategories[] = {
    {KC_NONE, "KC_NONE"},
    {KC_ALL, "KC_ALL"},
    {KC_ERR, "KC_ERR"},
    {KC_TRACE, "KC_TRACE"},
    {KC_UTILDLL, "KC_UTILDLL"},
    {KC_ADV_KCPT_FILTERDLL, "KC_ADV_KCPT_FILTERDLL"},
    {KC_DATAMODEL, "KC_DATAMODEL"},
    {KC_DATAMODEL_INNERDLL, "KC_DATAMODEL_INNERDLL"},
    {KC_INTEROP_OBSERVED_FEATURES, "KC_INTEROP_OBSERVED_FEATURES"},
    {KC_ATTRBYTES, "KC_ATTRBYTES"},
    {KC_COMPRESS, "KC_COMPRESS"},
    {KC_REGISTRY, "KC_REGISTRY"},
    {KC_XMLPARSE, "KC_XMLPARSE"},
    {KC_PRINT_HELPER_UTILDLL, "KC_PRINT_HELPER_UTILDLL"},
};

TEST(DebugLoggingCategories, ValuesAreTheirBits) {
    EXPECT_EQ(KC_ERR, 1u);
    EXPECT_EQ(KC_UTILDLL, 8u);
    EXPECT_EQ(KC_DATAMODEL, 1ull << 31);
    EXPECT_EQ(KC_ATTRBYTES, 1ull << 52);
    EXPECT_EQ(KC_COMPRESS, 1ull << 53);
    EXPECT_EQ(KC_REGISTRY, 1ull << 56);
    EXPECT_EQ(KC_XMLPARSE, 1ull << 57);
    EXPECT_EQ(KC_PRINT_HELPER_UTILDLL, 1ull << 58);
    // All 64 bits are set, also 59 to 63, which have no names.
    EXPECT_EQ(KC_ALL, ~0ull);
}

TEST(DebugLoggingCategoryHelper, NamesAndValuesConvertBothWays) {
    for (const NamedCategory& category : kNamedCategories) {
        EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryString(category.value), category.name);
        EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryFromString(category.name), category.value)
            << category.name;
        // Skips the three characters of "KC_".
        const std::string withoutPrefix = category.name + 3;
        EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryStringWithoutPrefix(category.value),
                  withoutPrefix);
        EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryFromStringWithoutPrefix(withoutPrefix),
                  category.value)
            << withoutPrefix;
        // The lookup without prefix also accepts a name that already has it, so callers can pass
        // either form.
        EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryFromStringWithoutPrefix(category.name),
                  category.value)
            << category.name;
    }
}

TEST(DebugLoggingCategoryHelper, EveryBitUpTo58HasItsOwnNameAndTheRestNone) {
    for (unsigned bit = 0; bit < 64; ++bit) {
        const auto value = static_cast<tagDebugLoggingCategoryEnumType>(1ull << bit);
        const std::string& name = DebugLoggingCategoryHelper::getCategoryString(value);
        // 58 is the highest bit with a name. A new category has to raise this limit and extend the
        // full list of names further down.
        if (bit <= 58) {
            ASSERT_TRUE(name.starts_with("KC_")) << "bit " << bit;
            EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryFromString(name), value) << name;
        } else {
            // No ScopedUnitTestScope exists here, so an unnamed bit gives an empty name instead of
            // an exception.
            EXPECT_EQ(name, "") << "bit " << bit;
        }
    }
}

// Every named bit, in bit order: the names are byte for byte the ones the
// configuration text and the log lines use.
TEST(DebugLoggingCategoryHelper, EveryBitHasExactlyItsName) {
    const char* const bitNames[] = {
        "KC_ERR",
        "KC_TRACE",
        "KC_PERFORMANCE",
        "KC_UTILDLL",
        "KC_BIDIQUERY",
        "KC_JOB_EVENTAPP",
        "KC_ADV_KCPT_FILTERDLL",
        "KC_COMMDLL",
        "KC_FILTER_UTILDLL",
        "KC_ANNOTATION_FILTERDLL",
        "KC_PROXY_FILTERDLL",
        "KC_CORE_INTEROPDLL",
        "KC_COMM_INTEROPDLL",
        "KC_PDL_FILTERDLL",
        "KC_TRANSFORM_FILTERDLL",
        "KC_INTEROP_CORE_WRTDLL",
        "KC_INNER_CORE",
        "KC_OUTER_CORE",
        "KC_FILTER_UTILITIES",
        "KC_UTILITIES",
        "KC_CORE_FILTER",
        "KC_FLOW",
        "KC_DRIVER_ENTRY",
        "KC_TIMING",
        "KC_COREDLLS",
        "KC_ATTRADV",
        "KC_ATTRDUMP",
        "KC_ATTRIBUTES",
        "KC_CAPABILITIES",
        "KC_CONSTRAINT",
        "KC_CONSTRAINT_VERBOSE",
        "KC_DATAMODEL",
        "KC_DATAMODEL_INNERDLL",
        "KC_DEFAULTSETTINGS",
        "KC_FEATURE_CHANGE_DEBUGGER",
        "KC_FEATUREREF",
        "KC_OBSERVER",
        "KC_SPECIALPAGES",
        "KC_TRANSACTIONS",
        "KC_TRANSACTORS",
        "KC_TRANSLATORS",
        "KC_XML_CONSTRAINT",
        "KC_INTEROP_OBSERVED_FEATURES",
        "KC_MANAGED",
        "KC_PINVOKE",
        "KC_CBRS",
        "KC_DEVICESTATUS",
        "KC_HANDLERS",
        "KC_NAMEDPAPER",
        "KC_PRINTTICKET",
        "KC_THREAD",
        "KC_ASYNCH_HTTP",
        "KC_ATTRBYTES",
        "KC_COMPRESS",
        "KC_DICTINFRA",
        "KC_PROCESS",
        "KC_REGISTRY",
        "KC_XMLPARSE",
        "KC_PRINT_HELPER_UTILDLL",
    };
    // A name missing from the list or added to it stops the build here; otherwise the loop would
    // just check fewer or more bits.
    static_assert(std::size(bitNames) == 59);
    // The position in the list is the bit number, so the entries must stay in bit order.
    for (unsigned bit = 0; bit < std::size(bitNames); ++bit) {
        const auto value = static_cast<tagDebugLoggingCategoryEnumType>(1ull << bit);
        EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryString(value), bitNames[bit])
            << "bit " << bit;
        EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryFromString(bitNames[bit]), value)
            << bitNames[bit];
    }
}

// The first lookups of a process fill the maps; threads that arrive meanwhile
// wait for the filling and then see the whole table.
TEST(DebugLoggingCategoryHelper, ThreadsRacingToTheFirstLookupAllSeeTheWholeTable) {
    std::vector<std::thread> threads;
    std::atomic<int> wrongAnswers{0};
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value, because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&wrongAnswers, i] {
            // Even threads look up by name and odd ones by value, so both directions are used at
            // the same time.
            const bool byName = i % 2 == 0;
            for (const NamedCategory& category : kNamedCategories) {
                const bool right =
                    byName ? DebugLoggingCategoryHelper::getCategoryFromString(category.name) ==
                                 category.value
                           : DebugLoggingCategoryHelper::getCategoryString(category.value) ==
                                 category.name;
                // Wrong answers are only counted in the threads and checked once, after all of
                // them have been joined.
                if (!right) {
                    ++wrongAnswers;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrongAnswers.load(), 0);
}

// Runs the call with reports switched on and returns the message, or "no report" if nothing was
// thrown. The scope lasts only until the return, so lookups outside this function keep their quiet
// behaviour. The message is copied into the returned string before the exception is destroyed.
std::string reportOf(auto call) {
    ScopedUnitTestScope scope;
    try {
        call();
    } catch (const std::runtime_error& report) {
        return report.what();
    }
    return "no report";
}

TEST(DebugLoggingCategoryHelper, AValueWithoutANameIsReportedOnlyInsideAUnitTestScope) {
    // 1 | 2 gives 3, the number that appears in the message. A combination has no name, even
    // though each of its bits has one.
    const auto combined = static_cast<tagDebugLoggingCategoryEnumType>(KC_ERR | KC_TRACE);
    EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryString(combined), "");
    EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryStringWithoutPrefix(combined), "");
    EXPECT_EQ(reportOf([&] { DebugLoggingCategoryHelper::getCategoryString(combined); }),
              "Format Error: No String Mapping for Debug Logging Category: The specified "
              "DebugLoggingCategoryEnumType, 3, does not have an enum-to-string mapping defined "
              "for it. Did you use the X_DEFINE_ENUM_IM() or X_DEFINE_ENUM_EX() macro to define "
              "it?");
}

TEST(DebugLoggingCategoryHelper, NameLookupsAreExactAndUnknownNamesGiveNone) {
    // Lookups ignore neither case nor blanks nor a missing prefix. Outside a scope each failure
    // just gives KC_NONE.
    EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryFromString("kc_trace"), KC_NONE);
    EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryFromString("KC_TRACE "), KC_NONE);
    EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryFromString("TRACE"), KC_NONE);
    // "KC_" after the first character is no prefix: a second one goes in front.
    EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryFromStringWithoutPrefix("XKC_TRACE"), KC_NONE);
    EXPECT_EQ(DebugLoggingCategoryHelper::getCategoryFromStringWithoutPrefix(""), KC_NONE);
    EXPECT_EQ(reportOf([] { DebugLoggingCategoryHelper::getCategoryFromString("kc_trace"); }),
              "Format Error: Invalid Debug Logging Category Name: Invalid category name, "
              "'kc_trace'. Did you misspell it? Note that category strings are case-sensitive "
              "and generally all uppercase. This category will be ignored.");
    // The message shows the name after the prefix was added, so an empty name appears as 'KC_'.
    EXPECT_EQ(reportOf([] { DebugLoggingCategoryHelper::getCategoryFromStringWithoutPrefix(""); }),
              "Format Error: Invalid Debug Logging Category Name: Invalid category name, 'KC_'. "
              "Did you misspell it? Note that category strings are case-sensitive and generally "
              "all uppercase. This category will be ignored.");
    // "NONE" becomes KC_NONE, which is a known name. The returned value alone cannot tell this
    // from an unknown name, since both give KC_NONE; only the report does.
    EXPECT_EQ(
        reportOf([] { DebugLoggingCategoryHelper::getCategoryFromStringWithoutPrefix("NONE"); }),
        "no report");
}

// Lists the mask behind initial in a buffer of exactly size bytes and returns the text up to its
// first zero. The size must leave room for initial and its terminator, because strcpy does not
// check it. The bytes behind that are 'x' rather than zero, so a missing terminator would show in
// the result.
std::string listed(std::uint64_t mask, std::size_t size, const char* initial = "") {
    std::string buffer(size, 'x');
    std::strcpy(buffer.data(), initial);
    DebugLoggingCategoryHelper::addCategoryStringsToBuffer(mask, buffer.data(), buffer.size());
    return buffer.c_str();
}

TEST(DebugLoggingCategoryHelper, MaskListsItsNamesInBitOrder) {
    EXPECT_EQ(listed(KC_ERR, 64), "[ KC_ERR ] ");
    // The opening "[" and the closing " ] " are written even when there is no name between them.
    EXPECT_EQ(listed(0, 64), "[ ] ");
    // The list goes behind the text already in the buffer.
    EXPECT_EQ(listed(KC_ERR, 64, "12:00 "), "12:00 [ KC_ERR ] ");
    EXPECT_EQ(listed(KC_XMLPARSE | KC_UTILDLL | KC_ERR, 64), "[ KC_ERR KC_UTILDLL KC_XMLPARSE ] ");
    // A bit without a name is left out of the list.
    EXPECT_EQ(listed(1ull << 63, 64), "[ ] ");

    const std::string all = listed(KC_ALL, 2048);
    EXPECT_TRUE(all.starts_with("[ KC_ERR KC_TRACE KC_PERFORMANCE KC_UTILDLL ")) << all;
    EXPECT_TRUE(all.ends_with(" KC_XMLPARSE KC_PRINT_HELPER_UTILDLL ] ")) << all;
    // The mask is read bit by bit, so the name of the full mask does not appear although its value
    // matches.
    EXPECT_EQ(all.find("KC_ALL"), std::string::npos);
    EXPECT_EQ(all.find("KC_NONE"), std::string::npos);
}

TEST(DebugLoggingCategoryHelper, APieceThatDoesNotFitEmptiesTheBuffer) {
    // "[" and " " fit, "KC_ERR" does not and empties the buffer, " ] " fits.
    EXPECT_EQ(listed(KC_ERR, 5), " ] ");
    // "[" and " " fill the three bytes together with the terminator. The name empties the buffer,
    // and " ] " needs four bytes, so nothing remains.
    EXPECT_EQ(listed(KC_ERR, 3), "");
    // The whole text has 11 characters and needs a twelfth byte for the terminator. With 11 bytes
    // the last piece, " ] ", no longer fits and empties the buffer, and no further piece follows.
    EXPECT_EQ(listed(KC_ERR, 12), "[ KC_ERR ] ");
    EXPECT_EQ(listed(KC_ERR, 11), "");

    // A buffer without a terminating zero within its size is emptied by the
    // first piece, which is dropped.
    char unterminated[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    DebugLoggingCategoryHelper::addCategoryStringsToBuffer(0, unterminated, sizeof unterminated);
    EXPECT_STREQ(unterminated, " ] ");

    char untouched = 'x';
    // With size 0 not even a terminating zero may be written.
    DebugLoggingCategoryHelper::addCategoryStringsToBuffer(KC_ERR, &untouched, 0);
    EXPECT_EQ(untouched, 'x');
    // A null buffer is ignored, whatever size is given; the test passes if the call returns.
    DebugLoggingCategoryHelper::addCategoryStringsToBuffer(KC_ERR, nullptr, 64);
}

} // namespace
