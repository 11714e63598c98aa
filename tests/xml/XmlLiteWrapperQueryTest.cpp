// The one-pass path queries of XmlLiteWrapper: loads from text, bytes and
// files, what a pass matches, how passes repeat, the path rules and the
// result accessors.
#include "xml/XmlLiteWrapper.h"

#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Drives XmlLiteWrapper through its steps: load a document, attach a Query, run the pass, read
// what the Query collected. queryText packs these steps into one call and valuesOf flattens the
// result into strings that can be compared. The order matters, because a load detaches the queries
// attached before it. The wrapper is handed the address of a Query and fills that object during
// the pass, so the Query has to be alive while passes run. PathRules opens the protected static
// path functions, so their tables need no document.
std::string utf8Of(const CXString& text) {
    return std::string(text.GetAsUtf8().data());
}

// Keeps the stored order and repeats: a text matched in two passes appears twice, which the tests
// on repeated passes count on.
std::vector<std::string> valuesOf(const XmlLiteWrapper::Result& result) {
    std::vector<std::string> values;
    for (int i = 0; i < result.GetElementCount(); ++i) {
        values.push_back(utf8Of(result.Get(i)));
    }
    return values;
}

// The protected path rules, for the table tests.
struct PathRules : XmlLiteWrapper {
    using XmlLiteWrapper::PathsMatch;
    using XmlLiteWrapper::RemoveLastElementFromPath;
    using XmlLiteWrapper::StringsMatch;
};

// Runs one query over the text and gives its values.
std::vector<std::string> queryText(const char16_t* document, const char16_t* path,
                                   const char16_t* ns = nullptr, bool* passSucceeded = nullptr) {
    XmlLiteWrapper wrapper;
    EXPECT_EQ(wrapper.LoadXmlStringAsReadOnly(document), win::S_OK);
    // Built and attached after the load, since a query attached earlier would be detached by it.
    XmlLiteWrapper::Query query(ns, path);
    EXPECT_TRUE(wrapper.AttachQuery(&query));
    // The outcome is handed out rather than expected here, because a pass that fails can still
    // leave the matches it made before the fault.
    const bool ran = wrapper.RunAttachedQueries();
    if (passSucceeded != nullptr) {
        *passSucceeded = ran;
    }
    return valuesOf(query);
}

TEST(XmlLiteWrapperQuery, EachTextAtThePathIsAMatchWithItsFullPath) {
    XmlLiteWrapper wrapper;
    ASSERT_EQ(wrapper.LoadXmlStringAsReadOnly(u"<Root><A>1</A><B/><A>2</A><C><A>3</A></C></Root>"),
              win::S_OK);
    // Absolute path, so the current path has to match as a whole: the third A lies at /Root/C/A
    // and its 3 is left out.
    XmlLiteWrapper::Query query(u"/Root/A");
    wrapper.AttachQuery(&query);
    EXPECT_TRUE(wrapper.RunAttachedQueries());
    EXPECT_EQ(valuesOf(query), (std::vector<std::string>{"1", "2"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(utf8Of(query.GetDetails(i).GetElementFullPath()), "/Root/A");
        EXPECT_EQ(utf8Of(query.GetDetails(i).GetElementName()), "A");
    }
}

TEST(XmlLiteWrapperQuery, ASelfClosingElementChangesNothing) {
    // A self-closing element brings no end tag that would take its name off the path again. If the
    // first A stayed on the path, the B with y would no longer be found at /Root/B.
    EXPECT_EQ(queryText(u"<Root><A/><A>x</A><B/><B>y</B></Root>", u"/Root/B"),
              std::vector<std::string>{"y"});
    // The text follows the self-closing A directly, so it would be reported under /Root/A if that
    // name were still on the path.
    EXPECT_TRUE(queryText(u"<Root><A/>text</Root>", u"/Root/A").empty());
}

TEST(XmlLiteWrapperQuery, ANamespacedQueryGoesByTheLatestElementStart) {
    const char16_t* document = u"<Root xmlns=\"urn:a\"><p:X xmlns:p=\"urn:b\">in b</p:X>after"
                               u"<Y>in a</Y></Root>";
    // After </p:X> the path is /Root again but the namespace stays urn:b.
    EXPECT_EQ(queryText(document, u"/Root", u"urn:b"), std::vector<std::string>{"after"});
    EXPECT_EQ(queryText(document, u"/Root", u"urn:a"), std::vector<std::string>{});
    // Y has no declaration of its own and inherits urn:a from Root, so its start sets the
    // namespace back from urn:b.
    EXPECT_EQ(queryText(document, u"/Root/Y", u"urn:a"), std::vector<std::string>{"in a"});
    XmlLiteWrapper wrapper;
    ASSERT_EQ(wrapper.LoadXmlStringAsReadOnly(document), win::S_OK);
    // Without a namespace in the query, X matches although it is in urn:b. The path names it by
    // its local name, without the prefix p.
    XmlLiteWrapper::Query query(u"/Root/X");
    wrapper.AttachQuery(&query);
    wrapper.RunAttachedQueries();
    const XmlLiteWrapper::Element match = query.GetDetails(0);
    EXPECT_EQ(utf8Of(match.GetNamespaceUri()), "urn:b");
    EXPECT_EQ(utf8Of(match.GetPrefix()), "p");
    EXPECT_EQ(utf8Of(match.GetValue()), "in b");
}

TEST(XmlLiteWrapperQuery, TextLoadsDropEverythingUpToTheFirstQuestionMarkAngle) {
    // The declaration names UTF-8 while the text is UTF-16, and it goes with the rest of the
    // dropped part. Each accented letter comes back as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(
        queryText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<R><A>\u00e9t\u00e9</A></R>",
                  u"/R/A"),
        std::vector<std::string>{"\xc3\xa9t\xc3\xa9"});
    // No declaration: the processing instruction and what precedes it go.
    const char16_t* withInstruction = u"<Lost>x</Lost><?pi data?> <R><A>kept</A></R>";
    EXPECT_EQ(queryText(withInstruction, u"/R/A"), std::vector<std::string>{"kept"});
    // Lost stood before the cut and never reaches the reader. What remains has the single root R;
    // with Lost kept there would be two roots.
    EXPECT_TRUE(queryText(withInstruction, u"/Lost").empty());
}

