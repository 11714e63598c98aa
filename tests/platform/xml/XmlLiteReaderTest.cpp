// The stand-in's XmlLite reader over libxml2: creation, the DTD property,
// the node sequence with its names, values and depths, and refusal of
// document type declarations in every encoding form.
#include "platform/xml/XmlLiteReader.h"

#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corvane::testing::ReaderOverBytes;

std::u16string text(const win::WCHAR* units, win::UINT length) {
    return std::u16string(units, length);
}

TEST(XmlLiteReader, IsCreatedForItsOwnInterfaceOnly) {
    void* object = nullptr;
    EXPECT_EQ(win::CreateXmlReader(win::IID_IStream, &object, nullptr), win::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(win::CreateXmlReader(win::IID_IXmlReader, nullptr, nullptr), win::E_POINTER);
    ASSERT_EQ(win::CreateXmlReader(win::IID_IXmlReader, &object, nullptr), win::S_OK);
    auto* reader = static_cast<win::IXmlReader*>(object);
    win::XmlNodeType type{};
    EXPECT_EQ(reader->Read(&type), win::E_UNEXPECTED) << "no input yet";
    EXPECT_EQ(reader->SetProperty(win::XmlReaderProperty_DtdProcessing, win::DtdProcessing_Parse),
              win::E_INVALIDARG);
    EXPECT_EQ(reader->SetInput(nullptr), win::E_INVALIDARG);
    reader->Release();
}

TEST(XmlLiteReader, StepsThroughElementsAttributesAndText) {
    ReaderOverBytes holder("<?xml version=\"1.0\"?><a xmlns:p=\"urn:p\" x=\"1\"><p:b y=\"2\"/>"
                           "t&lt;</a>");
    win::IXmlReader* reader = holder.get();
    win::XmlNodeType type{};
    const win::WCHAR* units = nullptr;
    win::UINT length = 0;
    win::UINT depth = 9;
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
    EXPECT_EQ(reader->MoveToNextAttribute(), win::S_FALSE);
    EXPECT_EQ(reader->MoveToElement(), win::S_OK);
    ASSERT_EQ(reader->Read(&type), win::S_OK);
    EXPECT_EQ(type, win::XmlNodeType_Element);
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
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], win::XmlNodeType_Element);
    EXPECT_EQ(seen[1], win::XmlNodeType_Element);
    EXPECT_EQ(holder.get()->Read(&type), win::E_FAIL);
}

TEST(XmlLiteReader, ADocumentTypeDeclarationFailsTheFirstRead) {
    ReaderOverBytes holder("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>");
    win::XmlNodeType type{};
    EXPECT_EQ(holder.get()->Read(&type), win::E_FAIL);
}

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

} // namespace
