// The forward path query over the stand-in's XmlLite reader: the child
// elements of a path listed with their attributes, as far as the document
// goes, and nothing from a document the reader refuses.
#include "xml/XmlLiteWrapper.h"

#include "platform/WinError.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks which attribute texts the wrapper lists for the children of one element, and how far the
// list goes when the document is cut off, malformed or refused. Each test hands raw bytes to
// childrenOf, which loads them into a fresh wrapper, runs the listing for a namespace and a path,
// and converts the texts to UTF-8. Several tests reuse kRels, whole or in part. Where children
// before a fault must be read for certain, 2000 spaces separate them from it.
constexpr const char* kRelsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// The bytes stay in a local while the string is built from their pointer. The string ends at the
// first zero byte.
std::string utf8Of(const CXString& text) {
    const std::vector<char> bytes = text.GetAsUtf8();
    return std::string(bytes.data());
}

std::vector<std::string> childrenOf(std::string_view document, const char* ns = kRelsNamespace,
                                    const win::WCHAR* path = u"/Relationships") {
    XmlLiteWrapper wrapper;
    const ByteBuffer bytes(reinterpret_cast<const unsigned char*>(document.data()),
                           static_cast<win::DWORD>(document.size()));
    // An empty document is not loaded at all; the listing then runs on a wrapper that has no
    // document.
    if (!document.empty()) {
        // Success is expected for malformed and refused documents too, because their faults show
        // only when the reader goes through the content.
        EXPECT_EQ(wrapper.LoadByteBufferAsReadOnly(bytes), win::S_OK);
    }
    std::vector<std::string> texts;
    for (const CXString& text :
         wrapper.TryToGetChildNodeAttributesFromPartialXmlFile(CXString(ns), path)) {
        texts.push_back(utf8Of(text));
    }
    return texts;
}

// The children differ on purpose: the first is self-closing, the second has another attribute
// order, an escaped ampersand and a nested element, and the last has no attributes.
const std::string kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- written by a spooler -->\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"R1\" Type=\"http://t/one\" Target=\"/A.fdseq\"/>\n"
    "  <Relationship Target=\"/b&amp;c.xml\" Id=\"R2\" Type=\"http://t/two\">"
    "<Inner Deep=\"no\"/></Relationship>"
    "<Relationship/>"
    "</Relationships>";

// The order within a text is the order in the tag, so the second text begins with Target. The
// escaped ampersand comes back as a plain one.
TEST(XmlLiteWrapper, ListsEachChildsAttributesInDocumentOrder) {
    // A child with content is not entered: its own children count as
    // children of the parent path. A child without attributes gives no text.
    EXPECT_EQ(childrenOf(kRels),
              (std::vector<std::string>{"Id=R1; Type=http://t/one; Target=/A.fdseq",
                                        "Target=/b&c.xml; Id=R2; Type=http://t/two", "Deep=no"}));
}

TEST(XmlLiteWrapper, APathInAnotherNamespaceOrUnderAnotherRootFindsNothing) {
    EXPECT_TRUE(childrenOf(kRels, "http://other").empty());
    EXPECT_TRUE(childrenOf(kRels, kRelsNamespace, u"/Other").empty());
    // The path is absolute and counts from the document's root. Here the element lies at
    // /Root/Relationships, so /Relationships does not reach it although name and namespace fit.
    EXPECT_TRUE(childrenOf("<Root><Relationships xmlns=\"" + std::string(kRelsNamespace) +
                           "\"><Relationship Id=\"x\"/></Relationships></Root>")
                    .empty());
    EXPECT_EQ(childrenOf("<Root><Relationships xmlns=\"" + std::string(kRelsNamespace) +
                             "\"><Relationship Id=\"x\"/></Relationships></Root>",
                         "", u"/Root"),
              (std::vector<std::string>{"xmlns=" + std::string(kRelsNamespace), "Id=x"}))
        << "the root's child, in no namespace, its namespace declaration an attribute; the "
           "child is not entered, so its own child counts as the root's";
}

TEST(XmlLiteWrapper, ACutOffDocumentYieldsTheChildrenReadSoFar) {
    // The cut falls inside the second child's start tag, after a complete Target attribute. An
    // unfinished tag gives no text, not even for the attributes already present.
    const std::size_t cut = kRels.find("Id=\"R2\"");
    EXPECT_EQ(childrenOf(kRels.substr(0, cut)),
              std::vector<std::string>{"Id=R1; Type=http://t/one; Target=/A.fdseq"});
}

