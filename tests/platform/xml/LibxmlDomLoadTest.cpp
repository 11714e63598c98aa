// Loading the stand-in's DOM document: sources, encodings, parse errors with
// their position, and the refusals that keep anything outside the source
// from being read (DTDs, outside entities) or from growing past libxml2's
// limits (entity expansion, nesting).
#include "DomDocumentTestSupport.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <thread>

using corvane::testing::DomDocument;
using corvane::testing::fileText;
using corvane::testing::ParseErrorValues;
using corvane::testing::xmlFixture;

namespace {

// Adds to the fresh machine a way to prepare fixtures that refer to other files. The tests also
// write their own documents to its folder.
class LibxmlDomLoad : public corvane::testing::FreshMachineTest {
protected:
    // A copy of the fixture whose outside references name the fixtures by
    // their absolute paths, so a parser that did fetch them would find them.
    std::filesystem::path withAbsoluteReferences(const char* fixture) {
        std::string text = fileText(xmlFixture(fixture));
        // An empty text would mean that the fixture could not be read, and the tests of outside
        // references would then fail for the wrong reason.
        EXPECT_FALSE(text.empty()) << fixture;
        for (const char* outside : {"OutsideSecret.txt", "OutsideDeclarations.dtd"}) {
            const std::string absolute = xmlFixture(outside).string();
            // The search goes on behind the inserted path. That path ends in the very name being
            // searched for, so starting again at the same place would find it without end.
            for (std::size_t at = text.find(outside); at != std::string::npos;
                 at = text.find(outside, at + absolute.size())) {
                text.replace(at, std::strlen(outside), absolute);
            }
        }
        const std::filesystem::path copy = machineFolder() / fixture;
        // The temporary stream is closed at the end of the statement, so the copy is complete on
        // disk before its path is returned.
        std::ofstream(copy, std::ios::binary) << text;
        return copy;
    }
};

TEST_F(LibxmlDomLoad, OutsideAnApartmentTheClassCannotBeMade) {
    // A new thread has not entered an apartment, whatever the test's own thread has done. Joining
    // keeps the thread within the life of the test.
    std::thread([] {
        win::IUnknown* object = nullptr;
        EXPECT_EQ(win::CoCreateInstance(win::CLSID_DOMDocument60, nullptr, win::CLSCTX_ALL,
                                        win::IID_IUnknown, reinterpret_cast<void**>(&object)),
                  win::CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
    }).join();
}

TEST_F(LibxmlDomLoad, LoadsAStreamAndDropsWhitespaceOnlyTextUnlessPreserved) {
    DomDocument document;
    ASSERT_TRUE(document.loadBytes("<?xml version=\"1.0\"?>\n<a>\n  <b> x </b>\n  <c xml:space="
                                   "\"preserve\"> </c>\n</a>\n"));
    // The whitespace between the elements is gone. The text of b stays with its spaces because it
    // holds more than whitespace, and the lone space in c stays because of xml:space. The line
    // break after the declaration is written as CR LF.
    EXPECT_EQ(document.xml(),
              "<?xml version=\"1.0\"?>\r\n<a><b> x </b><c xml:space=\"preserve\"> </c></a>");
    EXPECT_EQ(document.parseError().code, 0);
}

TEST_F(LibxmlDomLoad, TakesTheEncodingFromTheBomOrTheDeclaration) {
    DomDocument document;
    // FF FE is the mark for little-endian UTF-16, and the unit E9 00 is U+00E9. The text is full
    // of zero bytes, so its length is taken from sizeof, less the literal's own terminating zero.
    // Read as a C string it would end after the first angle bracket.
    const char utf16[] = "\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0";
    ASSERT_TRUE(document.loadBytes(std::string_view(utf16, sizeof utf16 - 1)));
    win::ComPtr<win::IXMLDOMElement> root;
    ASSERT_EQ(document->get_documentElement(root.put()), win::S_OK);
    win::ComPtr<win::IXMLDOMNode> text;
    ASSERT_EQ(root->get_firstChild(text.put()), win::S_OK);
    win::VARIANT value;
    ASSERT_EQ(text->get_nodeValue(&value), win::S_OK);
    ASSERT_EQ(value.vt, win::VT_BSTR);
    EXPECT_EQ(std::u16string(value.bstrVal), u"\u00e9");
    win::VariantClear(&value);

    // The byte E9 followed by an angle bracket is not valid UTF-8, so this loads only if the
    // declared encoding is used.
    ASSERT_TRUE(document.loadBytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"));
    // One non-ASCII character; the text is no longer in the declared encoding.
    EXPECT_EQ(document.xml(), "<?xml version=\"1.0\"?>\r\n<a>?</a>");
}

// A document that must fail, with the code and line it must report. The name becomes part of the
// test's name, where gtest takes only letters, digits and underscores.
struct FailureCase {
    const char* name;
    const char* xml;
    bool allowDtd;
    win::LONG code;
    win::LONG line;
};

class LoadFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    // TestWithParam is already a gtest fixture, so the fresh machine comes in as a member here and
    // not through a second fixture base.
    corvane::testing::ScopedMachineFolder machine_;
};

TEST_P(LoadFailure, FailsWithItsKindAndLeavesAnEmptyDocument) {
    const FailureCase& c = GetParam();
    DomDocument document;
    // A good load comes first, so that the missing root at the end shows that the failed load
    // dropped the old tree.
    ASSERT_TRUE(document.loadBytes("<kept/>"));
    if (c.allowDtd) {
        document.allowDtd();
    }
    EXPECT_FALSE(document.loadBytes(c.xml));
    const ParseErrorValues error = document.parseError();
    EXPECT_EQ(error.code, c.code) << std::hex << error.code << " " << error.reason;
    EXPECT_EQ(error.line, c.line);
    EXPECT_FALSE(error.reason.empty());
    win::ComPtr<win::IXMLDOMElement> root;
    EXPECT_EQ(document->get_documentElement(root.put()), win::S_FALSE);
    EXPECT_EQ(root.get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, LoadFailure,
    ::testing::Values(
        FailureCase{"Unclosed", "<a>\n<b></a>", false, win::XML_E_MALFORMED, 2},
        FailureCase{"Empty", "", false, win::XML_E_MALFORMED, 0},
        FailureCase{"TwoRoots", "<a/><b/>", false, win::XML_E_MALFORMED, 1},
        FailureCase{"UndeclaredPrefix", "<p:a/>", false, win::XML_E_NAMESPACE, 1},
        FailureCase{"DtdByDefault", "<!DOCTYPE a []><a/>", false, win::XML_E_DTD_PROHIBITED, 1},
        FailureCase{"OutsideEntity",
                    "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/hostname\">]>\n<a>&e;</a>", true,
                    win::XML_E_OUTSIDE_ENTITY, 2},
        FailureCase{"EntityLoop", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", true,
                    win::XML_E_LIMIT, 1},
        FailureCase{"UndeclaredEntity", "<a>&e;</a>", false, win::XML_E_MALFORMED, 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(LibxmlDomLoad, ReportsWhereTheErrorIsInTheSource) {
    DomDocument document;
    EXPECT_FALSE(document.loadBytes("<a>\n  <b x='1' x='2'/>\n</a>"));
    const ParseErrorValues error = document.parseError();
    EXPECT_EQ(error.code, win::XML_E_MALFORMED);
    EXPECT_EQ(error.line, 2);
    EXPECT_GT(error.linePosition, 0);
    // The first line takes 4 bytes with its line break, so a position above 4 lies in the second
    // line. The exact column is left open.
    EXPECT_GT(error.filePosition, 4);
    // The source text is the whole line of the error with its indentation, without the line break.
    EXPECT_EQ(error.sourceText, "  <b x='1' x='2'/>");
    // The word comes from libxml2's own message for a repeated attribute.
    EXPECT_NE(error.reason.find("redefined"), std::string::npos) << error.reason;
    EXPECT_EQ(error.url, "");
}

TEST_F(LibxmlDomLoad, LoadsAFileAndReportsOneThatCannotBeRead) {
    const std::filesystem::path path = machineFolder() / "doc.xml";
    std::ofstream(path) << "<doc n='1'/>";
    DomDocument document;
    ASSERT_TRUE(document.loadFile(path));
    EXPECT_EQ(document.xml(), "<doc n=\"1\"/>");

    const std::filesystem::path missing = machineFolder() / "missing.xml";
    EXPECT_FALSE(document.loadFile(missing));
    const ParseErrorValues error = document.parseError();
    EXPECT_EQ(error.code, win::XML_E_UNREADABLE);
    // A load from a path reports that path even if nothing could be read, whereas a load from
    // bytes leaves the url empty.
    EXPECT_EQ(error.url, missing.string());

    win::VARIANT notASource;
    win::VariantInit(&notASource);
    // A number is no kind of source. The call bypasses the helper, which accepts only S_OK and
    // S_FALSE.
    notASource.vt = win::VT_I4;
    win::VARIANT_BOOL loaded = win::VARIANT_TRUE;
    EXPECT_EQ(document->load(notASource, &loaded), win::E_INVALIDARG);
}

TEST_F(LibxmlDomLoad, ExpandsInternalEntitiesWhenDtdsAreAllowed) {
    DomDocument document;
    document.allowDtd();
    ASSERT_TRUE(
        document.loadBytes("<!DOCTYPE a [<!ENTITY e \"<b>&#x41;&amp;</b>\">]><a>&e;&e;</a>"));
    // Both references are replaced by the entity's content, with the character reference read as
    // A. The ampersand stays escaped because it must be in written XML. The DOCTYPE keeps the
    // entity as it was declared and gets line breaks around it.
    EXPECT_EQ(document.xml(), "<!DOCTYPE a [\r\n<!ENTITY e \"<b>&#x41;&amp;</b>\">\r\n]>\r\n"
                              "<a><b>A&amp;</b><b>A&amp;</b></a>");
}

TEST_F(LibxmlDomLoad, EntitiesThatExpandPastTheLimitsFailTheLoad) {
    DomDocument document;
    document.allowDtd();
    // DTDs are allowed above, so the load gets past the DOCTYPE and it is the limit that stops it.
    EXPECT_FALSE(document.loadFile(xmlFixture("BillionLaughs.xml")));
    EXPECT_EQ(document.parseError().code, win::XML_E_LIMIT);
}

TEST_F(LibxmlDomLoad, DeepNestingFailsAtLibxmlsLimit) {
    std::string deep;
    // 300 levels go past libxml2's default depth limit of 256. All the tags are closed again, so
    // the depth alone can make the load fail.
    for (int i = 0; i < 300; ++i) {
        deep += "<a>";
    }
    for (int i = 0; i < 300; ++i) {
        deep += "</a>";
    }
    DomDocument document;
    EXPECT_FALSE(document.loadBytes(deep));
    EXPECT_EQ(document.parseError().code, win::XML_E_LIMIT);
}

struct OutsideCase {
    const char* fixture;
    win::LONG code;
};

// Needs withAbsoluteReferences from LibxmlDomLoad, so it adds only the parameter interface.
// TestWithParam would bring in a second ::testing::Test base.
class OutsideReference : public LibxmlDomLoad, public ::testing::WithParamInterface<OutsideCase> {};

// Whatever the settings, nothing outside the source is read: the load fails
// rather than going on without what the document needs.
TEST_P(OutsideReference, IsNeverRead) {
    const std::filesystem::path path = withAbsoluteReferences(GetParam().fixture);
    // Asking for externals to be resolved must make no difference: both rounds expect the same
    // code.
    for (const bool resolve : {false, true}) {
        DomDocument document;
        document.allowDtd();
        document->put_resolveExternals(resolve ? win::VARIANT_TRUE : win::VARIANT_FALSE);
        EXPECT_FALSE(document.loadFile(path)) << GetParam().fixture;
        const ParseErrorValues error = document.parseError();
        EXPECT_EQ(error.code, GetParam().code) << error.reason;
        // The phrase must show up neither in the error's reason nor in the document, where it
        // would mean that outside text had been taken in.
        EXPECT_EQ(error.reason.find("read from outside"), std::string::npos);
        EXPECT_EQ(document.xml().find("read from outside"), std::string::npos);
    }
}

// The test name is the file name without its extension, because a dot is not allowed in it.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, OutsideReference,
    ::testing::Values(OutsideCase{"OutsideEntity.xml", win::XML_E_OUTSIDE_ENTITY},
                      OutsideCase{"OutsideParameterEntity.xml", win::XML_E_OUTSIDE_ENTITY},
                      OutsideCase{"OutsideDtd.xml", win::XML_E_OUTSIDE_ENTITY}),
    [](const auto& param) { return std::filesystem::path(param.param.fixture).stem().string(); });

TEST_F(LibxmlDomLoad, ValidatesAgainstTheInternalSubsetWhenAsked) {
    DomDocument document;
    document.allowDtd();
    // Turns on what the DomDocument constructor turned off. The setting holds for the loads that
    // follow, until it is changed again.
    document->put_validateOnParse(win::VARIANT_TRUE);
    const char* dtd = "<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]>";
    EXPECT_TRUE(document.loadBytes(std::string(dtd) + "<a><b/></a>"));
    // The DTD demands exactly one b inside a, so c makes the document invalid although it is
    // well-formed.
    EXPECT_FALSE(document.loadBytes(std::string(dtd) + "<a><c/></a>"));
    EXPECT_EQ(document.parseError().code, win::XML_E_INVALID);
    document->put_validateOnParse(win::VARIANT_FALSE);
    // The same text loads once validation is off, which shows that only the check against the DTD
    // had refused it.
    EXPECT_TRUE(document.loadBytes(std::string(dtd) + "<a><c/></a>"));
}

} // namespace
