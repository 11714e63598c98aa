// Finding the job print ticket of XPS and OpenXPS packages read through the
// ZIP reader: the relationships followed, the types in any case, tickets and
// relationships in pieces, entries that come before the relationships that
// lead to them, and relationships parts the XML reader refuses.
#include "compression/XpsPackage.h"

#include "XpsTestSupport.h"
#include "ZipTestSupport.h"
#include "platform/machine/FaultInjection.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

namespace ct = corvane::testing;
using ct::bytesOf;
using ct::relationshipsPart;
using ct::ZipBuilder;

const std::string kTicket = "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/"
                            "2003/08/printing/printschemaframework\" version=\"1\"/>";

struct Entry {
    std::string name;
    std::string data;
};

class XpsPackageTest : public corvane::testing::FreshMachineTest {
protected:
    // Packs the entries in the given order, which is the order the search meets them in. The
    // result holds the ticket and the number of entries read when it was found, or -1 if there was
    // none. Each call writes the same file again, so one test can search several packages in turn.
    ct::TicketSearch search(const std::vector<Entry>& entries) {
        ZipBuilder zip;
        for (const Entry& entry : entries) {
            zip.add({entry.name, bytesOf(entry.data), 8});
        }
        const auto path = machineFolder() / "job.xps";
        ct::writeFile(path, zip.endWithCentralDirectory().bytes());
        return ct::searchTicket(ct::readerPath(path));
    }
    // The tests change entries by position, so the order matters: 1 is the package relationships,
    // 3 the relationships of the sequence and 4 the ticket. As the fifth entry the ticket is
    // normally found after 5. The two entries behind it show that the search does not wait for the
    // end.
    static std::vector<Entry> package(std::string_view fixedRepresentation,
                                      std::string_view printTicket) {
        return {
            {"[Content_Types].xml", "<Types/>"},
            {"_rels/.rels", relationshipsPart(fixedRepresentation, "/FixedDocumentSequence.fdseq")},
            {"FixedDocumentSequence.fdseq", "<FixedDocumentSequence/>"},
            {"_rels/FixedDocumentSequence.fdseq.rels",
             relationshipsPart(printTicket, "/Metadata/Job_PT.xml")},
            {"Metadata/Job_PT.xml", kTicket},
            {"Documents/1/FixedDocument.fdoc", "<FixedDocument/>"},
            {"Documents/1/Pages/1.fpage", "<FixedPage/>"}};
    }
};

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

TEST_F(XpsPackageTest, TheTicketOfAnXpsPackageIsReturnedRightAfterItsEntry) {
    const ct::TicketSearch found =
        search(package(ct::kXpsFixedRepresentation, ct::kXpsPrintTicket));
    EXPECT_EQ(found.ticket, bytesOf(kTicket));
    EXPECT_EQ(found.foundAfterEntries, 5);
}

TEST_F(XpsPackageTest, OpenXpsTypesAndTypesInUpperCaseAreFollowedAlike) {
    EXPECT_EQ(search(package(ct::kOxpsFixedRepresentation, ct::kOxpsPrintTicket)).ticket,
              bytesOf(kTicket));
    // The fixed representation is of the XPS kind and the ticket of the OpenXPS kind, so the two
    // families may also be mixed within one package.
    EXPECT_EQ(search(package(upper(ct::kXpsFixedRepresentation), upper(ct::kOxpsPrintTicket)))
                  .foundAfterEntries,
              5);
}

TEST_F(XpsPackageTest, ATicketInPiecesIsReturnedOnlyAfterItsLastPiece) {
    std::vector<Entry> entries = package(ct::kXpsFixedRepresentation, ct::kXpsPrintTicket);
    // The whole ticket makes room for its first piece at the same position, and the last piece
    // goes to the very end. That gives 7 - 1 + 1 + 1 = 8 entries, and the ticket is found only
    // after the eighth.
    entries.erase(entries.begin() + 4);
    const std::size_t half = kTicket.size() / 2;
    entries.insert(entries.begin() + 4, {"Metadata/Job_PT.xml/[0].piece", kTicket.substr(0, half)});
    entries.push_back({"Metadata/Job_PT.xml/[1].last.piece", kTicket.substr(half)});
    const ct::TicketSearch found = search(entries);
    EXPECT_EQ(found.ticket, bytesOf(kTicket));
    EXPECT_EQ(found.foundAfterEntries, static_cast<int>(entries.size()));
}

