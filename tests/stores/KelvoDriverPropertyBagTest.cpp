// The driver property bag over an in-memory bag: identity strings, product
// files read once (and again while empty), the one shared capabilities
// parser, the KPIF output questions and the passcode length range.
#include "KcapTestSupport.h"
#include "MemoryPropertyBag.h"

#include "stores/KelvoDriverPropertyBag.h"

#include <gtest/gtest.h>

namespace {

using corvane::testing::MemoryPropertyBag;

// Runs the driver property bag against an in-memory bag and checks both its answers and how many
// reads they cost. A test puts properties or files into the bag, asks the driver, and then
// compares values, call counts and the paths the capabilities parser was asked about. Product
// files go in before the first question that needs them, because a file with content is kept after
// its first read and the parser keeps the document it was made from. A test that needs a second
// product builds a second bag and driver.
constexpr const char* kFullKpif = "<ProductData><KCPTLevel>1.0</KCPTLevel></ProductData>";
constexpr const char* kNoKpif = "<ProductData><KCPTLevel>0</KCPTLevel></ProductData>";
constexpr const char* kInsertsOnly =
    "<ProductData><KCPTLevel>0.5</KCPTLevel>"
    "<KCPTPartialSupport>inserts-exceptions</KCPTPartialSupport></ProductData>";

class DriverBag : public ::testing::Test {
protected:
    void useProduct(const char* productData, std::string_view kcap = kSampleKcap) {
        bag.putBytes(u"ProductData.xml", productData);
        bag.putBytes(u"product.kcp", kcap);
    }
    // Whether the parser was asked about the path at all.
    bool parserAsked(const KcapPath& path) {
        // Fetching the parser here makes it if no question has done so yet, and that reads
        // product.kcp; check call counts before using this.
        return SimpleKcapParserProbe(*driver.GetSimpleKcapParser()).askedAbout(path);
    }

    MemoryPropertyBag bag;
    KelvoDriverPropertyBag driver{bag};
};

TEST_F(DriverBag, TheProductNameIsUtf8TextInBase64) {
    // The ö and the ß take two bytes each in UTF-8, so the five letters are 7 bytes, and those
    // fill 12 base64 characters, two of them padding. Taking each byte for a character would give
    // seven characters instead of five.
    bag.putText(u"ProductName", u"R3LDtsOfZQ==");
    EXPECT_EQ(utf8Of(driver.GetProductNameString()), "Größe");
    bag.putText(u"ProductName", u"");
    EXPECT_TRUE(driver.GetProductNameString().IsEmpty());
}

TEST_F(DriverBag, IdentityStringsAreAskedOfTheBagEachTime) {
    bag.putText(u"ProductModelName", u"Kelvo A1");
    bag.putText(u"PrinterDriverID", u"{1234}");
    EXPECT_EQ(utf8Of(driver.GetProductModelName()), "Kelvo A1");
    EXPECT_EQ(utf8Of(driver.GetPrintDriverId()), "{1234}");
    bag.putText(u"ProductModelName", u"Kelvo A2");
    EXPECT_EQ(utf8Of(driver.GetProductModelName()), "Kelvo A2");
    EXPECT_TRUE(driver.GetDriverVersionNumberString().IsEmpty());
}

TEST_F(DriverBag, ThePdlIsTheStoredNumberOr5001WhenTheReadThrows) {
    bag.putInt(u"FEAT_DRIVER_PDL", 10450);
    EXPECT_EQ(driver.GetPdl(), 10450);
    // The stored number is still 10450, so 5001 has to come from the failed read. Leaving the
    // property out would not do, because this bag answers 0 for a missing integer and does not
    // throw.
    bag.throwOnRead(u"FEAT_DRIVER_PDL");
    EXPECT_EQ(driver.GetPdl(), 5001);
}

TEST_F(DriverBag, AMissingFileIsAskedForAgainWhileTheParserIsMadeOnce) {
    bag.putBytes(u"ProductData.xml", kFullKpif);
    EXPECT_TRUE(driver.GetProductKcap().empty());
    EXPECT_TRUE(driver.GetProductKcap().empty());
    // Making the parser asks for product.kcp a third time and gets no bytes, so this parser works
    // on an empty document from here on.
    const KlvSharedPtr<SimpleKcapParser> first = driver.GetSimpleKcapParser();
    const KlvSharedPtr<SimpleKcapParser> second = driver.GetSimpleKcapParser();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first.use_count(), 3u); // the bag's and these two
    EXPECT_FALSE(driver.IsVrssFeatureSupportedByKcap(CXString(u"media")));
    EXPECT_EQ(bag.calls(u"product.kcp"), 3); // twice above, once for the parser

