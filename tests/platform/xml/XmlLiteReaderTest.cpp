// The stand-in's XmlLite reader over libxml2: creation, the DTD property,
// the node sequence with its names, values and depths, and refusal of
// document type declarations in every encoding form.
#include "platform/xml/XmlLiteReader.h"

#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using corvane::testing::ReaderOverBytes;

// Takes exactly the given number of units and does not look for a terminator.
std::u16string text(const win::WCHAR* units, win::UINT length) {
    return std::u16string(units, length);
}

TEST(XmlLiteReader, IsCreatedForItsOwnInterfaceOnly) {
    // Starts as null, so the check after the refused interface shows that no object was handed
    // out.
    void* object = nullptr;
    EXPECT_EQ(win::CreateXmlReader(win::IID_IStream, &object, nullptr), win::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(win::CreateXmlReader(win::IID_IXmlReader, nullptr, nullptr), win::E_POINTER);
    ASSERT_EQ(win::CreateXmlReader(win::IID_IXmlReader, &object, nullptr), win::S_OK);
    auto* reader = static_cast<win::IXmlReader*>(object);
    win::XmlNodeType type{};
    // Read needs a SetInput first. The refused property and the refused null input that follow
    // must leave the reader in a state where it can simply be released.
    EXPECT_EQ(reader->Read(&type), win::E_UNEXPECTED) << "no input yet";
    EXPECT_EQ(reader->SetProperty(win::XmlReaderProperty_DtdProcessing, win::DtdProcessing_Parse),
              win::E_INVALIDARG);
    EXPECT_EQ(reader->SetInput(nullptr), win::E_INVALIDARG);
    reader->Release();
}

TEST(XmlLiteReader, StepsThroughElementsAttributesAndText) {
    ReaderOverBytes holder("<?xml version=\"1.0\"?><a xmlns:p=\"urn:p\" x=\"1\"><p:b y=\"2\"/>"
                           "t&lt;</a>");
    // The holder keeps the reader; the pointer is used only while the holder lives.
    win::IXmlReader* reader = holder.get();
    win::XmlNodeType type{};
    const win::WCHAR* units = nullptr;
    win::UINT length = 0;
    // Starts at a value the document cannot give, so a GetDepth that wrote nothing would fail the
    // check for 1.
    win::UINT depth = 9;
    // The first node reported is the root element, although the document begins with an XML
    // declaration.
    ASSERT_EQ(reader->Read(&type), win::S_OK);
    EXPECT_EQ(type, win::XmlNodeType_Element);
    EXPECT_EQ(reader->IsEmptyElement(), win::FALSE);
    ASSERT_EQ(reader->MoveToFirstAttribute(), win::S_OK);
    reader->GetQualifiedName(&units, &length);
    EXPECT_EQ(text(units, length), u"xmlns:p") << "namespace declarations are attributes";
    ASSERT_EQ(reader->MoveToNextAttribute(), win::S_OK);
    reader->GetLocalName(&units, &length);
    EXPECT_EQ(text(units, length), u"x");
    reader->GetValue(&units, &length);
    EXPECT_EQ(text(units, length), u"1");
    // S_FALSE means that no attribute is left and is not an error. MoveToElement then takes the
    // reader back from the attributes to their element before the next Read.
    EXPECT_EQ(reader->MoveToNextAttribute(), win::S_FALSE);
    EXPECT_EQ(reader->MoveToElement(), win::S_OK);
    ASSERT_EQ(reader->Read(&type), win::S_OK);
    EXPECT_EQ(type, win::XmlNodeType_Element);
    // For p:b no end element follows, as the empty tag stands for both. The next Read therefore
    // gives the text.
    EXPECT_EQ(reader->IsEmptyElement(), win::TRUE);
    reader->GetDepth(&depth);
    EXPECT_EQ(depth, 1u);
    reader->GetNamespaceUri(&units, &length);
    EXPECT_EQ(text(units, length), u"urn:p");
    reader->GetQualifiedName(&units, &length);
    EXPECT_EQ(text(units, length), u"p:b");
    ASSERT_EQ(reader->Read(&type), win::S_OK);
    EXPECT_EQ(type, win::XmlNodeType_Text);
    reader->GetValue(&units, &length);
    // The reference &lt; is resolved and joined to the text around it, so one text node comes
    // back, not two.
    EXPECT_EQ(text(units, length), u"t<");
    ASSERT_EQ(reader->Read(&type), win::S_OK);
    EXPECT_EQ(type, win::XmlNodeType_EndElement);
    EXPECT_EQ(reader->Read(&type), win::S_FALSE);
}

TEST(XmlLiteReader, AMalformedDocumentFailsAtTheFaultAndStaysFailed) {
    // The fault lies beyond the engine's look-ahead, so the nodes before it come first.
    ReaderOverBytes holder("<a><b>" + std::string(2000, ' ') + "</a>");
    win::XmlNodeType type{};
    std::vector<win::XmlNodeType> seen;
    win::HRESULT result = win::S_OK;
    while ((result = holder.get()->Read(&type)) == win::S_OK) {
        seen.push_back(type);
    }
    EXPECT_EQ(result, win::E_FAIL);
    // At least two nodes, since the whitespace between the tags and the fault may or may not be
    // reported as well. The assertion also guards the two indexed checks below.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], win::XmlNodeType_Element);
    EXPECT_EQ(seen[1], win::XmlNodeType_Element);
    // A further Read must repeat the failure; it may neither resume nor report a normal end.
    EXPECT_EQ(holder.get()->Read(&type), win::E_FAIL);
}

// The entity is declared and used, yet the first Read already fails, so no content is expanded.
TEST(XmlLiteReader, ADocumentTypeDeclarationFailsTheFirstRead) {
    ReaderOverBytes holder("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>");
    win::XmlNodeType type{};
    EXPECT_EQ(holder.get()->Read(&type), win::E_FAIL);
}

// Widens ASCII to UTF-16 in either byte order, with or without a byte order mark. The braces build
// a two-character string, so the zero byte is kept; a plain literal would end at it.
std::string utf16(const std::string& ascii, bool littleEndian, bool mark) {
    std::string out;
    if (mark) {
        out += littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    }
    for (char c : ascii) {
        out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
}

// The check runs on raw bytes and needs no reader. Comments and processing instructions before the
// DOCTYPE have to be stepped over, and the word inside a comment does not count, neither before
// the root nor within it. Empty input and an XML declaration that is not closed give false. A
// CDATA section ahead of the root gives true, although it is no DOCTYPE.
TEST(XmlLiteReader, FindsADocumentTypeInTheProlog) {
    struct Case {
        std::string bytes;
        bool declares;
    };
    const std::string doctype = "<?xml version=\"1.0\"?>\n<!-- x --><?pi y?> <!DOCTYPE a><a/>";
    const std::string plain =
        "<?xml version=\"1.0\"?><!-- <!DOCTYPE --><a><!-- <!DOCTYPE b --></a>";
    for (const Case& c :
         {Case{doctype, true}, Case{"\xEF\xBB\xBF" + doctype, true},
          Case{utf16(doctype, true, true), true}, Case{utf16(doctype, false, true), true},
          Case{utf16(doctype, true, false), true}, Case{plain, false},
          Case{utf16(plain, false, false), false}, Case{"", false}, Case{"<?xml never ends", false},
          Case{"<![CDATA[x]]>", true}}) {
        const std::vector<unsigned char> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(win::XmlLiteReader::PrologDeclaresDocumentType(bytes), c.declares) << c.bytes;
    }
}

// Reads on to the first element with this local name and leaves the reader standing on it. If
// there is none, the list is empty and the document has been read to its end or its fault.
std::vector<std::u16string> attributeNamesOfFirstElementNamed(win::IXmlReader* reader,
                                                              const std::u16string& local) {
    win::XmlNodeType type{};
    const win::WCHAR* units = nullptr;
    win::UINT length = 0;
    std::vector<std::u16string> names;
    while (reader->Read(&type) == win::S_OK) {
        reader->GetLocalName(&units, &length);
        if (type != win::XmlNodeType_Element || text(units, length) != local) {
            continue;
        }
        for (win::HRESULT at = reader->MoveToFirstAttribute(); at == win::S_OK;
             at = reader->MoveToNextAttribute()) {
            reader->GetQualifiedName(&units, &length);
            names.push_back(text(units, length));
        }
        // The walk has already run off the last attribute. One more step must give the same answer
        // and not wrap round to the first.
        EXPECT_EQ(reader->MoveToNextAttribute(), win::S_FALSE) << "stays past the last";
        EXPECT_EQ(reader->MoveToElement(), win::S_OK);
        break;
    }
    return names;
}

TEST(XmlLiteReader, AttributesComeInDocumentOrderWithTheNamespaceDeclarations) {
    // Markup that looks like start tags inside a comment, a CDATA section and
    // attribute values does not shift the order taken from the tags.
    const std::string document =
        "<?xml version=\"1.0\"?><!-- <s xmlns:f=\"x\" k=\"v\"> --><r><![CDATA[<s xmlns=\"q\" "
        "a=\"b\">]]><?pi <s a='1'?><t/>"
        "<s a=\"1\" xmlns:q = 'urn:q' q:b=\"x>xmlns='y'\" xmlns=\"urn:d\" c='3'/></r>";
    // The names alternate between plain attributes and namespace declarations, so a reader that
    // lists one kind before the other fails. The xmlns inside the value of q:b must not appear as
    // a sixth name.
    const std::vector<std::u16string> expected{u"a", u"xmlns:q", u"q:b", u"xmlns", u"c"};
    {
        ReaderOverBytes holder(document);
        EXPECT_EQ(attributeNamesOfFirstElementNamed(holder.get(), u"s"), expected);
    }
    // The same document as big-endian UTF-16 with a mark: the order must not depend on the
    // encoding of the bytes.
    ReaderOverBytes holder(utf16(document, false, true));
    EXPECT_EQ(attributeNamesOfFirstElementNamed(holder.get(), u"s"), expected);
}

// Returns the result that ended the reading, S_FALSE for a complete document. The count is added
// to what the caller passes in, so it has to start at zero.
win::HRESULT readToTheEnd(win::IXmlReader* reader, int* elements = nullptr) {
    win::XmlNodeType type{};
    win::HRESULT result = win::S_OK;
    while ((result = reader->Read(&type)) == win::S_OK) {
        if (elements != nullptr && type == win::XmlNodeType_Element) {
            ++*elements;
        }
    }
    return result;
}

// For a depth of 2 this gives <d><d></d></d>. The start tags stand together, so the element count
// equals the depth; a depth of 0 gives an empty string.
std::string nested(int depth) {
    std::string document;
    for (int level = 0; level < depth; ++level) {
        document += "<d>";
    }
    for (int level = 0; level < depth; ++level) {
        document += "</d>";
    }
    return document;
}

// The refused depth is derived from the reader's own constant and moves with it. The accepted
// depth is a fixed 1000, so lowering the constant below that breaks the first half of the test.
TEST(XmlLiteReader, DeepDocumentsAreReadUpToTheReadersBoundAndFailBeyondIt) {
    int elements = 0;
    ReaderOverBytes deep(nested(1000));
    EXPECT_EQ(readToTheEnd(deep.get(), &elements), win::S_FALSE);
    EXPECT_EQ(elements, 1000);
    ReaderOverBytes tooDeep(nested(win::XmlLiteReader::kMostElementDepth + 2));
    EXPECT_EQ(readToTheEnd(tooDeep.get()), win::E_FAIL);
}

// The failing documents use an undeclared prefix on a child, on the root and on an attribute, and
// a name with two colons. The last document uses one declared prefix for both element and
// attribute and must be read to its end.
TEST(XmlLiteReader, NamespaceErrorsFailTheReadAsMalformedMarkupDoes) {
    for (const char* document : {"<a><x:b/></a>", "<x:a/>", "<a x:y=\"1\"/>", "<a:b:c/>"}) {
        ReaderOverBytes holder(document);
        EXPECT_EQ(readToTheEnd(holder.get()), win::E_FAIL) << document;
    }
    ReaderOverBytes bound("<x:a xmlns:x=\"urn:x\" x:y=\"1\"/>");
    EXPECT_EQ(readToTheEnd(bound.get()), win::S_FALSE);
}

// A stream that answers every read with more bytes than were asked for.
class BoastingStream final : public win::SingleInterfaceObject<win::ISequentialStream> {
public:
    win::HRESULT Read(void* buffer, win::ULONG count, win::ULONG* read) noexcept override {
        // Fills exactly the bytes asked for, so the buffer is not overrun. Only the reported count
        // is too high.
        std::memset(buffer, '<', count);
        *read = count + 1000;
        return win::S_OK;
    }
    win::HRESULT Write(const void*, win::ULONG, win::ULONG*) noexcept override {
        return win::E_NOTIMPL;
    }
};

TEST(XmlLiteReader, AStreamClaimingMoreBytesThanItWasAskedForIsRefused) {
    win::IXmlReader* reader = nullptr;
    ASSERT_EQ(win::CreateXmlReader(win::IID_IXmlReader, reinterpret_cast<void**>(&reader), nullptr),
              win::S_OK);
    auto* stream = new BoastingStream;
    // The refusal already comes from SetInput, so the stream is read there and not first at Read.
    // The reader is then as it was before any input, which the same error from Read shows.
    EXPECT_EQ(reader->SetInput(stream), win::E_UNEXPECTED);
    win::XmlNodeType type{};
    EXPECT_EQ(reader->Read(&type), win::E_UNEXPECTED) << "no input taken";
    stream->Release();
    reader->Release();
}

} // namespace
