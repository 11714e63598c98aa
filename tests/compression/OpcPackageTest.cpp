// OPC parts and packages: normalized names, whole parts and interleaved
// pieces with the note for a missing one, callbacks, and which parts a
// package watches.
#include "compression/OpcPackage.h"
#include "compression/ZipDataReader.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string utf8Of(const CXString& text) {
    // The string is built up to the first zero char, so this relies on the returned bytes being
    // zero-terminated.
    const std::vector<char> bytes = text.GetAsUtf8();
    return std::string(bytes.data());
}

ByteBuffer bytesOf(std::string_view text) {
    return ByteBuffer(text.begin(), text.end());
}

// Widens each character by a zero high byte, which is right for ASCII input only.
ByteBuffer utf16LeOf(std::string_view ascii) {
    ByteBuffer bytes;
    for (char c : ascii) {
        bytes.push_back(static_cast<unsigned char>(c));
        bytes.push_back(0);
    }
    return bytes;
}

// Normalizing keeps a piece suffix, while the name taken from a logical item drops it. An item
// that is nothing but a piece suffix therefore names no part and gives an empty string. The
// relationships name puts _rels before the last segment and .rels after it. A backslash does not
// separate segments, and an empty name stays empty without gaining a slash.
TEST(OpcPart, NamesAreNormalizedToALeadingSlashAndLowerCase) {
    struct Case {
        const char* name;
        const char* normalized;
        const char* fromItem;
        const char* relationships;
    };
    for (const Case& c :
         {Case{"Documents/1/FixedDocument.fdoc", "/documents/1/fixeddocument.fdoc",
               "/documents/1/fixeddocument.fdoc", "/documents/1/_rels/fixeddocument.fdoc.rels"},
          Case{"/FixedDocumentSequence.fdseq", "/fixeddocumentsequence.fdseq",
               "/fixeddocumentsequence.fdseq", "/_rels/fixeddocumentsequence.fdseq.rels"},
          Case{"Documents/1/Pages/1.fpage/[0].piece", "/documents/1/pages/1.fpage/[0].piece",
               "/documents/1/pages/1.fpage", "/documents/1/pages/1.fpage/_rels/[0].piece.rels"},
          Case{"[1].last.piece", "/[1].last.piece", "", "/_rels/[1].last.piece.rels"},
          Case{"a\\B", "/a\\b", "/a\\b", "/_rels/a\\b.rels"}, Case{"", "", "", ""}}) {
        EXPECT_EQ(utf8Of(OpcPart::NormalizePartName(CXString(c.name))), c.normalized) << c.name;
        EXPECT_EQ(utf8Of(OpcPart::GetNormalizedPartNameFromLogicalItemName(CXString(c.name))),
                  c.fromItem)
            << c.name;
        EXPECT_EQ(
            utf8Of(OpcPart::GenerateRelationshipsNormalizedPartNameFromPartName(CXString(c.name))),
            c.relationships)
            << c.name;
    }
}

TEST(OpcPart, SetPartNameRefusesAnEmptyName) {
    OpcPart part(u"/x");
    // A refused name must not leave the part unusable: the next call sets a valid one, and an item
    // spelled with other case and a leading slash is still taken as this part's.
    EXPECT_EQ(part.SetPartNameAndClearData(CXString()), win::E_FAIL);
    EXPECT_EQ(part.SetPartNameAndClearData(CXString("Y.xml")), win::S_OK);
    EXPECT_EQ(part.ProcessPieceOrPart(CXString("/y.XML"), bytesOf("y")), win::S_OK);
    EXPECT_EQ(part.GetCompletePartData(), bytesOf("y"));
}

struct Events {
    std::vector<std::string> seen;
};
// The callbacks are plain functions that can capture nothing, so they find the running test's
// record through this pointer. It is set only between SetUp and TearDown, and a callback run
// outside that span would dereference null.
Events* gEvents = nullptr;
void changed(OpcPackage*, OpcPart*) {
    gEvents->seen.push_back("changed");
}
void completed(OpcPackage*, OpcPart*) {
    gEvents->seen.push_back("completed");
}

class OpcPieces : public ::testing::Test {
protected:
    void SetUp() override { gEvents = &events_; }
    void TearDown() override { gEvents = nullptr; }
    Events events_;
};

