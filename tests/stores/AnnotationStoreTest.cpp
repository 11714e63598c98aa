// The annotation store over stored texts and through the user's property bag:
// the empty store, names and the definitions without one, replacing in place,
// the round trip of a fetched definition, refused changes that change
// nothing, duplicate names, texts that do not parse, and xmllint reading
// every text the store writes.
#include "MemoryPropertyBag.h"
#include "support/FreshMachine.h"

#include "stores/AnnotationStore.h"
#include "stores/AnnotationStoreProperty.h"
#include "stores/KelvoDriverPropertyBag.h"
#include "stores/KelvoUserPropertyBag.h"
#include "xml/XmlDomNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using corvane::testing::keyOf;
using corvane::testing::MemoryPropertyBag;
using corvane::testing::SettableCapabilities;

// As written: the DOM keeps namespace declarations ahead of the attributes.
constexpr const char* kAttributes = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                    "vrss-version=\"2.07\" version=\"2.0\" xml:lang=\"en-US\"";
// As the skeleton and the stored texts give them.
constexpr const char* kStoredAttributes =
    "vrss-version=\"2.07\" version=\"2.0\" xml:lang=\"en-US\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
// A std::string, unlike the constants above, so that expected texts can be joined to it with +. It
// differs from the declaration in storeOf by the standalone attribute and the \r\n, so finding it
// in a result shows that the store wrote the text anew.
const std::string kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Takes the number of bytes from the value itself rather than looking for a terminator, so
// comparisons cover the complete text.
std::string text(const CPString& value) {
    return std::string(value.utf8RawBytes(), value.sizeOfUtf8RawBytes().value());
}

std::string utf8(const CXString& value) {
    return text(CPString(keyOf(value).c_str()));
}

// Keeps the order of the store and any repeated names. The tests below rely on both to see where a
// definition stands and how many share a name.
std::vector<std::string> names(const AnnotationStore& store) {
    std::vector<std::string> out;
    for (const CXString& name : store.GetAnnotationDefinitionNames()) {
        out.push_back(utf8(name));
    }
    return out;
}

// A definition whose name sits one level down, as the writing modules put it.
std::string definition(const std::string& name, const std::string& content = "<text>t</text>",
                       const std::string& attributes = "") {
    // The attributes are put directly behind the element name, so they must begin with a space, as
    // in " id=\"1\"". Nothing is escaped: name and content have to be valid XML already.
    return "<AnnotationDefinition" + attributes + "><annotation><annotation-name-api>" + name +
           "</annotation-name-api>" + content + "</annotation></AnnotationDefinition>";
}

// The root declares the xsi prefix, so definitions inside may use it without a declaration of
// their own. The attributes stand in the stored order, which differs from the order the store
// writes.
std::string storeOf(const std::string& definitions) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AnnotationStore " +
           std::string(kStoredAttributes) + ">" + definitions + "</AnnotationStore>";
}

class AnnotationStoreTest : public corvane::testing::FreshMachineTest {
protected:
    // xmllint reads the text as a well-formed document.
    void expectPeerReads(const CPString& written) {
        // GTEST_SKIP returns from this helper only. The calling test goes on with its remaining
        // checks, and a failure among them is still reported.
        if (std::system("xmllint --version >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "xmllint is not on this machine: the XML peer check cannot run";
        }
        const std::string file = (machineFolder() / "written.xml").string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before xmllint opens it.
        std::ofstream(file, std::ios::binary) << text(written);
        // The quotes keep a folder name with spaces in one argument. The messages of xmllint are
        // dropped; the written text is shown on failure instead.
        EXPECT_EQ(std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()), 0)
            << text(written);
    }

    // Flags, names and text are what they were.
    struct Snapshot {
        bool isDefault;
        bool isModified;
        std::vector<std::string> names;
        std::string xml;
        // The defaulted comparison covers every field, so a field added later takes part without
        // further work. A failed comparison means that at least one of the flags, the names or the
        // text has changed.
        bool operator==(const Snapshot&) const = default;
    };
    // Reads through the public methods only, so two equal snapshots mean that a caller could not
    // tell the two states apart by these four answers.
    static Snapshot snapshot(const AnnotationStore& store) {
        return {store.IsDefaultAnnotationStore(), store.HasAnnotationStoreBeenModified(),
                names(store), text(store.GetAnnotationStoreXml())};
    }
};

