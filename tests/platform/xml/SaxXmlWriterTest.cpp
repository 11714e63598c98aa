// The SAX reader walking a DOM document into the XML writer: the indented
// form's rules (line breaks and tabs between markup only, nothing added once
// an element holds text or preserves space), the escapes, the writer's
// settings, text input to the reader and a handler that stops the walk.
#include "DomDocumentTestSupport.h"

#include "platform/com/Dispatch.h"
#include "platform/xml/MsXmlSax.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvane::testing::DomDocument;

// The defaults give the form the indented cases expect: a declaration with standalone="yes" and
// tabs between markup. FollowsItsSettings fills the members by position, so {true, false, false}
// means indented, declared and not standalone. Reordering the members would change those tests
// without a compile error, as all three are bool.
struct WriterSettings {
    bool indent = true;
    bool omitDeclaration = false;
    bool standalone = true;
};

// The variant borrows the pointer without an AddRef. The object has to outlive the variant, and
// the variant must not go through VariantClear, which would release a reference that was not taken
// here.
win::VARIANT unknownOf(win::IUnknown* object) {
    win::VARIANT value;
    win::VariantInit(&value);
    value.vt = win::VT_UNKNOWN;
    value.punkVal = object;
    return value;
}

// Sets every option explicitly, so the expected text does not depend on what a freshly created
// writer starts with.
win::ComPtr<win::IMXWriter> newWriter(const WriterSettings& settings) {
    win::ComPtr<win::IMXWriter> writer;
    EXPECT_EQ(win::CoCreateInstance(win::CLSID_MXXMLWriter60, nullptr, win::CLSCTX_ALL,
                                    win::IID_IMXWriter, writer.putVoid()),
              win::S_OK);
    writer->put_indent(settings.indent ? win::VARIANT_TRUE : win::VARIANT_FALSE);
    writer->put_omitXMLDeclaration(settings.omitDeclaration ? win::VARIANT_TRUE
                                                            : win::VARIANT_FALSE);
    writer->put_standalone(settings.standalone ? win::VARIANT_TRUE : win::VARIANT_FALSE);
    // A BSTR passed in stays the caller's by COM convention, so it is freed here whatever
    // put_encoding answers.
    win::BSTR encoding = win::SysAllocString(u"UTF-8");
    EXPECT_EQ(writer->put_encoding(encoding), win::S_OK);
    win::SysFreeString(encoding);
    return writer;
}