TEST(XmlLiteWrapper, ADocumentTypeDeclarationIsRefusedBeforeAnythingIsRead) {
    // The body is kRels from its root on, with the 8 characters of /A.fdseq replaced by a
    // reference to the declared entity. The position is found in the whole text, so the start of
    // the root is subtracted to fit the shortened copy.
    const std::string withEntity =
        "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE Relationships [<!ENTITY t \"/ticket.xml\">]>" +
        kRels.substr(kRels.find("<Relationships"))
            .replace(kRels.find("/A.fdseq") - kRels.find("<Relationships"), 8, "&t;");
    EXPECT_TRUE(childrenOf(withEntity).empty());
    // The body behind this declaration is the intact one, which alone would give three texts, so
    // the declaration is what empties the list.
    const std::string external = "<!DOCTYPE Relationships SYSTEM \"http://127.0.0.1:9/r.dtd\">" +
                                 kRels.substr(kRels.find("<Relationships"));
    EXPECT_TRUE(childrenOf(external).empty());
}

TEST(XmlLiteWrapper, AnUndeclaredEntityEndsTheReadingBeforeTheElementHoldingIt) {
    // The engine parses ahead by a chunk, so nodes shortly before the fault
    // may go unread too; the element with the entity never is.
    std::string document = kRels;
    document.replace(document.find("/b&amp;c.xml"), 12, "&xxe;");
    const std::vector<std::string> children = childrenOf(document);
    // In the short document the fault may lie in the same chunk as R1, so no text and one text are
    // both accepted. The longer document below moves the fault away and can demand R1 exactly.
    EXPECT_LE(children.size(), 1u);
    std::string longer(2000, ' ');
    longer = "<Relationships xmlns=\"" + std::string(kRelsNamespace) +
             "\"><Relationship Id=\"R1\"/>" + longer +
             "<Relationship Id=\"&xxe;\"/></Relationships>";
    EXPECT_EQ(childrenOf(longer), std::vector<std::string>{"Id=R1"});
}

TEST(XmlLiteWrapper, AUtf16DocumentIsReadLikeAUtf8One) {
    // FF FE is the byte order mark of little-endian UTF-16. Each character is then written as its
    // own byte and a zero byte, which is right only because the text is plain ASCII.
    std::string utf16 = "\xFF\xFE";
    // Starts at the root element to leave out the declaration, which names UTF-8 and would
    // contradict the bytes.
    const std::string text = kRels.substr(kRels.find("<Relationships"));
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    // The same three as in UTF-8: R1, R2 and the nested Inner.
    EXPECT_EQ(childrenOf(utf16).size(), 3u);
}

TEST(XmlLiteWrapper, NamespaceDeclarationsKeepTheirPlaceAmongTheAttributes) {
    // The xmlns on Relationships belongs to the parent and is not listed; the child's own
    // declaration of q appears between Id and a, where it was written.
    EXPECT_EQ(childrenOf("<Relationships xmlns=\"" + std::string(kRelsNamespace) +
                         "\"><Relationship Id=\"x\" xmlns:q=\"urn:q\" q:a=\"1\" "
                         "Type=\"t\"/></Relationships>"),
              std::vector<std::string>{"Id=x; q=urn:q; a=1; Type=t"})
        << "attributes go by their local names";
}

TEST(XmlLiteWrapper, ADocumentDeeperThanTheEnginesDefaultLimitIsReadWhole) {
    // With Relationships and the first Relationship above them, the 258 nested elements reach a
    // depth of 260. They have no attributes and so add no text, and the second child is found only
    // if the reading gets past all of them.
    std::string inner;
    for (int level = 0; level < 258; ++level) {
        inner += "<d>";
    }
    for (int level = 0; level < 258; ++level) {
        inner += "</d>";
    }
    EXPECT_EQ(childrenOf("<Relationships xmlns=\"" + std::string(kRelsNamespace) +
                         "\"><Relationship Id=\"a\">" + inner +
                         "</Relationship><Relationship Id=\"b\"/></Relationships>"),
              (std::vector<std::string>{"Id=a", "Id=b"}));
}

// In the second document the child with Id c is well formed but comes after the unbound prefix, so
// it is not listed: the pass does not resume behind the fault.
TEST(XmlLiteWrapper, AnUnboundPrefixEndsThePassAndIsNeverTakenForALocalName) {
    // Unbound at the root: nothing matches "Relationships", in no namespace
    // or in any.
    EXPECT_TRUE(
        childrenOf("<x:Relationships><Relationship Id=\"p\"/></x:Relationships>", "").empty());
    // Unbound on a child far enough on for the children before it to be read.
    EXPECT_EQ(childrenOf("<Relationships xmlns=\"" + std::string(kRelsNamespace) +
                         "\"><Relationship Id=\"a\"/>" + std::string(2000, ' ') +
                         "<x:Relationship Id=\"p\"/><Relationship Id=\"c\"/></Relationships>"),
              std::vector<std::string>{"Id=a"});
}

} // namespace