    // A file that arrived later is read now; the parser keeps its document.
    bag.putBytes(u"product.kcp", kSampleKcap);
    EXPECT_EQ(driver.GetProductKcap().size(), kSampleKcap.size());
    // The file has content now, so the first of these two calls reads it and the second is
    // answered from the kept bytes: the count goes from 3 to 4, not to 5.
    EXPECT_EQ(driver.GetProductKcap().size(), kSampleKcap.size());
    EXPECT_EQ(bag.calls(u"product.kcp"), 4);
    EXPECT_FALSE(driver.IsVrssFeatureSupportedByKcap(CXString(u"media")));
    // No line above puts a product data question to the driver, yet the file was read once: the
    // parser also takes the product's KPIF attributes.
    EXPECT_EQ(bag.calls(u"ProductData.xml"), 1);
}

TEST_F(DriverBag, ProductFilesAreReadOnceAndHandedOutByReference) {
    bag.putBytes(u"ProductPDL.xml", "<pdl/>");
    bag.putBytes(u"XmlFeaturePriority.xml", "<priority/>");
    bag.putBytes(u"ProductConstraints.xcf", "<constraints/>");
    bag.putBytes(u"DefaultAnnotationStore.xml", "<AnnotationStore/>");
    bag.putBytes(u"DefaultSavedSettingsStore.xml", "<Saved/>");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(driver.GetProductPdlDataXml(), CPString("<pdl/>"));
        EXPECT_EQ(driver.GetProductConstraintFeaturePriorityList(), CPString("<priority/>"));
        EXPECT_EQ(driver.GetProductXmlConstraints(), CPString("<constraints/>"));
        EXPECT_EQ(driver.GetDefaultAnnotationStoreData(), CPString("<AnnotationStore/>"));
        EXPECT_EQ(driver.GetDefaultSavedSettingsStoreData().size(), 8u);
    }
    for (const char16_t* name :
         {u"ProductPDL.xml", u"XmlFeaturePriority.xml", u"ProductConstraints.xcf",
          u"DefaultAnnotationStore.xml", u"DefaultSavedSettingsStore.xml"}) {
        EXPECT_EQ(bag.calls(name), 1) << utf8Of(CXString(name));
    }
    // Equal addresses show that the caller gets the kept object itself, not a copy made for each
    // call.
    EXPECT_EQ(&driver.GetProductPdlDataXml(), &driver.GetProductPdlDataXml());
}

TEST_F(DriverBag, ProductDataQuestionsAreForwarded) {
    bag.putBytes(u"ProductData.xml",
                 "<ProductData><ControllerFamily>Aspen</ControllerFamily>"
                 "<ControllerFamilyVersion>3</ControllerFamilyVersion><KCPTLevel>0.5</KCPTLevel>"
                 "<KBDSLevel>2</KBDSLevel></ProductData>");
    EXPECT_EQ(driver.GetControllerFamily(), 8432);
    EXPECT_DOUBLE_EQ(driver.GetControllerPlatformVersion(), 3.0);
    EXPECT_TRUE(driver.IsAnyKpifSupportedAtAll());
    EXPECT_TRUE(driver.IsPartialKpifSupported());
    EXPECT_FALSE(driver.IsFullKpifSupported());
    EXPECT_FALSE(driver.IsPrintStreamKFCICompliant());
    double level = 0.0;
    // The level comes back through the argument: 0.0 before, 2.0 from KBDSLevel after. The
    // document has no CBRS level, so the question after it is answered false.
    EXPECT_TRUE(driver.IsKbdsSupported(level));
    EXPECT_DOUBLE_EQ(level, 2.0);
    EXPECT_FALSE(driver.IsCbrsSupported(level));
    std::vector<CXString> models;
    std::vector<CXString> ids;
    EXPECT_FALSE(driver.GetModelsAndSysObjectIds(models, ids));
    EXPECT_EQ(bag.calls(u"ProductData.xml"), 1);
}

TEST_F(DriverBag, WithoutAnyKpifNothingIsOutputAndTheParserIsNotConsulted) {
    useProduct(kNoKpif);
    EXPECT_FALSE(driver.IsVrssFeatureSupportedAndOutputInKpif(CXString(u"media")));
    EXPECT_FALSE(driver.IsVrssFeatureSupportedAndOutputInKpif(CXString(u"media"), CXString(u"a4")));
    EXPECT_FALSE(driver.IsVrssFeatureSupportedAndOutputInKpif(
        CXString(u"finishings"), CXString(u"staple"), CXString(u"top-left")));
    EXPECT_FALSE(driver.IsVrssFeatureSupportedAndOutputInKpif(pathOf({u"media"})));
    EXPECT_FALSE(driver.AreCoversSupportedAndOutputInKpif());
    // No read of product.kcp means that the parser was not even made. This count has to stand
    // before the next line, which asks the capabilities directly, whatever the KPIF level, and so
    // makes the parser.
    EXPECT_EQ(bag.calls(u"product.kcp"), 0);
    EXPECT_TRUE(driver.IsVrssFeatureSupportedByKcap(CXString(u"media"), CXString(u"a4")));
}

