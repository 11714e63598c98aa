// The parser's serialisations: the plain and the indented form byte for byte,
// the drop of an empty internal subset, what the sink is handed and when, the
// failures and their codes, the save to a file, and xmllint as the peer that
// reads what is written.
#include "XmlParserTestSupport.h"

#include "errors/CPKpifParseException.h"
#include "errors/ExceptionClasses.h"
#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"
#include "support/CaptureException.h"
#include "support/FreshMachine.h"
#include "xml/SerializedXmlTail.h"
#include "xml/XmlDomDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using corvane::testing::captureException;
using corvane::testing::RecordingSink;
using corvane::testing::serialised;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Holds what the two forms treat differently: blank text between elements, nested elements, a
// comment, and a paragraph mixing text with an element. Its line breaks are bare line feeds, so a
// carriage return in the output comes from the serialisation.
constexpr const char* kSmall =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<a x=\"1\">\n  <b>t</b>\n  <c><d/></c><!--n--><p>x <i>y</i> z</p></a>\n";

class MicrosoftXmlParserOutput : public corvane::testing::FreshMachineTest {
protected:
    std::string path(const char* name) const { return (machineFolder() / name).string(); }

    MicrosoftXmlParser parser{CXString(), false};
};

TEST_F(MicrosoftXmlParserOutput, APlainSinkGetsTheSaveAndALegibleOneTheIndentedForm) {
    parser.parse(CPString(kSmall));
    RecordingSink plain;
    // The sink decides the form here, and a sink built without arguments gets the plain one.
    parser.convertToXmlStream(plain, false);
    // The blank text between the elements is gone after the load, while the spaces beside the i
    // element stay because they belong to text that is not blank. The final line break is missing
    // as well.
    EXPECT_EQ(plain.bytes, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                           "<a x=\"1\"><b>t</b><c><d/></c><!--n--><p>x <i>y</i> z</p></a>");
    // The whole text arrives in one chunk, followed by one end call.
    EXPECT_EQ(plain.chunks, 1);
    EXPECT_EQ(plain.ends, 1);
    // The indented form writes a declaration of its own with standalone, and one tab for each
    // level. The paragraph stays on one line, since breaking up mixed content would add to its
    // text.
    EXPECT_EQ(serialised(parser, true),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<a x=\"1\">\r\n\t<b>t</b>\r\n\t<c>\r\n\t\t<d/>\r\n\t</c>\r\n\t<!--n-->\r\n"
              "\t<p>x <i>y</i> z</p>\r\n</a>");
    RecordingSink formatted;
    // The sink is again one that gets the plain form from convertToXmlStream, yet here it receives
    // the indented one: this method indents whatever the sink prefers.
    parser.convertToFormattedXmlStream(formatted, false);
    EXPECT_EQ(formatted.bytes, serialised(parser, true));
}

TEST_F(MicrosoftXmlParserOutput, TheDropFlagRemovesTheFirstEmptySubsetOnly) {
    parser.parse(CPString("<!DOCTYPE queue []><queue><printer name=\"P1\"/></queue>"));
    // The plain form writes an empty subset as a space and brackets around a line break. That is
    // the stretch the flag removes, leaving the name followed directly by the closing bracket.
    EXPECT_EQ(serialised(parser, false),
              "<!DOCTYPE queue [\r\n]>\r\n<queue><printer name=\"P1\"/></queue>");
    EXPECT_EQ(serialised(parser, false, true),
              "<!DOCTYPE queue>\r\n<queue><printer name=\"P1\"/></queue>");
    EXPECT_EQ(serialised(parser, true, true),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<!DOCTYPE queue>\r\n<queue>\r\n\t<printer name=\"P1\"/>\r\n</queue>");
    // Puts the same characters into the content. They must survive the flag, so a removal that
    // went on past the first match would damage the document.
    parser.getDocument()->appendCDataElement(CXString(u"c"), CXString(u" [\r\n]>"));
    EXPECT_EQ(serialised(parser, false, true), "<!DOCTYPE queue>\r\n<queue><printer name=\"P1\"/>"
                                               "<c><![CDATA[ [\r\n]>]]></c></queue>");
    // A DOCTYPE without brackets has no subset to drop.
    parser.parse(CPString("<!DOCTYPE queue SYSTEM \"q.dtd\"><queue/>"));
    EXPECT_EQ(serialised(parser, false), "<!DOCTYPE queue SYSTEM \"q.dtd\">\r\n<queue/>");
}