TEST(XmlLiteWrapperQuery, SplitTextAndCdataGiveOneMatchEach) {
    // The comment parts one from two, the CDATA section is a match of its own, and the start of B
    // ends the run before four. The x belongs to /R/A/B and is not matched.
    EXPECT_EQ(queryText(u"<R><A>one<!-- c -->two<![CDATA[<3>]]><B>x</B>four</A></R>", u"/R/A"),
              (std::vector<std::string>{"one", "two", "<3>", "four"}));
}

TEST(XmlLiteWrapperQuery, ADoctypeFailsThePassAndAMalformedDocumentKeepsEarlierMatches) {
    // Starts as true so that the later check for false shows the pass really reported its failure.
    bool ran = true;
    EXPECT_TRUE(
        queryText(u"<!DOCTYPE R [<!ENTITY e \"x\">]><R><A>&e;</A></R>", u"/R/A", nullptr, &ran)
            .empty());
    EXPECT_FALSE(ran);
    // The 2000 spaces put the mismatched end tag far behind the first A, so that A has been handed
    // over before the parser, which reads ahead, meets the fault.
    std::u16string cut = u"<R><A>kept</A>" + std::u16string(2000, u' ') + u"<A>x</B></R>";
    EXPECT_EQ(queryText(cut.c_str(), u"/R/A", nullptr, &ran), std::vector<std::string>{"kept"});
    EXPECT_FALSE(ran);
}

TEST(XmlLiteWrapperQuery, LoadsDetachQueriesAndPassesAccumulate) {
    XmlLiteWrapper wrapper;
    XmlLiteWrapper::Query early(u"/R/A");
    EXPECT_TRUE(wrapper.AttachQuery(&early));
    EXPECT_FALSE(wrapper.AttachQuery(nullptr));
    ASSERT_EQ(wrapper.LoadXmlStringAsReadOnly(u"<R><A>1</A></R>"), win::S_OK);
    // A document is loaded, but with no query attached the pass answers false.
    EXPECT_FALSE(wrapper.RunAttachedQueries()) << "the load detached the early query";
    EXPECT_EQ(early.GetElementCount(), 0);

    XmlLiteWrapper::Query query(u"/R/A");
    wrapper.AttachQuery(&query);
    EXPECT_TRUE(wrapper.RunAttachedQueries());
    // The second pass begins at the start of the document again and appends to the same query, so
    // its single text is now held twice.
    EXPECT_TRUE(wrapper.RunAttachedQueries());
    EXPECT_EQ(valuesOf(query), (std::vector<std::string>{"1", "1"}));
    // The first attachment outlives the passes, so the query is now attached two times. The next
    // pass adds two matches to the two already held, which makes 4.
    wrapper.AttachQuery(&query);
    EXPECT_TRUE(wrapper.RunAttachedQueries());
    EXPECT_EQ(query.GetElementCount(), 4) << "attached twice, matched twice";

    wrapper.Unload();
    EXPECT_FALSE(wrapper.IsParserReady());
    EXPECT_FALSE(wrapper.RunAttachedQueries());
}