TEST_F(AnnotationStoreTest, ADefaultStoreIsTheIndentedEmptyDocument) {
    const AnnotationStore store;
    EXPECT_TRUE(store.IsDefaultAnnotationStore());
    EXPECT_FALSE(store.HasAnnotationStoreBeenModified());
    const CPString xml = store.GetAnnotationStoreXml();
    // With no definitions the root is written as one self-closed element, and the namespace
    // declaration comes before the other attributes.
    EXPECT_EQ(text(xml), kDeclaration + "<AnnotationStore " + kAttributes + "/>");
    EXPECT_TRUE(store.GetAnnotationDefinitionNames().empty());
    expectPeerReads(xml);
}

TEST_F(AnnotationStoreTest, DefinitionsWithoutANameAreNeitherListedNorAdded) {
    // The two flags behind the text are the first answers of IsDefaultAnnotationStore and
    // HasAnnotationStoreBeenModified. The stored text mixes named definitions with a blank name, a
    // missing name and one hidden inside another element.
    AnnotationStore store(
        CPString(storeOf(definition("A") + definition("   ") +
                         "<AnnotationDefinition><text/></AnnotationDefinition>" + "<Other>" +
                         definition("hidden") + "</Other>" + definition(" B ") + definition("A"))
                     .c_str()),
        false, false);
    // Of the six definitions three are listed. Spaces around a name are kept, repeated names stay
    // repeated, and a definition counts only as a direct child of the root, so "hidden" is
    // missing.
    EXPECT_EQ(names(store), (std::vector<std::string>{"A", " B ", "A"}));
    // Names are compared without trimming, so "B" does not find " B ".
    EXPECT_FALSE(store.DoesAnnotationExist(CXString(u"B")));
    EXPECT_FALSE(store.DoesAnnotationExist(CXString(u"hidden")));

    // Taken once, before all the refusals, so the comparison at the end also catches a change made
    // by any one of them, including a modified flag set by a call that returned false.
    const Snapshot before = snapshot(store);
    for (const char* nameless : {"", "   "}) {
        EXPECT_FALSE(store.AddOrReplaceAnnotationDefinition(CPString(definition(nameless).c_str())))
            << '"' << nameless << '"';
        // A name of spaces names nothing, so nothing is found under it.
        const CXString name(nameless);
        EXPECT_TRUE(store.GetAnnotationDefinitionByName(name).isEmpty());
        EXPECT_FALSE(store.GetAnnotationDefinitionByNameAsXmlDomNode(name));
        EXPECT_FALSE(store.DeleteAnnotationDefinitionByName(name));
        EXPECT_FALSE(store.RenameAnnotationDefinition(name, CXString(u"C")));
        // The source name exists here, so the refusal can come only from the blank target.
        EXPECT_FALSE(store.RenameAnnotationDefinition(CXString(u"A"), name));
    }
    EXPECT_FALSE(store.AddOrReplaceAnnotationDefinition(
        CPString("<AnnotationDefinition><text/></AnnotationDefinition>")));
    EXPECT_EQ(snapshot(store), before);
}

