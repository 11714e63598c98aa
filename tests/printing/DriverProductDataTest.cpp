// What a driver model's ProductData.xml says: the tag search and its
// trimming, the controller family, the KPIF levels and the printed attribute
// set, the bidirectional levels, the fixed-word answers and the model list.
#include "printing/DriverProductData.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Wraps a fragment in the root element, so a test spells out just the tags it is about. The body
// goes in unescaped, which lets a test pass unbalanced tags on purpose.
DriverProductData productData(const std::string& body) {
    return DriverProductData(CPString("<ProductData>" + body + "</ProductData>"));
}

// Reads the buffer as a zero-terminated string, so a text with a zero inside would be compared up
// to that zero.
std::string utf8(const CXString& text) {
    return std::string(text.GetAsUtf8().data());
}

// Order and duplicates are kept, so a comparison of the result also checks the order in which the
// texts were appended.
std::vector<std::string> utf8(const std::vector<CXString>& texts) {
    std::vector<std::string> out;
    for (const CXString& text : texts) {
        out.push_back(utf8(text));
    }
    return out;
}

// Trimming takes spaces, tabs and line breaks off both ends but leaves the blank inside "Mono
// Toner" alone.
TEST(DriverProductDataTags, ValuesComeBackTrimmedAndTagsWithAttributesAreNotFound) {
    const DriverProductData data = productData(
        "<Legacy><LegacyBidiTonerType> \r\n\t Mono Toner \r\n</LegacyBidiTonerType></Legacy>"
        "<LegacyBidiTrayTypeMapping kind='x'>Trays</LegacyBidiTrayTypeMapping>"
        "<ReleaseDescriptorNoSpaces>R1</ReleaseDescriptorNoSpaces>"
        "<ReleaseDescriptorNoSpaces>R2</ReleaseDescriptorNoSpaces>");
    EXPECT_EQ(data.GetLegacyBidiTonerType(), CPString("Mono Toner")); // found at any depth
    // The search wants the bare opening tag, so the kind attribute makes this element count as
    // absent. The caller gets empty text, not "Trays" and not an error.
    EXPECT_EQ(data.GetLegacyBidiTrayTypeMapping(), CPString(""));
    EXPECT_EQ(data.GetReleaseDescriptorNoSpaces(), CPString("R1")); // the first one wins
}

TEST(DriverProductDataTags, AnOpeningTagWithoutItsClosingTagGivesEmptyText) {
    // The second tag is self-closing, not a closing tag, so the value has no end. The text read so
    // far, "Mono", must not leak out as the answer.
    const DriverProductData data = productData("<LegacyBidiTonerType>Mono<LegacyBidiTonerType/>");
    EXPECT_EQ(data.GetLegacyBidiTonerType(), CPString(""));
}