// The reader over input with the writer as every handler; the bytes written.
std::string written(win::VARIANT input, const WriterSettings& settings,
                    win::HRESULT expected = win::S_OK) {
    // With no memory handle given, the stream allocates its own, and TRUE has that memory freed
    // with the stream's last reference.
    win::ComPtr<win::IStream> stream;
    EXPECT_EQ(win::CreateStreamOnHGlobal(nullptr, win::TRUE, stream.put()), win::S_OK);
    const auto writer = newWriter(settings);
    // The output is in place before the parse, since the handler calls made during the parse are
    // what produce the text.
    EXPECT_EQ(writer->put_output(unknownOf(stream.get())), win::S_OK);
    win::ComPtr<win::ISAXXMLReader> reader;
    EXPECT_EQ(win::CoCreateInstance(win::CLSID_SAXXMLReader60, nullptr, win::CLSCTX_ALL,
                                    win::IID_ISAXXMLReader, reader.putVoid()),
              win::S_OK);
    // The three interfaces are asked of the one writer, so all events end up in the same output in
    // document order. The ComPtrs hold their references until the function returns, which covers
    // the whole parse.
    win::ComPtr<win::ISAXContentHandler> content;
    win::ComPtr<win::ISAXDTDHandler> dtd;
    win::ComPtr<win::ISAXErrorHandler> errors;
    writer->QueryInterface(win::IID_ISAXContentHandler, content.putVoid());
    writer->QueryInterface(win::IID_ISAXDTDHandler, dtd.putVoid());
    writer->QueryInterface(win::IID_ISAXErrorHandler, errors.putVoid());
    reader->putContentHandler(content.get());
    reader->putDTDHandler(dtd.get());
    reader->putErrorHandler(errors.get());
    // Comments, CDATA boundaries and document type declarations are not part of the basic SAX
    // handlers. They arrive through two further handlers that are set as properties, so without
    // these lines the cases with comments, CDATA or a DOCTYPE would lose markup. The variant
    // borrows the writer's pointer and is therefore not cleared.
    win::VARIANT self;
    win::VariantInit(&self);
    self.vt = win::VT_DISPATCH;
    self.pdispVal = writer.get();
    EXPECT_EQ(reader->putProperty(win::kSaxLexicalHandlerProperty, self), win::S_OK);
    EXPECT_EQ(reader->putProperty(win::kSaxDeclarationHandlerProperty, self), win::S_OK);
    // The result is compared with what the caller expects, and the function goes on either way. A
    // test of a failing parse can use the same path and ignore the returned bytes.
    EXPECT_EQ(reader->parse(input), expected);
    // The stream's size gives the length of the string to read into. STATFLAG_NONAME leaves out
    // the stream's name, which the caller would otherwise have to free.
    win::STATSTG stat{};
    stream->Stat(&stat, win::STATFLAG_NONAME);
    std::string bytes(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
    // Writing left the stream's position behind the last byte. Without the seek back to the start
    // the read would find nothing and the string would stay filled with zero bytes.
    win::LARGE_INTEGER start{};
    stream->Seek(start, win::STREAM_SEEK_SET, nullptr);
    win::ULONG read = 0;
    stream->Read(bytes.data(), static_cast<win::ULONG>(bytes.size()), &read);
    return bytes;
}

// Hands the document to the reader as an object, not as text, so the walk goes over the DOM tree.
// The parse is expected to succeed.
std::string writtenFrom(const DomDocument& document, const WriterSettings& settings = {}) {
    win::VARIANT input;
    win::VariantInit(&input);
    input.vt = win::VT_DISPATCH;
    input.pdispVal = document.get();
    return written(input, settings);
}

// Matches the default WriterSettings only. The closing line break comes with indenting: with
// indent off, the root element follows the declaration directly.
constexpr const char* kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// The name becomes the last part of the test's name, so it has to be unique and made of letters
// and digits.
struct IndentCase {
    const char* name;
    const char* xml;
    const char* indented; // after the declaration
};

class SaxXmlWriterIndent : public ::testing::TestWithParam<IndentCase> {};

// A DTD is allowed for every case because two of them carry a DOCTYPE; the others are unaffected.
TEST_P(SaxXmlWriterIndent, WritesTheIndentedForm) {
    DomDocument document;
    document.allowDtd();
    ASSERT_TRUE(document.loadBytes(GetParam().xml)) << GetParam().xml;
    EXPECT_EQ(writtenFrom(document), std::string(kDeclaration) + GetParam().indented);
}

// In Nested, b is one level down and gets one tab, c gets two, and "t" keeps d's end tag on its
// line. In MarkupBeforeText, b is already on its own line when the text comes; from there nothing
// is added, so c and the end tag follow directly. Line feeds and tabs in attributes stay character
// references because a load would turn raw ones into spaces. In the DOCTYPE case the notation
// moves to the front and (b*) comes back as (b)*.
INSTANTIATE_TEST_SUITE_P(
    Documents, SaxXmlWriterIndent,
    ::testing::Values(
        IndentCase{"Nested", "<a><b><c/></b><d>t</d></a>",
                   "<a>\r\n\t<b>\r\n\t\t<c/>\r\n\t</b>\r\n\t<d>t</d>\r\n</a>"},
        IndentCase{"TextFirstKeepsTheElementAsItIs", "<p>x <b>y</b><i/> z</p>",
                   "<p>x <b>y</b><i/> z</p>"},
        IndentCase{"MarkupBeforeTextIsIndentedTheRestNot", "<a><b/>text<c/></a>",
                   "<a>\r\n\t<b/>text<c/></a>"},
        IndentCase{"PreservedSpaceGetsNothingAdded",
                   "<a><k xml:space=\"preserve\"><b/> <c><d/></c></k><e/></a>",
                   "<a>\r\n\t<k xml:space=\"preserve\"><b/> <c><d/></c></k>\r\n\t<e/>\r\n</a>"},
        IndentCase{"EscapesThatALoadGivesBack",
                   "<a v=\"1&#10;2&#9;3&#13;&quot;&lt;&amp;'\">x&#13;&lt;&gt;&amp;\"'</a>",
                   "<a v=\"1&#10;2&#9;3&#13;&quot;&lt;&amp;'\">x&#13;&lt;&gt;&amp;\"'</a>"},
        IndentCase{"TopLevelNodesOnLinesOfTheirOwn", "<!--c--><?pi data?><a/><!--d-->",
                   "<!--c-->\r\n<?pi data?>\r\n<a/>\r\n<!--d-->"},
        IndentCase{"NamespacesAsAttributes", "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:b/></p:a>",
                   "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\">\r\n\t<p:b/>\r\n</p:a>"},
        IndentCase{"DoctypeDeclarationsOnePerLine",
                   "<!DOCTYPE a SYSTEM \"a.dtd\" [<!ELEMENT a (b*)><!ATTLIST a k CDATA #FIXED "
                   "\"v\"><!ENTITY e \"t\"><!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"u\" "
                   "NDATA n>]><a k=\"v\"/>",
                   "<!DOCTYPE a SYSTEM \"a.dtd\" [\r\n<!NOTATION n SYSTEM \"n\">\r\n"
                   "<!ELEMENT a (b)*>\r\n<!ATTLIST a k CDATA #FIXED \"v\">\r\n"
                   "<!ENTITY e \"t\">\r\n<!ENTITY u SYSTEM \"u\" NDATA n>\r\n]>\r\n"
                   "<a k=\"v\"/>"},
        IndentCase{"AnEmptySubsetKeepsItsBrackets", "<!DOCTYPE a []><a/>",
                   "<!DOCTYPE a [\r\n]>\r\n<a/>"}),
    [](const auto& param) { return std::string(param.param.name); });

// A CDATA section cannot contain its own end marker, so the text x]]>y has to become two sections:
// the first holds x]] and the second >y. The section is built through the DOM because no markup
// could load it as a single one. The root then holds character data, so no line breaks are added
// inside it.
TEST(SaxXmlWriter, SplitsCdataAroundItsEndMarker) {
    DomDocument document;
    ASSERT_TRUE(document.loadBytes("<a/>"));
    win::ComPtr<win::IXMLDOMElement> root;
    ASSERT_EQ(document->get_documentElement(root.put()), win::S_OK);
    win::BSTR text = win::SysAllocString(u"x]]>y");
    win::ComPtr<win::IXMLDOMCDATASection> section;
    ASSERT_EQ(document->createCDATASection(text, section.put()), win::S_OK);
    win::SysFreeString(text);
    ASSERT_EQ(root->appendChild(section.get(), nullptr), win::S_OK);
    EXPECT_EQ(writtenFrom(document),
              std::string(kDeclaration) + "<a><![CDATA[x]]]]><![CDATA[>y]]></a>");
}

TEST(SaxXmlWriter, FollowsItsSettings) {
    DomDocument document;
    ASSERT_TRUE(document.loadBytes("<a><b/></a>"));
    // With indent off there is no line break anywhere, not even after the declaration.
    EXPECT_EQ(writtenFrom(document, {false, false, true}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a><b/></a>");
    EXPECT_EQ(writtenFrom(document, {true, true, true}), "<a>\r\n\t<b/>\r\n</a>");
    // With standalone off the attribute is left out altogether; it is not written as "no".
    EXPECT_EQ(writtenFrom(document, {true, false, false}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\r\n\t<b/>\r\n</a>");
    // The writer already holds UTF-8 from newWriter. Another encoding has to be refused at the
    // setter, before any output exists.
    const auto writer = newWriter({});
    win::BSTR other = win::SysAllocString(u"ISO-8859-1");
    EXPECT_EQ(writer->put_encoding(other), win::E_INVALIDARG);
    win::SysFreeString(other);
}

TEST(SaxXmlWriter, TheReaderTakesTextAndReportsWhatDoesNotParse) {
    DomDocument apartment;
    win::VARIANT text;
    win::VariantInit(&text);
    text.vt = win::VT_BSTR;
    // The accented letter is one UTF-16 unit on the way in and the two bytes C3 A9 in the UTF-8
    // output.
    text.bstrVal = win::SysAllocString(u"<a><b>\u00e9</b></a>");
    EXPECT_EQ(written(text, {}), std::string(kDeclaration) + "<a>\r\n\t<b>\xC3\xA9</b>\r\n</a>");
    // VariantClear frees the string and sets the type back to empty, so the type has to be set
    // again before the variant takes the next string.
    win::VariantClear(&text);
    text.vt = win::VT_BSTR;
    text.bstrVal = win::SysAllocString(u"<a><b></a>");
    // Only the parse result counts here; whatever was written before the fault is dropped.
    written(text, {}, win::XML_E_MALFORMED);
    win::VariantClear(&text);
    // A number is neither text nor an object to read from. The value is left unset because the
    // type alone has to lead to the refusal.
    win::VARIANT number;
    win::VariantInit(&number);
    number.vt = win::VT_I4;
    written(number, {}, win::E_INVALIDARG);
}

// A content handler that refuses the second element it is given.
class RefusingHandler final : public win::SingleInterfaceObject<win::ISAXContentHandler> {
public:
    win::HRESULT putDocumentLocator(win::ISAXLocator*) noexcept override { return win::S_OK; }
    win::HRESULT startDocument() noexcept override { return win::S_OK; }
    win::HRESULT endDocument() noexcept override {
        ++ends;
        return win::S_OK;
    }
    win::HRESULT startPrefixMapping(const win::WCHAR*, int, const win::WCHAR*,
                                    int) noexcept override {
        return win::S_OK;
    }
    win::HRESULT endPrefixMapping(const win::WCHAR*, int) noexcept override { return win::S_OK; }
    win::HRESULT startElement(const win::WCHAR*, int, const win::WCHAR*, int, const win::WCHAR*,
                              int, win::ISAXAttributes*) noexcept override {
        // Counts first and then compares, so the second start tag is refused and a later one would
        // be accepted. If the reader went on after the refusal, the count would rise above 2 and
        // the test would see it.
        return ++elements == 2 ? win::E_ABORT : win::S_OK;
    }
    win::HRESULT endElement(const win::WCHAR*, int, const win::WCHAR*, int, const win::WCHAR*,
                            int) noexcept override {
        return win::S_OK;
    }
    win::HRESULT characters(const win::WCHAR*, int) noexcept override { return win::S_OK; }
    win::HRESULT ignorableWhitespace(const win::WCHAR*, int) noexcept override { return win::S_OK; }
    win::HRESULT processingInstruction(const win::WCHAR*, int, const win::WCHAR*,
                                       int) noexcept override {
        return win::S_OK;
    }
    win::HRESULT skippedEntity(const win::WCHAR*, int) noexcept override { return win::S_OK; }

    // Calls of startElement, the refused one included.
    int elements = 0;
    // Calls of endDocument, not of endElement.
    int ends = 0;
};

// The walk reports a, then b, which the handler refuses. The parse has to return the handler's own
// E_ABORT, c must not be reported (the count stays at 2), and the document's end must not be
// announced either.
TEST(SaxXmlWriter, AHandlersFailureStopsTheWalk) {
    DomDocument document;
    ASSERT_TRUE(document.loadBytes("<a><b/><c/></a>"));
    win::ComPtr<win::ISAXXMLReader> reader;
    ASSERT_EQ(win::CoCreateInstance(win::CLSID_SAXXMLReader60, nullptr, win::CLSCTX_ALL,
                                    win::IID_ISAXXMLReader, reader.putVoid()),
              win::S_OK);
    auto* handler = new RefusingHandler();
    reader->putContentHandler(handler);
    win::VARIANT input;
    win::VariantInit(&input);
    input.vt = win::VT_DISPATCH;
    input.pdispVal = document.get();
    EXPECT_EQ(reader->parse(input), win::E_ABORT);
    EXPECT_EQ(handler->elements, 2);
    EXPECT_EQ(handler->ends, 0);
    // The test's own reference keeps the handler readable through the checks above. It is given up
    // last, after the reader is gone.
    reader.reset();
    handler->Release();
}

} // namespace