TEST(XmlLiteWrapperQuery, BadInputsAnswerTheirHresultAndLeaveTheObjectNotReady) {
    // One wrapper takes all the refused loads in a row, so each refusal has to leave it able to
    // answer the next call.
    XmlLiteWrapper wrapper;
    EXPECT_EQ(wrapper.LoadXmlStringAsReadOnly(u""), win::E_INVALIDARG);
    EXPECT_EQ(wrapper.LoadXmlStringAsReadOnly(u"   "), win::E_INVALIDARG);
    EXPECT_EQ(wrapper.LoadByteBufferAsReadOnly(ByteBuffer()), win::E_INVALIDARG);
    EXPECT_EQ(wrapper.LoadXmlFileAsReadOnly(u" "), win::E_INVALIDARG);
    EXPECT_FALSE(wrapper.IsParserReady());
    // With nothing loaded the listing gives an empty vector.
    EXPECT_TRUE(wrapper.TryToGetChildNodeAttributesFromPartialXmlFile(u"/R").empty());
}

class XmlLiteWrapperFileTest : public corvane::testing::FreshMachineTest {};

TEST_F(XmlLiteWrapperFileTest, AFileLoadReadsTheFileAndAMissingOneAnswersNotFound) {
    const std::filesystem::path file = machineFolder() / "doc.xml";
    // The stream is a temporary: it is destroyed at the end of the statement, which flushes and
    // closes the file before the load opens it.
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R><A>from file</A></R>";
    XmlLiteWrapper wrapper;
    ASSERT_EQ(wrapper.LoadXmlFileAsReadOnly(CXString(file.string().c_str())), win::S_OK);
    // A relative path of one unit matches any element. The document holds a single text, so each
    // pass still adds exactly one match.
    XmlLiteWrapper::Query query(u"A");
    wrapper.AttachQuery(&query);
    EXPECT_TRUE(wrapper.RunAttachedQueries());
    EXPECT_TRUE(wrapper.RunAttachedQueries()) << "a file stream rewinds too";
    EXPECT_EQ(valuesOf(query), (std::vector<std::string>{"from file", "from file"}));

    // This load follows a good one on the same wrapper. Its failure leaves the wrapper not ready,
    // so the earlier document cannot be queried by mistake.
    EXPECT_EQ(wrapper.LoadXmlFileAsReadOnly(CXString((file.string() + ".none").c_str())),
              win::HRESULT_FROM_WIN32(win::ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(wrapper.IsParserReady());
    // The file exists, so the error can only come from creating the reader, and it has to reach
    // the caller as an HRESULT.
    win::machine::failNextCalls("CreateXmlReader", win::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(wrapper.LoadXmlFileAsReadOnly(CXString(file.string().c_str())),
              win::HRESULT_FROM_WIN32(win::ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_FALSE(wrapper.IsParserReady());
}

TEST(XmlLiteWrapperQuery, PathsMatchWholeWhenAbsoluteAndFromTheEndWhenRelative) {
    // A relative query is compared backwards from the last unit until index 0 of the shorter
    // string. For x/A against /Root/A, the A and the slash agree and x is at index 0, so it
    // matches. For xx/A the second x, at index 1, meets the t of Root and fails. ZZZZB against /B
    // compares only the B, because the current path ends there.
    const struct {
        const char16_t* current;
        const char16_t* query;
        bool match;
    } cases[] = {
        {u"/Root/A", u"/Root/A", true},
        {u"/Root/A", u"/Root/a", false},
        {u"/Root/A", u"/Root", false},
        {u"/Root/A", u"A", true},
        {u"/Root/A", u"t/A", true},
        {u"/Root/A", u"xx/A", false},
        {u"/Root/A", u"x/A", true},
        // Index 0 of either is never compared.
        {u"/Root/A", u"XA", true},
        {u"XA", u"/A", true},
        // A one-unit relative path matches everything.
        {u"/Root/A", u"Q", true},
        {u"", u"Q", true},
        {u"/B", u"ZZZZB", true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(PathRules::PathsMatch(test.current, test.query), test.match)
            << utf8Of(CXString(test.current)) << " against " << utf8Of(CXString(test.query));
    }
    EXPECT_TRUE(PathRules::StringsMatch(u"a", u"a"));
    EXPECT_FALSE(PathRules::StringsMatch(u"a", u"A"));
}

TEST(XmlLiteWrapperQuery, RemovingTheLastElementKeepsAOneElementPath) {
    // The cut is made at the last slash unless that slash is at index 0: /Root/A/B loses /B, while
    // /Root stays as it is. A lone slash and an empty path are left alone too.
    const struct {
        const char16_t* path;
        const char* after;
    } cases[] = {{u"/Root/A/B", "/Root/A"}, {u"/Root/A", "/Root"}, {u"/Root", "/Root"},
                 {u"/R/A", "/R"},           {u"/", "/"},           {u"", ""}};
    for (const auto& test : cases) {
        // The function edits its argument in place, so each case works on its own copy.
        CXString path(test.path);
        PathRules::RemoveLastElementFromPath(path);
        EXPECT_EQ(utf8Of(path), test.after) << utf8Of(CXString(test.path));
    }
}

TEST(XmlLiteWrapperQuery, ResultAccessorsOutOfRangeGiveEmptyOrFalse) {
    XmlLiteWrapper wrapper;
    ASSERT_EQ(wrapper.LoadXmlStringAsReadOnly(u"<R><A>first</A><A>second</A></R>"), win::S_OK);
    XmlLiteWrapper::Query query(u"/R/A");
    wrapper.AttachQuery(&query);
    wrapper.RunAttachedQueries();
    // Two matches are held here, and both accessors answer with the first.
    EXPECT_EQ(utf8Of(query.GetAtMostOne()), "first");
    EXPECT_EQ(utf8Of(query.GetExactlyOne()), "first");
    EXPECT_EQ(utf8Of(query.TryGet(1)), "second");
    // The valid indexes are 0 and 1, so these two lie just outside either end.
    for (const int index : {-1, 2}) {
        EXPECT_FALSE(query.IsIndexInRange(index));
        EXPECT_TRUE(query.Get(index).IsEmpty());
        // Filled beforehand to show that a failed TryGet leaves the caller's value as it was; the
        // Element below does the same for TryGetDetails.
        CXString value(u"untouched");
        EXPECT_FALSE(query.TryGet(value, index));
        EXPECT_EQ(utf8Of(value), "untouched");
        EXPECT_TRUE(query.GetDetails(index).GetElementFullPath().IsEmpty());
        XmlLiteWrapper::Element out("urn", "p", "kept", "/kept");
        EXPECT_FALSE(query.TryGetDetails(out, index));
        EXPECT_EQ(utf8Of(out.GetValue()), "kept");
    }
    XmlLiteWrapper::Element out;
    EXPECT_TRUE(query.TryGetDetails(out, 1));
    EXPECT_EQ(utf8Of(out.GetValue()), "second");
    // A copy carries the matches collected so far, not just the path.
    const XmlLiteWrapper::Query copy = query;
    EXPECT_EQ(valuesOf(copy), valuesOf(query));
    EXPECT_TRUE(XmlLiteWrapper::Query().GetAtMostOne().IsEmpty());
    EXPECT_TRUE(XmlLiteWrapper::Element().GetElementName().IsEmpty());
}

TEST(XmlLiteWrapperQuery, ARelationshipPartCutAfterItsSecondChildGivesTwoTexts) {
    // The third tag breaks off inside an attribute name. The 1000 spaces keep that break far
    // enough from the first two children for both to be read.
    const std::string part =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"R1\" Target=\"/a\"/><Relationship Id=\"R2\" Target=\"/b\"/>" +
        std::string(1000, ' ') + "<Relationship Id=\"R3\" Tar";
    XmlLiteWrapper wrapper;
    ASSERT_EQ(wrapper.LoadByteBufferAsReadOnly(
                  ByteBuffer(reinterpret_cast<const unsigned char*>(part.data()),
                             static_cast<win::DWORD>(part.size()))),
              win::S_OK);
    // The listing makes its own pass and needs no attached query. Each child gives one text, its
    // attributes as name=value joined by a semicolon and a space.
    const std::vector<CXString> texts = wrapper.TryToGetChildNodeAttributesFromPartialXmlFile(
        u"http://schemas.openxmlformats.org/package/2006/relationships", u"/Relationships");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(utf8Of(texts[0]), "Id=R1; Target=/a");
    EXPECT_EQ(utf8Of(texts[1]), "Id=R2; Target=/b");
}

} // namespace