TEST_F(AnnotationStoreTest, AddingUnderAnExistingNameReplacesTheContentInPlace) {
    // Starts as a default store that is not modified, so that the change below can be seen to turn
    // both flags round.
    AnnotationStore store(
        CPString(
            storeOf(definition("A", "<text>old</text>", " id=\"1\"") + definition("B")).c_str()),
        true, false);
    // The new text brings an attribute and new content. Only the content is taken over: the
    // existing element keeps its id="1", and dropped="yes" is lost with the element that carried
    // it.
    ASSERT_TRUE(store.AddOrReplaceAnnotationDefinition(
        CPString(definition("A", "<text>new</text><size>9</size>", " dropped=\"yes\"").c_str())));
    EXPECT_EQ(names(store), (std::vector<std::string>{"A", "B"}));
    // The first change turns a default store into an ordinary one and marks it as modified.
    EXPECT_FALSE(store.IsDefaultAnnotationStore());
    EXPECT_TRUE(store.HasAnnotationStoreBeenModified());
    const CPString xml = store.GetAnnotationStoreXml();
    // Compares the exact layout: lines end in \r\n and each level is indented by one tab. B
    // follows unchanged, which shows that A was replaced where it stood and not moved to the end.
    EXPECT_EQ(text(xml), kDeclaration + "<AnnotationStore " + kAttributes +
                             ">\r\n\t<AnnotationDefinition id=\"1\">\r\n\t\t<annotation>\r\n"
                             "\t\t\t<annotation-name-api>A</annotation-name-api>\r\n"
                             "\t\t\t<text>new</text>\r\n\t\t\t<size>9</size>\r\n"
                             "\t\t</annotation>\r\n\t</AnnotationDefinition>\r\n"
                             "\t<AnnotationDefinition>\r\n\t\t<annotation>\r\n"
                             "\t\t\t<annotation-name-api>B</annotation-name-api>\r\n"
                             "\t\t\t<text>t</text>\r\n\t\t</annotation>\r\n"
                             "\t</AnnotationDefinition>\r\n</AnnotationStore>");
    expectPeerReads(xml);

    // A new name goes last, in a definition element of its own.
    ASSERT_TRUE(store.AddOrReplaceAnnotationDefinition(CPString(definition("C").c_str())));
    EXPECT_EQ(names(store), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_NE(text(store.GetAnnotationStoreXml())
                  .find("<AnnotationDefinition>\r\n\t\t<annotation>\r\n"
                        "\t\t\t<annotation-name-api>C</annotation-name-api>"),
              std::string::npos);
}

TEST_F(AnnotationStoreTest, AFetchedDefinitionAddedBackKeepsItsContent) {
    // The xsi prefix is declared on the store's element only; every copy
    // must carry its declaration.
    const std::string stored = storeOf(definition(
        "Größe",
        "<k:mark xmlns:k=\"urn:k\" xsi:type=\"k:Stamp\"><k:at>1 2</k:at></k:mark><!--kept-->"));
    AnnotationStore store(CPString(stored.c_str()), false, false);
    // The same name as in the stored UTF-8 text, here in UTF-16, so the lookup also depends on
    // both being decoded to the same characters.
    const CXString name(u"Gr\u00f6\u00dfe");
    // The fetched text is a document of its own, with the XML declaration and the store's root
    // attributes copied onto the definition element. Without the xsi declaration among them, the
    // xsi:type inside would have an unbound prefix.
    const CPString standalone = store.GetAnnotationDefinitionByName(name);
    // The copy carries the declaration its xsi:type needs (once more).
    EXPECT_EQ(
        text(standalone)
            .rfind(kDeclaration + "<AnnotationDefinition " + kAttributes + ">\r\n\t<annotation", 0),
        0u)
        << text(standalone);
    EXPECT_NE(text(standalone).find("<k:mark xmlns:k=\"urn:k\" xsi:type=\"k:Stamp\">"),
              std::string::npos);
    expectPeerReads(standalone);
    // The node variant returns the inner annotation element and not the AnnotationDefinition
    // around it. The caller owns the copy.
    const KlvUniquePtr<XmlDomNode> copy = store.GetAnnotationDefinitionByNameAsXmlDomNode(name);
    ASSERT_TRUE(copy);
    EXPECT_EQ(utf8(copy->getNodeName()), "annotation");
    // Kept as text from before the change, so that the content after adding the definition back
    // can be compared with it.
    const std::string content = utf8(copy->getXml());
    EXPECT_NE(content.find("<!--kept-->"), std::string::npos) << content;

    // The name is already present, so this replaces the content in place and the list still holds
    // one entry.
    ASSERT_TRUE(store.AddOrReplaceAnnotationDefinition(standalone));
    EXPECT_EQ(names(store), std::vector<std::string>{"Größe"});
    // Fetching again must give the same bytes. Attributes or namespace declarations that piled up
    // with each round trip would show here.
    EXPECT_EQ(text(store.GetAnnotationDefinitionByName(name)), text(standalone));
    EXPECT_EQ(utf8(store.GetAnnotationDefinitionByNameAsXmlDomNode(name)->getXml()), content);
    expectPeerReads(store.GetAnnotationStoreXml());

    EXPECT_TRUE(store.GetAnnotationDefinitionByName(CXString(u"unknown")).isEmpty());
    EXPECT_FALSE(store.GetAnnotationDefinitionByNameAsXmlDomNode(CXString(u"unknown")));
}

TEST_F(AnnotationStoreTest, RefusedRenamesChangeNothing) {
    AnnotationStore store(CPString(storeOf(definition("A") + definition("B")).c_str()), true,
                          false);
    // The store begins as default and unmodified, so a refused change that touched either flag
    // would make the snapshots differ.
    const Snapshot before = snapshot(store);
    struct Case {
        const char16_t* from;
        const char16_t* to;
    };
    // The reasons in turn: the target B is taken; a name cannot be renamed to itself, as it is
    // taken too; Z does not exist; "a" is not "A", because case counts; and a blank target is no
    // name.
    for (const Case& refused : {Case{u"A", u"B"}, Case{u"A", u"A"}, Case{u"Z", u"C"},
                                Case{u"a", u"C"}, Case{u"A", u" "}}) {
        EXPECT_FALSE(store.RenameAnnotationDefinition(CXString(refused.from), CXString(refused.to)))
            << utf8(CXString(refused.from)) << " to " << utf8(CXString(refused.to));
    }
    EXPECT_FALSE(store.DeleteAnnotationDefinitionByName(CXString(u"Z")));
    EXPECT_EQ(snapshot(store), before);

    // After all the refusals a valid rename still works, and only this one changes the flags.
    ASSERT_TRUE(store.RenameAnnotationDefinition(CXString(u"A"), CXString(u"C")));
    EXPECT_FALSE(store.DoesAnnotationExist(CXString(u"A")));
    EXPECT_TRUE(store.DoesAnnotationExist(CXString(u"C")));
    EXPECT_FALSE(store.IsDefaultAnnotationStore());
    EXPECT_TRUE(store.HasAnnotationStoreBeenModified());
    const std::string xml = text(store.GetAnnotationStoreXml());
    EXPECT_NE(xml.find("<annotation-name-api>C</annotation-name-api>"), std::string::npos);
    // C replaces the first definition's name and must still come before B.
    EXPECT_LT(xml.find(">C<"), xml.find(">B<")); // renamed where it stands

    ASSERT_TRUE(store.DeleteAnnotationDefinitionByName(CXString(u"B")));
    EXPECT_EQ(names(store), std::vector<std::string>{"C"});
    // The brackets limit the search to an element whose whole text is B, so a letter B elsewhere
    // in the document does not disturb it.
    EXPECT_EQ(text(store.GetAnnotationStoreXml()).find(">B<"), std::string::npos);
}

TEST_F(AnnotationStoreTest, OfTwoDefinitionsOfOneNameTheSecondOutlivesTheFirst) {
    AnnotationStore deleting(
        CPString(
            storeOf(definition("A", "<text>1</text>") + definition("A", "<text>2</text>")).c_str()),
        false, false);
    // One call removes one definition, the first of that name. The different contents tell the two
    // apart: the one left has the text 2.
    ASSERT_TRUE(deleting.DeleteAnnotationDefinitionByName(CXString(u"A")));
    EXPECT_EQ(names(deleting), std::vector<std::string>{"A"});
    // A name can therefore still exist after a successful delete; a caller who wants it gone has
    // to repeat the call until it returns false.
    EXPECT_TRUE(deleting.DoesAnnotationExist(CXString(u"A")));
    EXPECT_NE(text(deleting.GetAnnotationDefinitionByName(CXString(u"A"))).find("<text>2</text>"),
              std::string::npos);

    AnnotationStore renaming(CPString(storeOf(definition("A") + definition("A")).c_str()), false,
                             false);
    ASSERT_TRUE(renaming.RenameAnnotationDefinition(CXString(u"A"), CXString(u"B")));
    EXPECT_EQ(names(renaming), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(renaming.DoesAnnotationExist(CXString(u"A")));
}

TEST_F(AnnotationStoreTest, ATextThatDoesNotParseIsKeptAsGivenAndRefusesChanges) {
    // The definition of A is complete, but the closing tag of the root is cut off, so the document
    // as a whole is not well formed.
    const std::string broken = "<AnnotationStore>" + definition("A") + "</Annotation";
    AnnotationStore store(CPString(broken.c_str()), false, true);
    // Nothing is taken from the readable part: A is neither listed nor found.
    EXPECT_TRUE(store.GetAnnotationDefinitionNames().empty());
    EXPECT_FALSE(store.DoesAnnotationExist(CXString(u"A")));
    EXPECT_TRUE(store.GetAnnotationDefinitionByName(CXString(u"A")).isEmpty());
    EXPECT_FALSE(store.AddOrReplaceAnnotationDefinition(CPString(definition("B").c_str())));
    EXPECT_FALSE(store.DeleteAnnotationDefinitionByName(CXString(u"A")));
    EXPECT_FALSE(store.RenameAnnotationDefinition(CXString(u"A"), CXString(u"B")));
    // The text comes back byte for byte, without a new declaration or indentation, so data the
    // store cannot read is not lost when it is written out.
    EXPECT_EQ(text(store.GetAnnotationStoreXml()), broken);
    EXPECT_FALSE(store.IsDefaultAnnotationStore());
    // This is the value given to the constructor, not a result of the refused calls.
    EXPECT_TRUE(store.HasAnnotationStoreBeenModified());

    // A definition text that does not parse is refused the same way.
    AnnotationStore good(CPString(storeOf(definition("A")).c_str()), true, false);
    const Snapshot before = snapshot(good);
    // The element is never closed, so the text has no definition to offer. The store itself is
    // sound, and its default flag, its names and its text must all stay as they were.
    EXPECT_FALSE(good.AddOrReplaceAnnotationDefinition(CPString("<AnnotationDefinition>")));
    EXPECT_EQ(snapshot(good), before);
}

// The stores as the driver keeps them: in the user's bag, with the driver's
// default behind the printing one.
class AnnotationStoreInBags : public AnnotationStoreTest {
protected:
    // The order of these members matters: they are initialised from top to bottom, and each of the
    // last three is built from members above it. Moving property or user upwards would hand over
    // objects that do not exist yet.
    MemoryPropertyBag userBag;
    MemoryPropertyBag driverBag;
    SettableCapabilities capabilities;
    KelvoUserPropertyBag user{userBag, capabilities};
    KelvoDriverPropertyBag driver{driverBag};
    AnnotationStoreProperty property{user, driver};
};

TEST_F(AnnotationStoreInBags, OnlyThePrintingStoreFallsBackToTheDriversDefault) {
    // Only the driver's bag holds a store at first; the user's bag is still empty.
    driverBag.putBytes(u"DefaultAnnotationStore.xml", storeOf(definition("Draft")));
    // The argument selects the store: false for printing, true for fax.
    const KlvUniquePtr<AnnotationStore> printing = property.CreateAnnotationStore(false);
    // A store taken from the driver is marked as default, so a caller can tell it from one the
    // user has saved.
    EXPECT_TRUE(printing->IsDefaultAnnotationStore());
    EXPECT_EQ(names(*printing), std::vector<std::string>{"Draft"});

    const KlvUniquePtr<AnnotationStore> fax = property.CreateAnnotationStore(true);
    // The fax store does not take over Draft and is not marked as default, although the user has
    // no fax store either.
    EXPECT_FALSE(fax->IsDefaultAnnotationStore());
    EXPECT_FALSE(fax->HasAnnotationStoreBeenModified());
    EXPECT_TRUE(text(fax->GetAnnotationStoreXml()).rfind(kDeclaration + "<AnnotationStore ", 0) ==
                0);
    // The one call comes from the printing store. Creating the fax store did not even look at the
    // driver's default.
    EXPECT_EQ(driverBag.calls(u"DefaultAnnotationStore.xml"), 1);

    // Once the user has a printing store of their own, it takes the place of the driver's, which
    // is still in its bag, and the default mark is gone.
    userBag.putBytes(u"AnnotationStore", storeOf(definition("Mine")));
    const KlvUniquePtr<AnnotationStore> own = property.CreateAnnotationStore(false);
    EXPECT_FALSE(own->IsDefaultAnnotationStore());
    EXPECT_EQ(names(*own), std::vector<std::string>{"Mine"});
}

TEST_F(AnnotationStoreInBags, AFaxStoreWithoutDataIsEmpty) {
    const KlvUniquePtr<AnnotationStore> fax = property.CreateAnnotationStore(true);
    EXPECT_FALSE(fax->IsDefaultAnnotationStore());
    // The fax name is looked up once in the user's bag, and the absence of data is accepted
    // without a second attempt.
    EXPECT_EQ(userBag.calls(u"AnnotationStoreFax"), 1);
    EXPECT_EQ(driverBag.calls(u"DefaultAnnotationStore.xml"), 0);
    // Unparsed, the text is the empty one it was made from.
    EXPECT_EQ(names(*fax), std::vector<std::string>{});
}

TEST_F(AnnotationStoreInBags, OnlyAModifiedStoreIsWrittenAndItReadsBackTheSame) {
    userBag.putBytes(u"AnnotationStoreFax", storeOf(definition("Fax")));
    const KlvUniquePtr<AnnotationStore> store = property.CreateAnnotationStore(true);
    // The store was read and not changed, so the write is refused and returns false.
    EXPECT_FALSE(property.WriteAnnotationStore(true, *store));
    EXPECT_EQ(userBag.calls(u"AnnotationStoreFax"), 1); // the read only

    ASSERT_TRUE(store->AddOrReplaceAnnotationDefinition(CPString(definition("Cover").c_str())));
    ASSERT_TRUE(property.WriteAnnotationStore(true, *store));
    // The bag counts reads and writes together: one for creating the store and one for this write.
    EXPECT_EQ(userBag.calls(u"AnnotationStoreFax"), 2);
    // The fax flag must choose the name for the write as well; otherwise the printing store would
    // be overwritten with fax definitions.
    EXPECT_EQ(userBag.calls(u"AnnotationStore"), 0);
    const std::optional<ByteBuffer> written = userBag.bytes(u"AnnotationStoreFax");
    ASSERT_TRUE(written);
    // The size is passed along because the bytes in the bag need not end in a terminator.
    const CPString writtenText(reinterpret_cast<const char*>(written->data()), written->size());
    EXPECT_EQ(text(writtenText), text(store->GetAnnotationStoreXml()));
    expectPeerReads(writtenText);
    // A second write of the same object would therefore write again.
    EXPECT_TRUE(store->HasAnnotationStoreBeenModified()); // writing keeps the flags

    const KlvUniquePtr<AnnotationStore> reread = property.CreateAnnotationStore(true);
    EXPECT_EQ(names(*reread), (std::vector<std::string>{"Fax", "Cover"}));
    // Reading the written text and writing it out once more gives the same bytes, so repeated
    // saves do not let the document grow or drift.
    EXPECT_EQ(text(reread->GetAnnotationStoreXml()), text(writtenText));
}

TEST_F(AnnotationStoreInBags, NothingIsWrittenWhenTheUserPropertiesAreReadOnly) {
    // Shares the bag and the capabilities with the ordinary user object and differs only in this
    // one answer, so a different outcome can come from nothing else.
    struct ReadOnlyUser : KelvoUserPropertyBag {
        using KelvoUserPropertyBag::KelvoUserPropertyBag;
        bool AreUserPropertiesWritable() const override { return false; }
    } readOnly{userBag, capabilities};
    AnnotationStoreProperty readOnlyProperty(readOnly, driver);
    // Made as modified with an empty text, so the store itself gives no reason to skip the write;
    // only the read-only properties can stop it.
    const AnnotationStore changed(CPString(), false, true);
    EXPECT_FALSE(readOnlyProperty.WriteAnnotationStore(false, changed));
    // The count is zero because the refusal comes before the bag is touched at all, not from a
    // failed attempt to write.
    EXPECT_EQ(userBag.calls(u"AnnotationStore"), 0);
    // A store made modified writes its text even before any change.
    EXPECT_TRUE(property.WriteAnnotationStore(false, changed));
    // The same store goes through the writable user and reaches the bag once, which confirms that
    // the refusal above was not caused by the store.
    EXPECT_EQ(userBag.calls(u"AnnotationStore"), 1);
}

} // namespace