TEST_F(OpcPieces, TwoPiecesInEitherOrderMakeThePartCompleteOnlyAfterBoth) {
    // Both orders must give the same result, because the pieces are joined by their index and not
    // by arrival. With the last piece first, <B/> arrives before <A> and the part still reads
    // <A><B/>.
    for (bool lastFirst : {false, true}) {
        events_.seen.clear();
        OpcPart part(u"Documents/1/Pages/1.fpage");
        part.RegisterPartChangedCallback(nullptr, changed, false);
        part.RegisterPartCompletedCallback(nullptr, completed, false);
        const CXString first("Documents/1/Pages/1.fpage/[0].piece");
        const CXString last("Documents/1/Pages/1.fpage/[1].last.piece");
        EXPECT_EQ(
            part.ProcessPieceOrPart(lastFirst ? last : first, bytesOf(lastFirst ? "<B/>" : "<A>")),
            win::S_OK);
        EXPECT_FALSE(part.IsComplete());
        EXPECT_EQ(
            part.ProcessPieceOrPart(lastFirst ? first : last, bytesOf(lastFirst ? "<A>" : "<B/>")),
            win::S_OK);
        EXPECT_TRUE(part.IsComplete());
        EXPECT_EQ(part.GetCompletePartData(), bytesOf("<A><B/>"));
        // Each accepted piece reports a change, and completion is reported once, after the change
        // that brought it about.
        EXPECT_EQ(events_.seen, (std::vector<std::string>{"changed", "changed", "completed"}));
    }
}

TEST_F(OpcPieces, AMissingMiddlePieceLeavesThePartIncompleteWithANoteInItsPlace) {
    OpcPart part(u"/doc.xml");
    ASSERT_EQ(part.ProcessPieceOrPart(CXString("doc.xml/[0].piece"), bytesOf("ab")), win::S_OK);
    // The last piece carries index 2, which fixes the number of pieces at three and makes the gap
    // at 1 known.
    ASSERT_EQ(part.ProcessPieceOrPart(CXString("doc.xml/[2].last.piece"), bytesOf("cd")),
              win::S_OK);
    EXPECT_FALSE(part.IsComplete());
    // The note is in UTF-16 little-endian whatever the encoding of the pieces around it, so the
    // expected bytes mix both. It is not part of the stored data: once piece 1 arrives, the
    // complete data is just ab-cd.
    ByteBuffer expected = bytesOf("ab");
    expected.append(utf16LeOf("\n<!--Note: No data for piece: [1]. It is empty (perhaps "
                              "intentionally), or missing.-->\n"));
    expected.append(bytesOf("cd"));
    EXPECT_EQ(part.GetAllAvailablePiecesAllowingGaps(), expected);
    ASSERT_EQ(part.ProcessPieceOrPart(CXString("doc.xml/[1].piece"), bytesOf("-")), win::S_OK);
    EXPECT_TRUE(part.IsComplete());
    EXPECT_EQ(part.GetCompletePartData(), bytesOf("ab-cd"));
}

TEST_F(OpcPieces, APieceWithoutAUsableIndexIsRefusedAndNotStored) {
    OpcPart part(u"/doc.xml");
    part.RegisterPartChangedCallback(nullptr, changed, false);
    // Six digits, no digits, no brackets, and a letter after the digit. Each is turned down with
    // E_FAIL, so neither data nor a change callback may result.
    for (const char* item : {"doc.xml/[123456].piece", "doc.xml/[].piece", "doc.xml/piece.piece",
                             "doc.xml/[1a].piece"}) {
        EXPECT_EQ(part.ProcessPieceOrPart(CXString(item), bytesOf("x")), win::E_FAIL) << item;
    }
    EXPECT_TRUE(part.GetAllAvailablePiecesAllowingGaps().empty());
    EXPECT_TRUE(events_.seen.empty());
    EXPECT_EQ(part.ProcessPieceOrPart(CXString("doc.xml/[99999].last.piece"), bytesOf("x")),
              win::S_OK)
        << "five digits are an index";
}