TEST(SerializedXmlTail, OnlyOneFinalLineBreakGoes) {
    // A final break is a carriage return and a line feed in either order. A single one of them
    // stays, a doubled break loses its last pair only, and a break before other text is left
    // alone.
    const struct {
        std::string text;
        std::string kept;
    } cases[] = {{"a\r\n", "a"},         {"a\n\r", "a"},       {"a\r\n\r\n", "a\r\n"},
                 {"a\n\r\n\r", "a\n\r"}, {"a\n", "a\n"},       {"a\r", "a\r"},
                 {"\r\n", ""},           {"a\r\na", "a\r\na"}, {"", ""}};
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.text.data());
        const unsigned long size = static_cast<unsigned long>(c.text.size());
        // The function leaves the bytes as they are and answers how many to keep: for an a and a
        // break, 3 bytes, it gives 1, and for the empty string 0.
        EXPECT_EQ(c.text.substr(0, SerializedXmlTail::lengthWithoutFinalLineBreak(bytes, size)),
                  c.kept)
            << c.text;
    }
}

TEST_F(MicrosoftXmlParserOutput, AnEmptyDocumentGivesThePlainSinkNoCall) {
    RecordingSink sink;
    // Nothing has been loaded yet. The sink is not even told of an end, so a receiver cannot count
    // on one after each conversion.
    parser.convertToXmlStream(sink, true);
    EXPECT_EQ(sink.chunks, 0);
    EXPECT_EQ(sink.ends, 0);
    // False, and the file is not created either, so an empty document leaves no empty file behind.
    EXPECT_FALSE(parser.SaveXmlToFile(CXString(path("empty.xml").c_str())));
    EXPECT_FALSE(std::filesystem::exists(path("empty.xml")));
}

TEST_F(MicrosoftXmlParserOutput, ASinksFailureIsCode3UnlessItIsAParseException) {
    parser.parse(CPString("<a/>"));
    // Plain and indented output must treat a failing sink alike.
    for (const bool indented : {false, true}) {
        RecordingSink failing(indented ? XmlOutputCallback::ENHANCE_XML_LEGIBILITY
                                       : XmlOutputCallback::PLAIN_XML_OUTPUT);
        failing.raise = [] {
            throw CPExceptionReadFile(
                "short read", 38,
                DebugContextCopy(DebugContextReference("src/f.cpp", 3, "Sink::HandleOutput", 0)));
        };
        // An exception of another type is wrapped: the caller sees the generation code, and the
        // original type and text are found in the message alone.
        const auto converted = captureException<CPKpifParseException>(
            [&] { parser.convertToXmlStream(failing, false); });
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->GetCode(),
                  CPKpifParseException::XMLEXCEPTION_RAISED_DURING_XML_GENERATION);
        EXPECT_THAT(converted->getExceptionMessage(),
                    StartsWith("CPException caught. Derived type: 'CPExceptionReadFile' "
                               "Details:\r\n\r\n"));
        EXPECT_THAT(converted->getExceptionMessage(), HasSubstr("short read"));

        // The code is chosen to differ from the generation code, so the checks below can tell an
        // exception passed on unchanged from one that was wrapped.
        failing.raise = [] {
            throw CPKpifParseException(
                "sink refused", 0, DebugContextReference("src/f.cpp", 4, "Sink::HandleOutput", 0),
                CPKpifParseException::NO_XML_OUTPUT_RECEIVER_SPECIFIED);
        };
        const auto passed = captureException<CPKpifParseException>(
            [&] { parser.convertToXmlStream(failing, false); });
        ASSERT_TRUE(passed);
        EXPECT_EQ(passed->GetCode(), CPKpifParseException::NO_XML_OUTPUT_RECEIVER_SPECIFIED);
        EXPECT_STREQ(passed->getExceptionMessage(), "sink refused");
        // Counted over both attempts: once the sink has thrown, it gets no end call.
        EXPECT_EQ(failing.ends, 0);
    }
}