TEST_F(XpsPackageTest, RelationshipsThatCameBeforeThePartsLeadingToThemStillLeadToTheTicket) {
    // The ticket and the sequence's relationships come first, the package
    // relationships last.
    const std::vector<Entry> entries = {
        {"Metadata/Job_PT.xml", kTicket},
        {"_rels/FixedDocumentSequence.fdseq.rels",
         relationshipsPart(ct::kXpsPrintTicket, "/Metadata/Job_PT.xml")},
        {"FixedDocumentSequence.fdseq", "<FixedDocumentSequence/>"},
        {"_rels/.rels",
         relationshipsPart(ct::kXpsFixedRepresentation, "FixedDocumentSequence.fdseq")},
        {"Documents/1/Pages/1.fpage", "<FixedPage/>"}};
    const ct::TicketSearch found = search(entries);
    EXPECT_EQ(found.ticket, bytesOf(kTicket));
    // Nothing leads to the ticket until the fourth entry, the package relationships, connects the
    // chain. Parts read earlier must have been kept for that. The target there has no leading
    // slash and still names the sequence.
    EXPECT_EQ(found.foundAfterEntries, 4);
}

TEST_F(XpsPackageTest, PackageRelationshipsInPiecesAreReadAsFarAsTheyGo) {
    const std::string rels =
        relationshipsPart(ct::kXpsFixedRepresentation, "/FixedDocumentSequence.fdseq");
    // Cutting before the closing tag leaves a first piece that is not a finished document but
    // holds the whole relationship. The rest comes as the last entry, so a search that waited for
    // it would give 8, not 5.
    const std::size_t cut = rels.find("</Relationships>");
    std::vector<Entry> entries = package(ct::kXpsFixedRepresentation, ct::kXpsPrintTicket);
    entries[1] = {"_rels/.rels/[0].piece", rels.substr(0, cut)};
    entries.push_back({"_rels/.rels/[1].last.piece", rels.substr(cut)});
    EXPECT_EQ(search(entries).foundAfterEntries, 5) << "the first piece holds the relationship";
}

TEST_F(XpsPackageTest, ARelationshipsPartWithADocumentTypeOrAnEntityIsRefused) {
    const std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE Relationships [<!ENTITY pt "
                                "\"/Metadata/Job_PT.xml\">]>";
    std::string withEntity = relationshipsPart(ct::kXpsPrintTicket, "&pt;");
    // Whatever stands before the root element is dropped, because the new prolog brings its own
    // XML declaration and a second one would not be well-formed. If the entity were expanded, its
    // text would name the ticket and the search would give 5.
    withEntity = doctype + withEntity.substr(withEntity.find("<Relationships"));
    std::vector<Entry> entries = package(ct::kXpsFixedRepresentation, ct::kXpsPrintTicket);
    entries[3].data = withEntity;
    EXPECT_EQ(search(entries).foundAfterEntries, -1);

    // The same reference without a document type: the entity is not declared anywhere, so the part
    // cannot be read either.
    std::string undeclared = relationshipsPart(ct::kXpsPrintTicket, "&pt;");
    entries[3].data = undeclared;
    EXPECT_EQ(search(entries).foundAfterEntries, -1);

    std::string packageRels =
        relationshipsPart(ct::kXpsFixedRepresentation, "/FixedDocumentSequence.fdseq");
    entries = package(ct::kXpsFixedRepresentation, ct::kXpsPrintTicket);
    // The relationship itself is plain and correct here, so the document type alone is what makes
    // the search fail.
    entries[1].data = "<!DOCTYPE Relationships SYSTEM \"http://127.0.0.1:9/rels.dtd\">" +
                      packageRels.substr(packageRels.find("<Relationships"));
    EXPECT_EQ(search(entries).foundAfterEntries, -1);
}

TEST_F(XpsPackageTest, ARelationshipsPartThatCannotBeReadLeavesTheStateUntilItChangesAgain) {
    const std::string rels =
        relationshipsPart(ct::kXpsFixedRepresentation, "/FixedDocumentSequence.fdseq");
    const std::size_t cut = rels.find("</Relationships>");
    std::vector<Entry> entries = package(ct::kXpsFixedRepresentation, ct::kXpsPrintTicket);
    {
        // The relationships arrive whole in this package, so they are not read a second time after
        // the failure and the chain never starts.
        win::machine::ScopedFailure failure("CreateXmlReader", win::ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(search(entries).foundAfterEntries, -1);
    }
    // In pieces, the next piece is another chance to read it.
    entries[1] = {"_rels/.rels/[0].piece", rels.substr(0, cut)};
    entries.insert(entries.begin() + 2, {"_rels/.rels/[1].last.piece", rels.substr(cut)});
    // The failure strikes only the first reader created, which is the one for the first piece. The
    // second piece triggers another read, and that one succeeds. Splitting the relationships moved
    // the ticket from fifth to sixth place, hence the 6.
    win::machine::ScopedFailure failure("CreateXmlReader", win::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(search(entries).foundAfterEntries, 6);
}

// Both links of the chain are needed, so an unknown type is tried in each of them while the other
// stays right.
TEST_F(XpsPackageTest, WithoutAWantedRelationshipThereIsNoTicket) {
    EXPECT_EQ(search(package("http://example.com/other", ct::kXpsPrintTicket)).foundAfterEntries,
              -1);
    EXPECT_EQ(
        search(package(ct::kXpsFixedRepresentation, "http://example.com/other")).foundAfterEntries,
        -1);
}

} // namespace