TEST_F(OpcPieces, AWholePartIsTakenOnceAndOtherPartsItemsAreLeftAlone) {
    OpcPart part(u"/a.xml");
    part.RegisterPartChangedCallback(nullptr, changed, false);
    part.RegisterPartCompletedCallback(nullptr, completed, false);
    // S_FALSE means the item was left alone, which is not an error: it belongs to another part, or
    // this part already has its data. A piece that comes after the whole part is turned away in
    // the same manner.
    EXPECT_EQ(part.ProcessPieceOrPart(CXString("b.xml"), bytesOf("b")), win::S_FALSE);
    EXPECT_EQ(part.ProcessPieceOrPart(CXString("A.xml"), bytesOf("first")), win::S_OK);
    EXPECT_EQ(part.ProcessPieceOrPart(CXString("a.xml"), bytesOf("again")), win::S_FALSE);
    EXPECT_EQ(part.ProcessPieceOrPart(CXString("a.xml/[0].last.piece"), bytesOf("p")),
              win::S_FALSE);
    EXPECT_EQ(part.GetCompletePartData(), bytesOf("first"));
    EXPECT_EQ(events_.seen, (std::vector<std::string>{"changed", "completed"}));
    part.UnRegisterPartChangedCallbackCallback();
    part.UnRegisterPartCompletedCallback();
    // The part is cleared first, since one that already holds its data ignores a repeated item and
    // runs no callbacks anyway. Without this step the count below would prove nothing about
    // unregistering.
    part.SetPartNameAndClearData(CXString("a.xml"));
    part.ProcessPieceOrPart(CXString("a.xml"), bytesOf("x"));
    EXPECT_EQ(events_.seen.size(), 2u) << "no callbacks after unregistering";
}

class OpcPackageTest : public corvane::testing::FreshMachineTest {
protected:
    // The tests pass items to the package directly, so the reader is there only because the
    // constructor takes one, and its path need not exist.
    ZipDataReader reader_{CXString("/nonexistent/package.zip"), nullptr};
};

TEST_F(OpcPackageTest, WatchesRelationshipsAndContentTypesInAnyCaseAndOthersOnlyWhenAsked) {
    OpcPackage package(reader_);
    package.ProcessPieceOrPart(CXString("[Content_Types].XML"), bytesOf("types"));
    package.ProcessPieceOrPart(CXString("_rels/.rels"), bytesOf("rels"));
    package.ProcessPieceOrPart(CXString("Documents/1/_rels/FixedDocument.fdoc.RELS"),
                               bytesOf("doc rels"));
    package.ProcessPieceOrPart(CXString("Documents/1/FixedDocument.fdoc"), bytesOf("doc"));
    ASSERT_NE(package.TryToGetCompleteWatchedPart(OpcPackage::GetContentTypesNormalizedPartName()),
              nullptr);
    EXPECT_EQ(package.TryToGetCompleteWatchedPart(CXString("/[content_types].xml"))
                  ->GetCompletePartData(),
              bytesOf("types"));
    EXPECT_NE(package.TryToGetCompleteWatchedPart(
                  OpcPackage::GetPackageLevelRelationshipsNormalizedPartName()),
              nullptr);
    EXPECT_NE(
        package.TryToGetCompleteWatchedPart(CXString("/documents/1/_rels/fixeddocument.fdoc.rels")),
        nullptr);
    // The item was processed above but nobody had asked for it, so nothing was kept.
    EXPECT_EQ(package.TryToGetWatchedPart(CXString("/documents/1/fixeddocument.fdoc")), nullptr);

    // Watching starts now and does not bring back the earlier data, so the item has to be
    // processed again. Asking a second time under another spelling returns the same part, not a
    // new one.
    OpcPart* asked = package.AddPartToWatch(CXString("Documents/1/FixedDocument.fdoc"));
    EXPECT_EQ(package.AddPartToWatch(CXString("/documents/1/fixeddocument.fdoc")), asked);
    package.ProcessPieceOrPart(CXString("Documents/1/FixedDocument.fdoc/[0].last.piece"),
                               bytesOf("doc"));
    EXPECT_EQ(package.TryToGetCompleteWatchedPart(CXString("Documents/1/FixedDocument.fdoc")),
              asked);
    // The answer tells whether the part is watched, not whether a callback was set: none was
    // registered here, and the result is still true.
    EXPECT_TRUE(package.UnRegisterPartChangedCallback(CXString("/documents/1/fixeddocument.fdoc")));
    EXPECT_FALSE(package.UnRegisterPartCompletedCallback(CXString("/not/watched")));
}

TEST_F(OpcPackageTest, AnIncompleteWatchedPartIsNotComplete) {
    OpcPackage package(reader_);
    package.ProcessPieceOrPart(CXString("_rels/.rels/[0].piece"), bytesOf("<a"));
    // A piece is enough to start watching a relationships part, under the part's name without the
    // piece suffix. The complete lookup answers null until the last piece is there.
    EXPECT_NE(package.TryToGetWatchedPart(CXString("/_rels/.rels")), nullptr);
    EXPECT_EQ(package.TryToGetCompleteWatchedPart(CXString("/_rels/.rels")), nullptr);
}

} // namespace
