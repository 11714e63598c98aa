/*
 * Checks the KelvoUtilities functions that turn values into display texts and printer or port
 * names into registry key names. Each test passes inputs straight to a static function and
 * compares the whole returned text, so separators, line ends and escape codes are fixed exactly.
 * The functions are tested independently and share no state here.
 */
#include "hosting/utilities/KelvoUtilities.h"

#include "hosting/utilities/KelvoUtilitiesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

using corvane::testing::printable;
using corvane::testing::textOf;

// ---------------------------------------------------------------------------
// DEVMODE texts

std::u16string fieldText(win::DWORD fields) {
    // The record starts zeroed, so dmFields is the only input that differs between calls.
    win::DEVMODEW record{};
    record.dmFields = fields;
    return textOf(KelvoUtilities::DevmodeDmFieldString(&record));
}

TEST(KelvoDevmodeDmFieldString, NamesTheBitsSetEightToALine) {
    // A null record gives a word of its own, while a record with no bits set gives an empty text.
    EXPECT_EQ(textOf(KelvoUtilities::DevmodeDmFieldString(nullptr)), u"Undefined");
    EXPECT_EQ(fieldText(0), u"");
    EXPECT_EQ(fieldText(0x1FF),
              u"DM_ORIENTATION|DM_PAPERSIZE|DM_PAPERLENGTH|DM_PAPERWIDTH|DM_SCALE|DM_POSITION|"
              u"DM_NUP|DM_DISPLAYORIENTATION\n|DM_COPIES");
    EXPECT_EQ(fieldText(0xFF).back(), u'\n'); // the eighth name ends its line
    EXPECT_EQ(fieldText(1u << 29), u"DM_DISPLAYFIXEDOUTPUT");
    EXPECT_EQ(fieldText(0xC0000000u), u""); // bits 30 and 31 have no name
    EXPECT_EQ(fieldText((1u << 8) | (1u << 16)), u"DM_COPIES|DM_FORMNAME");
    // Bits 0 to 29 give 30 names with 29 bars between them. Names 8, 16 and 24 end their lines,
    // which makes three line ends, and the bar to the next name comes after the line end.
    const std::u16string all = fieldText(0x3FFFFFFF);
    EXPECT_EQ(std::count(all.begin(), all.end(), u'\n'), 3);
    EXPECT_EQ(std::count(all.begin(), all.end(), u'|'), 29);
    EXPECT_EQ(all.substr(0, 15), u"DM_ORIENTATION|");
}

TEST(KelvoDevmodeTexts, ModeAndKeyTextsAreEmpty) {
    // A std::u16string cannot be built from a null pointer, so both calls must return an empty
    // text, even for a null key.
    EXPECT_EQ(std::u16string(KelvoUtilities::DevmodeModeString(2)), u"");
    EXPECT_EQ(std::u16string(KelvoUtilities::HkeyString(nullptr)), u"");
}

// ---------------------------------------------------------------------------
// Version text

TEST(KelvoGetDisplayableFileVersion, PrintsTheFourPartsMostSignificantFirst) {
    // Each part takes 16 bits, so 65535 is its largest value. In the first row 8 lies in bits 48
    // to 63 and 158 in bits 32 to 47; the two lower parts are 0.
    const struct {
        std::uint64_t version;
        const char16_t* expected;
    } cases[] = {
        {(std::uint64_t{8} << 48) | (std::uint64_t{158} << 32), u"8.158.0.0"},
        {0, u"0.0.0.0"},
        {0xFFFFFFFFFFFFFFFFull, u"65535.65535.65535.65535"},
        {0x0001000200030004ull, u"1.2.3.4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textOf(KelvoUtilities::GetDisplayableFileVersion(c.version)), c.expected)
            << c.version;
    }
}

// ---------------------------------------------------------------------------
// Registry-safe key names

struct NameCase {
    const char16_t* name;
    const char16_t* expected;
};

TEST(KelvoConvertPortNameToSafeRegistryKeyName, KeepsThePartBeforeTheCommaWithSlashes) {
    // The name is cut at its first comma, then each backslash becomes a slash, so that the only
    // backslash left is the one that joins it to PrinterPorts. When nothing is left before the
    // comma, that joining backslash is dropped as well.
    const NameCase cases[] = {
        {u"\\\\server\\queue,extra", u"PrinterPorts\\//server/queue"},
        {u",starts with a comma", u"PrinterPorts"},
        {u"", u"PrinterPorts"},
        {u"IP_10.0.0.1", u"PrinterPorts\\IP_10.0.0.1"},
        {u"a,b,c", u"PrinterPorts\\a"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(textOf(KelvoUtilities::ConvertPortNameToSafeRegistryKeyName(c.name)), c.expected)
            << printable(c.name);
    }
}

TEST(KelvoConvertSimplePrinterNameToSafeRegistryKeyName, SpellsOutTheCharactersKeysCannotHold) {
    // The cut at the first comma comes before the escaping: "Office Printer ,extra" becomes
    // "Office Printer ", whose space is now last and turns into ",SP". As no comma of the input
    // survives, each comma in the result starts a code. Dots and spaces are replaced only at the
    // end.
    const NameCase cases[] = {
        {u"A/B:C.", u"A,FSB,CNC,DT"},
        {u"Office Printer ,extra", u"Office Printer,SP"},
        {u"\\/:*?\"<>|", u",BS,FS,CN,AS,QM,DQ,LT,GT,PI"},
        {u"a. ", u"a.,SP"}, // only the last character, once
        {u"a..", u"a.,DT"},
        {u"", u""},
        {u",x", u""},
        {u"Plain", u"Plain"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(textOf(KelvoUtilities::ConvertSimplePrinterNameToSafeRegistryKeyName(c.name)),
                  c.expected)
            << printable(c.name);
    }
}

} // namespace