// One row of the family table: the text put inside the ControllerFamily element and the number it
// must lead to.
struct FamilyCase {
    const char* text;
    std::int32_t family;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would be shown as raw bytes, pointer value included, which says nothing about the failing
// row.
void PrintTo(const FamilyCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class ControllerFamily : public ::testing::TestWithParam<FamilyCase> {};

// The order of the searched table decides, not the position in the text. "birch" alone gives
// 10961, but "BIRCH and ALDER" gives 8434, so the later word wins there. Reordering the table
// would change the answer for texts that hold two tokens.
TEST_P(ControllerFamily, TheFirstTokenOfTheTableFoundWins) {
    const DriverProductData data =
        productData(std::string("<ControllerFamily>") + GetParam().text + "</ControllerFamily>");
    EXPECT_EQ(data.GetControllerFamily(), GetParam().family) << GetParam().text;
}

// The rows also fix how a token is matched: letter case is ignored, and a token counts inside a
// longer word, so "xHAZELx" gives 8433 and "Cedar-2" gives 8431. A text without a known token,
// such as "OAK" or the empty one, falls back to 5001.
INSTANTIATE_TEST_SUITE_P(Tokens, ControllerFamily,
                         ::testing::Values(FamilyCase{"BIRCH and ALDER", 8434},
                                           FamilyCase{"birch", 10961}, FamilyCase{"Cedar-2", 8431},
                                           FamilyCase{"xHAZELx", 8433}, FamilyCase{"aspen", 8432},
                                           FamilyCase{"Linden", 8430}, FamilyCase{"WILLOW", 8435},
                                           FamilyCase{"poplar", 8436}, FamilyCase{"Spruce", 8438},
                                           FamilyCase{"OAK", 5001}, FamilyCase{"", 5001}));

// The version is trimmed before it becomes a number, so " 2.5 " reads as 2.5. With neither tag
// present the family is the fallback 5001 and the version 0.0, so a caller can't tell a missing
// version from a stated zero.
TEST(DriverProductDataFamily, ThePlatformVersionIsReadWithTheFamily) {
    const DriverProductData data =
        productData("<ControllerFamily>Hazel</ControllerFamily><ControllerFamilyVersion> 2.5 "
                    "</ControllerFamilyVersion>");
    EXPECT_DOUBLE_EQ(data.GetControllerPlatformVersion(), 2.5);
    EXPECT_EQ(data.GetControllerFamily(), 8433);
    EXPECT_EQ(productData("").GetControllerFamily(), 5001);
    EXPECT_DOUBLE_EQ(productData("").GetControllerPlatformVersion(), 0.0);
}

// The four flags stand in the order in which the test checks them. They are all bool, so swapping
// two in a row compiles without complaint and tests the wrong thing.
struct KcptCase {
    const char* tags;
    bool any, kfci, full, partial;
    DriverProductData::PrintKpifAttributesEnum set;
};

// Shows the XML fragment as the parameter, since the fragment is what tells one row from another.
void PrintTo(const KcptCase& c, std::ostream* out) {
    *out << c.tags;
}

class KcptLevel : public ::testing::TestWithParam<KcptCase> {};

// All five answers come from the same two tags, so they are checked together on one object. This
// keeps the flags and the attribute set from drifting apart, such as a full level that prints a
// partial set.
TEST_P(KcptLevel, GivesTheKpifFlagsAndThePrintedAttributeSet) {
    const KcptCase& c = GetParam();
    const DriverProductData data = productData(c.tags);
    EXPECT_EQ(data.IsAnyKpifSupportedAtAll(), c.any) << c.tags;
    EXPECT_EQ(data.IsPrintStreamKFCICompliant(), c.kfci) << c.tags;
    EXPECT_EQ(data.IsFullKpifSupported(), c.full) << c.tags;
    EXPECT_EQ(data.IsPartialKpifSupported(), c.partial) << c.tags;
    EXPECT_EQ(data.GetPrintKpifAttributeSet(), c.set) << c.tags;
}

using D = DriverProductData;
// The level is looked at first: 0 or no level supports nothing, 0.5 is partial, 0.75 is full, and
// 1 is full and KFCI compliant as well. The partial support text matters just for a partial level,
// so the first row, at 0.75, still prints all attributes. At 0.5 the text is compared without
// regard to case, and an unknown text such as "inserts", or none, falls back to covers, inserts
// and exceptions.
INSTANTIATE_TEST_SUITE_P(
    Levels, KcptLevel,
    ::testing::Values(
        KcptCase{"<KCPTLevel>0.75</KCPTLevel><KCPTPartialSupport>inserts-exceptions"
                 "</KCPTPartialSupport>",
                 true, false, true, false, D::E_PRINT_KPIF_ALL_ATTRIBUTES},
        KcptCase{"<KCPTLevel>1</KCPTLevel>", true, true, true, false,
                 D::E_PRINT_KPIF_ALL_ATTRIBUTES},
        KcptCase{"<KCPTLevel>0.5</KCPTLevel><KCPTPartialSupport>Inserts-EXCEPTIONS"
                 "</KCPTPartialSupport>",
                 true, false, false, true, D::E_PRINT_KPIF_INSERTS_EXCEPTIONS},
        KcptCase{"<KCPTLevel>0.5</KCPTLevel><KCPTPartialSupport>covers-inserts-exceptions"
                 "</KCPTPartialSupport>",
                 true, false, false, true, D::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS},
        KcptCase{"<KCPTLevel>0.5</KCPTLevel><KCPTPartialSupport>"
                 "covers-inserts-exceptions-jobordercount</KCPTPartialSupport>",
                 true, false, false, true, D::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_JOBORDERCOUNT},
        KcptCase{"<KCPTLevel>0.5</KCPTLevel><KCPTPartialSupport>"
                 "inserts-exceptions-jobordercount</KCPTPartialSupport>",
                 true, false, false, true, D::E_PRINT_KPIF_INSERTS_EXCEPTIONS_JOBORDERCOUNT},
        KcptCase{"<KCPTLevel>0.5</KCPTLevel><KCPTPartialSupport>"
                 "covers-inserts-exceptions-cac</KCPTPartialSupport>",
                 true, false, false, true, D::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_CAC},
        KcptCase{"<KCPTLevel>0.5</KCPTLevel><KCPTPartialSupport>inserts</KCPTPartialSupport>", true,
                 false, false, true, D::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS},
        KcptCase{"<KCPTLevel>0.5</KCPTLevel>", true, false, false, true,
                 D::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS},
        KcptCase{"<KCPTLevel>0</KCPTLevel>", false, false, false, false,
                 D::E_PRINT_KPIF_NO_ATTRIBUTES},
        KcptCase{"", false, false, false, false, D::E_PRINT_KPIF_NO_ATTRIBUTES}));

TEST(DriverProductDataBidi, WhiteSpaceCountsAsAbsentAndALevelIsItsNumber) {
    const DriverProductData data =
        productData("<KBDSLevel> \r\n </KBDSLevel><CBRLevel>\n3.25\n</CBRLevel>");
    // Starts at a value that neither call should leave behind. The check for 0.0 below then proves
    // that the level is written even when the answer is false.
    double level = -1.0;
    EXPECT_FALSE(data.IsKbdsSupported(level));
    EXPECT_DOUBLE_EQ(level, 0.0);
    EXPECT_FALSE(data.IsKbdsSupported());
    // The line breaks around 3.25 are trimmed off before the number is read. The overload without
    // an argument must give the same yes or no as this one.
    EXPECT_TRUE(data.IsCbrsSupported(level));
    EXPECT_DOUBLE_EQ(level, 3.25);
    EXPECT_TRUE(data.IsCbrsSupported());
}

// The same TRUE gives opposite answers for Alder and Spruce, so the family can overrule the tag.
// The last case names no family, which leaves the word itself as the reason for false: "yes" is
// not accepted in place of TRUE.
TEST(DriverProductDataAnswers, SeparatePjlAndKcptAreRequiredExceptForTheSpruceFamily) {
    EXPECT_TRUE(productData("<RequiresKCPTAndPJLBoth>TRUE</RequiresKCPTAndPJLBoth>"
                            "<ControllerFamily>Alder</ControllerFamily>")
                    .RequiresBothPJL_AND_KCPT());
    EXPECT_FALSE(productData("<RequiresKCPTAndPJLBoth>TRUE</RequiresKCPTAndPJLBoth>"
                             "<ControllerFamily>Spruce</ControllerFamily>")
                     .RequiresBothPJL_AND_KCPT());
    EXPECT_FALSE(productData("<RequiresKCPTAndPJLBoth>yes</RequiresKCPTAndPJLBoth>")
                     .RequiresBothPJL_AND_KCPT());
}

// Each tag has its own rule, so one shared comparison would break some of these. "Available" is
// accepted for the job status, while the lower-case "available" is refused for the end-of-job
// notification.
TEST(DriverProductDataAnswers, FixedWordsCompareWholeTextsAndOnlySomeIgnoreCase) {
    const DriverProductData data =
        productData("<ColorCapability>Color</ColorCapability>"
                    "<LegacyBidiJobStatusSupport>Available</LegacyBidiJobStatusSupport>"
                    "<NonKBDS_EOJSupport>available</NonKBDS_EOJSupport>"
                    "<LDAPPhonebook>Available!</LDAPPhonebook>"
                    "<EnvelopePaperSizeWarningDialog> Available </EnvelopePaperSizeWarningDialog>"
                    "<HazelControllerSepPageFixup>True</HazelControllerSepPageFixup>");
    EXPECT_TRUE(data.IsColorCapableProduct());
    EXPECT_TRUE(data.IsLegacyBidiJobStatusSupported());
    EXPECT_FALSE(data.IsNonKBDSEOJNotificationSupported());
    // One extra character is enough to fail, so the word is not searched for inside the text or
    // matched as a prefix.
    EXPECT_FALSE(data.IsLDAPPhonebookSupported());
    // Blanks around the word do not count, because the value is trimmed before it is compared.
    EXPECT_TRUE(data.IsEnvelopeWarningDialogSupported());
    EXPECT_TRUE(data.RequiresHazelSeparatorPageFixUp());
    EXPECT_FALSE(productData("<ColorCapability>colour</ColorCapability>").IsColorCapableProduct());
}

// Support in one monitor is not enough: with either tag missing the legacy way is still required.
// One value is in capitals and the other in small letters, and both must count for the first check
// to hold.
TEST(DriverProductDataAnswers, LegacyAutoConfigurationIsNeededUnlessBothMonitorsSupportIt) {
    const std::string wsd = "<MicrosoftWsdMonAutoConfig>SUPPORTED</MicrosoftWsdMonAutoConfig>";
    const std::string tcp = "<MicrosoftTcpMonAutoConfig>supported</MicrosoftTcpMonAutoConfig>";
    EXPECT_FALSE(productData(wsd + tcp).IsLegacyAutoConfigurationRequired());
    EXPECT_TRUE(productData(wsd).IsLegacyAutoConfigurationRequired());
    EXPECT_TRUE(productData(tcp).IsLegacyAutoConfigurationRequired());
}

TEST(DriverProductDataAnswers, MediaTypeTranslationKinds) {
    // Builds a fresh object for each value, so no answer can depend on one asked for earlier.
    const auto kind = [](const char* value) {
        return productData(std::string("<MediaTypeTranslation>") + value +
                           "</MediaTypeTranslation>")
            .GetKindOfMediaTypeTranslation();
    };
    EXPECT_EQ(kind("Office"), 10814);
    EXPECT_EQ(kind("PRODUCTION"), 10815);
    EXPECT_EQ(kind("mixed"), 10816);
    // Empty and unknown values share the number of "Office", 10814. A caller can't tell from the
    // result whether the tag was really set.
    EXPECT_EQ(kind(""), 10814);
    EXPECT_EQ(kind("other"), 10814);
}

TEST(DriverProductDataAnswers, DebugDisplayStrings) {
    EXPECT_EQ(D::GetDebugDisplayString(D::E_PRINT_KPIF_ALL_ATTRIBUTES),
              CPString("E_PRINT_KPIF_ALL_ATTRIBUTES"));
    EXPECT_EQ(D::GetDebugDisplayString(D::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_CAC),
              CPString("E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_CAC"));
    EXPECT_EQ(D::GetDebugDisplayString(D::E_PRINT_KPIF_NO_ATTRIBUTES),
              CPString("E_PRINT_KPIF_NO_ATTRIBUTES"));
    // Neither 0 nor 8 belongs to a named set, so the casts reach the fallback text. A zeroed enum
    // variable therefore shows up as "UNKNOWN!" and not as the set without attributes.
    EXPECT_EQ(D::GetDebugDisplayString(static_cast<D::PrintKpifAttributesEnum>(0)),
              CPString("UNKNOWN!"));
    EXPECT_EQ(D::GetDebugDisplayString(static_cast<D::PrintKpifAttributesEnum>(8)),
              CPString("UNKNOWN!"));
}

// The models differ in how they give their ids: the first has two, the second has no SysObjectIds
// element, and the third has an empty one. The last two must add a name but no id and must not
// stop the walk.
constexpr const char* kThreeModelsTwoIds = R"(<?xml version="1.0" encoding="utf-8"?>
<ProductData>
  <models>
    <PrinterModel>
      <ModelName>Kelvo A1</ModelName>
      <SysObjectIds><Id>1.3.6.1.4.1.1</Id><Id>1.3.6.1.4.1.2</Id></SysObjectIds>
    </PrinterModel>
    <PrinterModel><ModelName>Kelvo A2</ModelName></PrinterModel>
    <PrinterModel><ModelName>Kelvo A3</ModelName><SysObjectIds/></PrinterModel>
  </models>
</ProductData>)";

// False does not mean that nothing was read. The first call leaves 3 models and 2 ids and answers
// false, yet both lists are filled, so a caller must not treat them as untouched after a false
// answer.
TEST(DriverProductDataModels, ThreeModelsWithTwoIdsAnswerFalseWithAllFiveAppended) {
    const DriverProductData data{CPString(kThreeModelsTwoIds)};
    std::vector<CXString> models;
    std::vector<CXString> ids;
    EXPECT_FALSE(data.GetModelsAndSysObjectIds(models, ids));
    EXPECT_EQ(utf8(models), (std::vector<std::string>{"Kelvo A1", "Kelvo A2", "Kelvo A3"}));
    EXPECT_EQ(utf8(ids), (std::vector<std::string>{"1.3.6.1.4.1.1", "1.3.6.1.4.1.2"}));

    // The lists are appended to, and what the caller passed in counts.
    ids.emplace_back(u"1.3.6.1.4.1.9");
    ids.emplace_back(u"1.3.6.1.4.1.10");
    ids.emplace_back(u"1.3.6.1.4.1.11");
    // Clearing just the models keeps the ids growing: 2 from the first call, 3 added by hand and 2
    // from the second call make 7. Against 3 models the same document now answers true.
    models.clear();
    EXPECT_TRUE(data.GetModelsAndSysObjectIds(models, ids));
    EXPECT_EQ(models.size(), 3u);
    EXPECT_EQ(ids.size(), 7u);
}

TEST(DriverProductDataModels, EmptyOrUnparsableTextAppendsNothing) {
    // The second text breaks off inside a model name. The "X" already seen must not reach the
    // list, so a damaged document gives no partial result.
    for (const char* text : {"", "<ProductData><models><PrinterModel><ModelName>X"}) {
        const DriverProductData data{CPString(text)};
        std::vector<CXString> models;
        std::vector<CXString> ids;
        EXPECT_FALSE(data.GetModelsAndSysObjectIds(models, ids)) << text;
        EXPECT_TRUE(models.empty()) << text;
        EXPECT_TRUE(ids.empty()) << text;
    }
}

} // namespace