TEST_F(MicrosoftXmlParserOutput, StreamAndLockFailures) {
    parser.parse(CPString("<a/>"));
    for (const bool indented : {false, true}) {
        // Declared inside the loop, so the fault is lifted and set anew for each form.
        const win::machine::ScopedFailure noStream("CreateStreamOnHGlobal",
                                                   win::ERROR_NOT_ENOUGH_MEMORY);
        // This failure leaves as the out-of-memory exception itself, with no parse exception
        // around it. The expected text stops at 0x because an address follows.
        const auto thrown =
            captureException<CPExceptionOutOfMemory>([&] { serialised(parser, indented); });
        ASSERT_TRUE(thrown);
        EXPECT_THAT(thrown->getExceptionMessage(),
                    StartsWith("Failed to create an IStream object with CreateStreamOnHGlobal( "
                               "NULL, false, 0x"));
    }
    {
        // The enclosing braces end this fault before the next one is set.
        const win::machine::ScopedFailure noBlock("GetHGlobalFromStream",
                                                  win::ERROR_INVALID_HANDLE);
        RecordingSink sink;
        // Nothing is thrown here: the conversion returns and the sink hears nothing, just as with
        // an empty document.
        parser.convertToXmlStream(sink, false);
        EXPECT_EQ(sink.chunks + sink.ends, 0);
    }
    // A failed lock, unlike the two faults before it, is reported as a parse exception with the
    // generation code.
    const win::machine::ScopedFailure noLock("GlobalLock", win::ERROR_INVALID_HANDLE);
    const auto thrown = captureException<CPKpifParseException>([&] { serialised(parser, false); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->GetCode(), CPKpifParseException::XMLEXCEPTION_RAISED_DURING_XML_GENERATION);
    EXPECT_THAT(thrown->getExceptionMessage(),
                HasSubstr("NULL pointer returned from GlobalLock( 0x"));
}

// Binary mode keeps carriage returns as they are in the file. A file that cannot be opened reads
// as an empty string.
std::string fileBytes(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(MicrosoftXmlParserOutput, SaveXmlToFileWritesTheSaveWithoutItsFinalLineBreak) {
    parser.parse(CPString(kSmall));
    const std::string target = path("saved.xml");
    // The target exists already, so the exact comparison below fails if the save appends to it.
    std::ofstream(target) << "older and longer contents that must go entirely";
    ASSERT_TRUE(parser.SaveXmlToFile(CXString(target.c_str())));
    EXPECT_EQ(fileBytes(target), serialised(parser, false));

    // Set after the first save has succeeded.
    const win::machine::ScopedFailure noStream("CreateStreamOnHGlobal",
                                               win::ERROR_NOT_ENOUGH_MEMORY);
    // The fault that makes a conversion throw makes the save to a file answer false, so callers of
    // the two must watch for different things.
    EXPECT_FALSE(parser.SaveXmlToFile(CXString(path("other.xml").c_str())));
}

TEST_F(MicrosoftXmlParserOutput, TheSaveIsInTheDeclaredEncoding) {
    ASSERT_TRUE(parser.parseThisFile(CXString(CORVANE_XML_PARSER_FIXTURES "/Latin1.xml")));
    // The literal is split after the pound sign because a hex escape takes every hex digit that
    // follows: joined, the 4 would become part of it.
    EXPECT_EQ(serialised(parser, false), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                                         "<menu><item price=\"\xA3"
                                         "4\">caf\xE9 cr\xE8me</item></menu>");
    // A character the encoding cannot hold becomes a reference.
    parser.parse(CPString("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>&#x65E5;</a>"));
    // The reference comes back in decimal: hexadecimal 65E5 is 26085.
    EXPECT_EQ(serialised(parser, false),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>&#26085;</a>");
    // The indented form is UTF-8 whatever the document declares.
    ASSERT_TRUE(parser.parseThisFile(CXString(CORVANE_XML_PARSER_FIXTURES "/Latin1.xml")));
    // The same characters now take two bytes each: the pound sign A3 becomes C2 A3, and E9 becomes
    // C3 A9.
    EXPECT_EQ(serialised(parser, true),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<menu>\r\n\t<item price=\"\xC2\xA3"
              "4\">caf\xC3\xA9 cr\xC3\xA8me</item>\r\n</menu>");
}

// xmllint, the peer: it reads every form written, and its canonical form of
// each document is the same before and after a load and save.
class XmlPeer : public MicrosoftXmlParserOutput, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        // A status other than zero means that the tool could not be run. Skipping in SetUp keeps
        // the test body from starting.
        if (std::system("xmllint --version >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "xmllint is not on this machine: the XML peer checks cannot run";
        }
    }

    // Writes in binary so that xmllint reads exactly the bytes the parser gave, and returns the
    // full path for the calls that follow.
    std::string write(const char* name, const std::string& bytes) const {
        const std::string target = path(name);
        std::ofstream(target, std::ios::binary) << bytes;
        return target;
    }
    bool accepts(const std::string& file) const {
        return std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()) == 0;
    }
    // The canonical form evens out encoding, quotes and attribute order, so files with different
    // bytes can compare equal. The result is written beside the input, so the folder of the
    // fixtures must be writable too. A failed run is recorded, and the method still returns what
    // the output file holds.
    std::string canonical(const std::string& file) const {
        const std::string out = file + ".c14n";
        EXPECT_EQ(std::system(("xmllint --c14n '" + file + "' >'" + out + "' 2>/dev/null").c_str()),
                  0)
            << file;
        return fileBytes(out);
    }
};

TEST_P(XmlPeer, ReadsEveryFormAndKeepsTheDocument) {
    const std::string input = std::string(CORVANE_XML_PARSER_FIXTURES "/") + GetParam();
    ASSERT_TRUE(parser.parseThisFile(CXString(input.c_str())));
    const std::string plain = serialised(parser, false);
    const std::string indented = serialised(parser, true);
    const std::string plainFile = write("plain.xml", plain);
    const std::string indentedFile = write("indented.xml", indented);
    EXPECT_TRUE(accepts(plainFile)) << plain;
    EXPECT_TRUE(accepts(indentedFile)) << indented;
    // A fixture must hold no blank text that a load would drop: xmllint keeps it, and the two
    // forms would differ.
    EXPECT_EQ(canonical(input), canonical(plainFile));

    // What a load drops of the indented form is exactly what indenting added.
    MicrosoftXmlParser reloaded(CXString(), false);
    ASSERT_TRUE(reloaded.parseThisFile(CXString(indentedFile.c_str())));
    EXPECT_EQ(canonical(write("reloaded.xml", serialised(reloaded, false))), canonical(plainFile));
    // Indenting is stable: a second round through load and indent gives the same bytes and adds no
    // further white space.
    EXPECT_EQ(serialised(reloaded, true), indented);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XmlPeer,
                         ::testing::Values("Catalog.xml", "Doctype.xml", "EmptySubset.xml",
                                           "Latin1.xml"),
                         [](const auto& param) {
                             // Test names may not contain a dot, so the suffix is cut there:
                             // Catalog.xml gives Catalog.
                             std::string name = param.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