TEST_F(DriverBag, FullKpifOutputsEverySupportedPathAndPartialKpifWhatItsLevelAdmits) {
    useProduct(kFullKpif);
    EXPECT_TRUE(driver.IsVrssFeatureSupportedAndOutputInKpif(CXString(u"media"), CXString(u"a4")));
    EXPECT_FALSE(driver.IsVrssFeatureSupportedAndOutputInKpif(CXString(u"media"), CXString(u"a3")));
    EXPECT_TRUE(
        driver.IsVrssFeatureSupportedByKcap(pathOf({u"finishings", u"punch", u"two-hole"})));

    // The fixture's driver already holds the full product's data, so the partial product gets its
    // own bag and driver.
    MemoryPropertyBag partialBag;
    partialBag.putBytes(u"ProductData.xml", kInsertsOnly);
    partialBag.putBytes(u"product.kcp", kSampleKcap);
    const KelvoDriverPropertyBag partial(partialBag);
    EXPECT_TRUE(
        partial.IsVrssFeatureSupportedAndOutputInKpif(CXString(u"insert-sheet"), CXString(u"yes")));
    EXPECT_FALSE(partial.IsVrssFeatureSupportedAndOutputInKpif(CXString(u"media")));
}

TEST_F(DriverBag, CoverBackIsNotAskedWhenCoverFrontIsNotOutput) {
    useProduct(kFullKpif);
    EXPECT_FALSE(driver.AreCoversSupportedAndOutputInKpif()); // the sample lists cover-front only
    EXPECT_TRUE(parserAsked(pathOf({u"cover-front"})));
    EXPECT_TRUE(parserAsked(pathOf({u"cover-back"})));

    std::string kcap(kSampleKcap);
    // The text is 18 characters long, 3 + 11 + 4. If the sample ever lost this entry, find would
    // give npos and replace would throw, so the test cannot pass by removing nothing.
    kcap.replace(kcap.find("<v>cover-front</v>"), 18, "");
    MemoryPropertyBag otherBag;
    otherBag.putBytes(u"ProductData.xml", kFullKpif);
    otherBag.putBytes(u"product.kcp", kcap);
    const KelvoDriverPropertyBag other(otherBag);
    EXPECT_FALSE(other.AreCoversSupportedAndOutputInKpif());
    const SimpleKcapParserProbe probe(*other.GetSimpleKcapParser());
    EXPECT_TRUE(probe.askedAbout(pathOf({u"cover-front"})));
    // With cover-front gone the answer is settled, so cover-back is not looked up; in the first
    // half cover-front was found and both were asked.
    EXPECT_FALSE(probe.askedAbout(pathOf({u"cover-back"})));
}

TEST_F(DriverBag, ThePasscodeLengthRangeComesFromTheCapabilitiesDocument) {
    useProduct(kFullKpif);
    unsigned int minimum = 1;
    unsigned int maximum = 2;
    EXPECT_TRUE(driver.GetSecurePrintPasscodeLengthCapabilities(minimum, maximum));
    EXPECT_EQ(minimum, 4u);
    EXPECT_EQ(maximum, 10u);
}

TEST_F(DriverBag, AnEmptyBagOrAMissingRangeGivesNoPasscodeLength) {
    // The files are in place, but the bag calls itself empty. The driver asks that first and stops
    // there, which is why product.kcp is not read and the arguments keep 1 and 2.
    bag.empty = true;
    useProduct(kFullKpif);
    unsigned int minimum = 1;
    unsigned int maximum = 2;
    EXPECT_FALSE(driver.GetSecurePrintPasscodeLengthCapabilities(minimum, maximum));
    EXPECT_EQ(bag.slotOneCalls(), 1);
    EXPECT_EQ(bag.calls(u"product.kcp"), 0);
    EXPECT_EQ(minimum, 1u);
    EXPECT_EQ(maximum, 2u);

    // No bounds, a lower bound alone, and a negative lower bound. In the second case the 4 was
    // readable, yet minimum stays 1: a half-read range writes neither argument.
    for (const char* range : {"", "<lower-bound>4</lower-bound>",
                              "<lower-bound>-4</lower-bound><upper-bound>10</upper-bound>"}) {
        MemoryPropertyBag otherBag;
        otherBag.putBytes(u"ProductData.xml", kFullKpif);
        otherBag.putBytes(u"product.kcp",
                          std::string("<kcap><capabilities-attributes><job-password-length>") +
                              range + "</job-password-length></capabilities-attributes></kcap>");
        const KelvoDriverPropertyBag other(otherBag);
        EXPECT_FALSE(other.GetSecurePrintPasscodeLengthCapabilities(minimum, maximum)) << range;
        EXPECT_EQ(minimum, 1u) << range;
        EXPECT_EQ(maximum, 2u) << range;
    }
}

} // namespace
