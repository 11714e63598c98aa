// The sequential ZIP reader against ZIP files written by a small oracle
// (ZipTestSupport.h): the header walk, stored and deflated data, the four
// data descriptor forms, refused methods, and files that are still growing.
#include "compression/ZipDataReader.h"

#include "CompressionTestSupport.h"
#include "ZipTestSupport.h"
#include "platform/machine/FaultInjection.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using corvane::testing::appendFile;
using corvane::testing::Descriptor;
using corvane::testing::randomBytes;
using corvane::testing::readerPath;
using corvane::testing::utf8Of;
using corvane::testing::wordyBytes;
using corvane::testing::writeFile;
using corvane::testing::ZipBuilder;
using corvane::testing::ZipEntrySpec;

// Copies the characters without a terminating zero, so the sizes the tests expect are plain
// character counts.
ByteBuffer textBytes(std::string_view text) {
    return ByteBuffer(text.begin(), text.end());
}

// Moves to the next entry and reads it whole; a step that fails fails the
// test, and what was read so far is answered.
ByteBuffer nextEntryContents(ZipDataReader& reader) {
    // The checks here are EXPECT and not ASSERT because a gtest ASSERT returns without a value,
    // which a function with a result cannot do.
    CXString name;
    ByteBuffer read;
    EXPECT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), win::S_OK);
    return read;
}

// Exposes the position, so tests can see where a failed step left it.
class ProbeReader : public ZipDataReader {
public:
    using ZipDataReader::ZipDataReader;
    // Answers -1 when the position cannot be had, which no real offset equals, so a comparison
    // with an expected offset then fails.
    std::int64_t position() {
        win::LARGE_INTEGER at{};
        return GetCurrentFilePosition(at) == win::S_OK ? at.QuadPart : -1;
    }
};

// Answers "still being written" until told otherwise, counting the questions.
class CountingCallbacks final : public IXZipDataReaderCallbacks {
public:
    // The count goes up before the hook runs, and the answer is taken after it. A hook can
    // therefore append to the file, set complete, and have that answered to the very same
    // question.
    int IsDataComplete() override {
        ++calls;
        if (onCall) {
            onCall(calls);
        }
        return complete ? 1 : 0;
    }
    int calls = 0;
    bool complete = false;
    // May stay empty; the questions are then only counted.
    std::function<void(int)> onCall;
};

// Tests that need a file cut short or damaged build the bytes themselves and write them to
// zipFile(). The others hand a builder to writeZip and get back the path in the form the reader
// takes.
class ZipDataReaderTest : public corvane::testing::FreshMachineTest {
protected:
    fs::path zipFile() const { return machineFolder() / "spool.zip"; }
    CXString writeZip(const ZipBuilder& zip) const {
        writeFile(zipFile(), zip.bytes());
        return readerPath(zipFile());
    }
};

// The constructor has no result to report the failed open with, so it shows in each later call.
// The number is E_FAIL (0x80004005) as a signed 32-bit value, written out so that a changed
// constant would be noticed.
TEST_F(ZipDataReaderTest, AnUnopenablePathFailsEveryCall) {
    ZipDataReader reader(readerPath(machineFolder() / "missing.zip"), nullptr);
    CXString name;
    ByteBuffer data;
    EXPECT_EQ(reader.MoveToNextFile(name, nullptr), -2147467259);
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&data), win::E_FAIL);
}

// Each entry is moved to, then read, and the data can be read just once. The second name holds the
// UTF-8 bytes C3 A9, so its conversion to the reader's string type is covered as well.
TEST_F(ZipDataReaderTest, WalksStoredAndDeflatedEntriesWithTheirNamesSizesAndBytes) {
    const ByteBuffer first = textBytes("<Relationships/>");
    const ByteBuffer second = wordyBytes(5000, 1);
    ZipDataReader reader(writeZip(ZipBuilder()
                                      .add({"_rels/.rels", first})
                                      .add({"Doc/\xC3\xA9t\xC3\xA9.xml", second, 8})
                                      .endWithCentralDirectory()),
                         nullptr);
    CXString name;
    int size = -1;
    ByteBuffer data;
    ASSERT_EQ(reader.MoveToNextFile(name, &size), win::S_OK);
    EXPECT_EQ(utf8Of(name), "_rels/.rels");
    // "<Relationships/>" is 16 characters long, and the size is known from the header before any
    // data is read.
    EXPECT_EQ(size, 16);
    ASSERT_EQ(reader.GetContentsOfCurrentFile(&data), win::S_OK);
    EXPECT_EQ(data, first);
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&data), win::E_FAIL) << "the data was passed";
    ASSERT_EQ(reader.MoveToNextFile(name, &size), win::S_OK);
    EXPECT_EQ(utf8Of(name), "Doc/\xC3\xA9t\xC3\xA9.xml");
    EXPECT_EQ(size, 5000);
    ASSERT_EQ(reader.GetContentsOfCurrentFile(&data), win::S_OK);
    EXPECT_EQ(data, second);
    // What follows the last entry is not a local file header, so the end of the walk is reported
    // as E_FAIL and not by a code of its own.
    EXPECT_EQ(reader.MoveToNextFile(name, &size), win::E_FAIL) << "the central directory";
}

// No contents are read before the last entry, so each move has to pass the previous entry by
// itself: a.bin by its size, b.xml and c.bin by finding where their data and descriptors end. A
// skip that is off by a byte would miss the next header.
TEST_F(ZipDataReaderTest, EntriesNotReadAreSkippedByTheirSizesOrTheirEnds) {
    const ByteBuffer last = textBytes("last");
    ZipDataReader reader(writeZip(ZipBuilder()
                                      .add({"a.bin", randomBytes(7000, 2)})
                                      .add({"b.xml", wordyBytes(9000, 3), 8, Descriptor::Signed})
                                      .add({"c.bin", randomBytes(3000, 4), 0, Descriptor::Plain})
                                      .add({"d.txt", last})
                                      .endWithCentralDirectory()),
                         nullptr);
    CXString name;
    for (const char* expected : {"a.bin", "b.xml", "c.bin", "d.txt"}) {
        ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK) << expected;
        EXPECT_EQ(utf8Of(name), expected);
    }
    ByteBuffer data;
    ASSERT_EQ(reader.GetContentsOfCurrentFile(&data), win::S_OK);
    EXPECT_EQ(data, last);
}

// One way of writing an entry, shared by the descriptor tests and the growing file tests. The
// label becomes the name of the test instance.
struct DescriptorCase {
    const char* label;
    Descriptor descriptor;
    bool zip64;
    std::uint16_t method;
    // Set for a ZIP64 entry whose descriptor nevertheless has 32-bit sizes, so the reader cannot
    // tell the descriptor's length from the ZIP64 mark alone.
    bool narrowSizes = false;
    std::uint16_t version = 0;
};

class ZipDataDescriptorTest : public ZipDataReaderTest,
                              public ::testing::WithParamInterface<DescriptorCase> {};

// Both entries use the descriptor form under test. The end of the first is therefore followed by
// another local header and the end of the second by the central directory, and the reader must
// recognise each.
TEST_P(ZipDataDescriptorTest, TheDescriptorIsNotPartOfTheDataAndTheWalkGoesOn) {
    const DescriptorCase& c = GetParam();
    // Data that ends in bytes a descriptor would have, so a wrong length shows.
    ByteBuffer data = randomBytes(5000, 7);
    const ByteBuffer next = textBytes("next entry");
    ZipDataReader reader(
        writeZip(ZipBuilder()
                     .add({"first.bin", data, c.method, c.descriptor, c.zip64, 0, c.narrowSizes})
                     .add({"second.txt", next, 0, c.descriptor, c.zip64, 0, c.narrowSizes})
                     .endWithCentralDirectory()),
        nullptr);
    CXString name;
    ByteBuffer read;
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    ASSERT_EQ(reader.GetContentsOfCurrentFile(&read), win::S_OK);
    // Compared before the bytes, because the difference names the mistake: a 16-byte descriptor
    // taken for data would give 5016 instead of 5000.
    EXPECT_EQ(read.size(), data.size());
    EXPECT_EQ(read, data);
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(utf8Of(name), "second.txt");
    ASSERT_EQ(reader.GetContentsOfCurrentFile(&read), win::S_OK);
    EXPECT_EQ(read, next);
    EXPECT_EQ(reader.MoveToNextFile(name, nullptr), win::E_FAIL);
}

// The numbers in the labels are descriptor lengths. CRC and two 32-bit sizes make 4 + 4 + 4 = 12,
// two 64-bit sizes make 4 + 8 + 8 = 20, and a leading signature adds 4 to either, giving 16 and
// 24. KnownZip64Sizes has no descriptor at all.
INSTANTIATE_TEST_SUITE_P(
    Forms, ZipDataDescriptorTest,
    ::testing::Values(
        DescriptorCase{"Stored12", Descriptor::Plain, false, 0},
        DescriptorCase{"Stored16", Descriptor::Signed, false, 0},
        DescriptorCase{"StoredZip64Of20", Descriptor::Plain, true, 0},
        DescriptorCase{"StoredZip64Of24", Descriptor::Signed, true, 0},
        DescriptorCase{"Deflated12", Descriptor::Plain, false, 8},
        DescriptorCase{"Deflated16", Descriptor::Signed, false, 8},
        DescriptorCase{"DeflatedZip64Of20", Descriptor::Plain, true, 8},
        DescriptorCase{"DeflatedZip64Of24", Descriptor::Signed, true, 8},
        DescriptorCase{"KnownZip64Sizes", Descriptor::None, true, 0},
        DescriptorCase{"StoredZip64WithNarrowSizesOf12", Descriptor::Plain, true, 0, true},
        DescriptorCase{"StoredZip64WithNarrowSizesOf16", Descriptor::Signed, true, 0, true},
        DescriptorCase{"DeflatedZip64WithNarrowSizesOf12", Descriptor::Plain, true, 8, true},
        DescriptorCase{"DeflatedZip64WithNarrowSizesOf16", Descriptor::Signed, true, 8, true}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(ZipDataReaderTest, AVersionOtherThan45KeepsThe32BitDescriptor) {
    // Version 46 is not ZIP64 here: a 16-byte signed descriptor, not 24.
    const ByteBuffer data = randomBytes(1000, 9);
    // The 46 goes into the header's version field while the zip64 flag stays false, so the builder
    // writes 32-bit sizes. A reader that took every version from 45 up as ZIP64 would look for the
    // wrong descriptor.
    ZipEntrySpec spec{"x.bin", data, 0, Descriptor::Signed, false, 46};
    ZipDataReader reader(writeZip(ZipBuilder().add(spec).endWithCentralDirectory()), nullptr);
    EXPECT_EQ(nextEntryContents(reader), data);
}

// The end of a stored entry with a descriptor has to be searched for in the data, and a header
// signature alone is no proof of it. Both imitations must be rejected and kept as data.
TEST_F(ZipDataReaderTest, HeaderSignaturesThatFailTheSanityCheckDoNotEndAStoredEntry) {
    // "PK\3\4" followed by version needed 100, then by an unsupported method.
    ByteBuffer data = textBytes("before ");
    // The fields are little-endian: 64 00 is version 100, and in the second header 14 00 is the
    // acceptable version 20, but 0C 00 is method 12. Each imitation thus fails on a different
    // field.
    const ByteBuffer fake = corvane::testing::bufferFromHex(
        "50 4B 03 04 64 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        " 50 4B 03 04 14 00 00 00 0C 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00");
    data.insert(data.end(), fake.begin(), fake.end());
    // Real data after the imitations makes a stop at either of them show as a result that is too
    // short.
    const ByteBuffer tail = textBytes(" after");
    data.insert(data.end(), tail.begin(), tail.end());
    ZipDataReader reader(
        writeZip(ZipBuilder().add({"s.bin", data, 0, Descriptor::Plain}).endWithCentralDirectory()),
        nullptr);
    EXPECT_EQ(nextEntryContents(reader), data);
}

// The inner package holds genuine local headers and a central directory, which no sanity check
// could reject. Only the size in the outer header tells where the entry ends.
TEST_F(ZipDataReaderTest, AStoredEntryOfKnownSizeHoldingAPackageIsReadWhole) {
    const ByteBuffer inner = ZipBuilder()
                                 .add({"inner.txt", textBytes("inside")})
                                 .add({"more.txt", textBytes("more")})
                                 .endWithCentralDirectory()
                                 .bytes();
    ZipDataReader reader(writeZip(ZipBuilder()
                                      .add({"embedded.zip", inner})
                                      .add({"after.txt", textBytes("after")})
                                      .endWithCentralDirectory()),
                         nullptr);
    EXPECT_EQ(nextEntryContents(reader), inner);
    // The next entry has to be the outer after.txt; a reader that stopped inside the embedded
    // package would find more.txt here.
    CXString name;
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(utf8Of(name), "after.txt");
}

TEST_F(ZipDataReaderTest, AKnownEmptyEntryIsSFalseAndStaysCurrent) {
    ZipDataReader reader(writeZip(ZipBuilder()
                                      .add({"empty.txt", ByteBuffer()})
                                      .add({"empty.xml", ByteBuffer(), 8})
                                      .add({"full.txt", textBytes("x")})
                                      .endWithCentralDirectory()),
                         nullptr);
    CXString name;
    // Starts with old contents to show that reading an empty entry clears the buffer instead of
    // leaving it untouched.
    ByteBuffer read = textBytes("old");
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    // The literal 1 is S_FALSE, written out once so that the value itself is pinned.
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), 1);
    EXPECT_TRUE(read.empty());
    // An entry with data answers E_FAIL on a second read, but an empty one gives the same answer
    // again.
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), win::S_FALSE) << "not marked passed";
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), win::S_FALSE);
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(utf8Of(name), "full.txt");
}

// These methods are refused while the header is read, so the entry never becomes current. The
// refused header is not skipped either: the position stays at its start, and each further move
// meets it again.
TEST_F(ZipDataReaderTest, MethodsOneAndTwelveFailAtTheHeaderAndTheNextCallTriesItAgain) {
    for (std::uint16_t method : {1, 12}) {
        ZipEntrySpec refused{"bad.bin", textBytes("data"), 0};
        ByteBuffer bytes = ZipBuilder().add({"ok.txt", textBytes("ok")}).bytes();
        // The first builder writes no central directory, so the second header begins exactly where
        // the first ZIP's bytes end.
        const std::size_t badAt = bytes.size();
        bytes.append(ZipBuilder().add(refused).bytes());
        // The method is at offset 8 of a local header. Patching its low byte is enough, as both
        // values fit in one byte and the entry was built as stored, method 0.
        bytes[badAt + 8] = static_cast<unsigned char>(method);
        writeFile(zipFile(), bytes);
        ProbeReader reader(readerPath(zipFile()), nullptr);
        CXString name;
        ByteBuffer read;
        ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
        EXPECT_EQ(reader.MoveToNextFile(name, nullptr), win::E_FAIL) << method;
        EXPECT_EQ(reader.position(), static_cast<std::int64_t>(badAt)) << method;
        // The failed move has already left ok.txt, so its contents cannot be read any more.
        EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), win::E_FAIL) << "no current entry";
        EXPECT_EQ(reader.MoveToNextFile(name, nullptr), win::E_FAIL) << method;
        EXPECT_EQ(reader.position(), static_cast<std::int64_t>(badAt)) << method;
    }
}

// Method 9 passes the header check and is refused only when the contents are asked for, unlike
// methods 1 and 12. The entry's name and size are known by then, so a caller can move past it.
TEST_F(ZipDataReaderTest, Deflate64IsRefusedAndAnEntryOfKnownSizeCanStillBeSkipped) {
    ByteBuffer bytes = ZipBuilder().add({"font.odttf", wordyBytes(2000, 5), 8}).bytes();
    bytes[8] = 9;
    bytes.append(ZipBuilder().add({"next.txt", textBytes("next")}).bytes());
    writeFile(zipFile(), bytes);
    ProbeReader reader(readerPath(zipFile()), nullptr);
    CXString name;
    ByteBuffer read;
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    // After a successful move the position is at the first byte of the data, right behind the
    // header.
    const std::int64_t dataStart = reader.position();
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), win::E_FAIL);
    EXPECT_TRUE(read.empty());
    // The refusal must leave the position alone, since the skip that follows counts the entry's
    // size from here.
    EXPECT_EQ(reader.position(), dataStart);
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(utf8Of(name), "next.txt");
}

TEST_F(ZipDataReaderTest, ADeflatedEntryLargerThanTheOutputWindowIsReadWhole) {
    ByteBuffer data = wordyBytes(400000, 11);
    // Random bytes hardly shrink, so the compressed input is long as well, not just the output.
    // Both sides have to be handled in several portions.
    data.append(randomBytes(70000, 12));
    ZipDataReader reader(writeZip(ZipBuilder().add({"big.xml", data, 8}).endWithCentralDirectory()),
                         nullptr);
    EXPECT_EQ(nextEntryContents(reader), data);
}

TEST_F(ZipDataReaderTest, AnInflateFailureKeepsTheEntryCurrentForARetry) {
    const ByteBuffer data = wordyBytes(20000, 13);
    ProbeReader reader(writeZip(ZipBuilder().add({"p.xml", data, 8}).endWithCentralDirectory()),
                       nullptr);
    CXString name;
    ByteBuffer read;
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    const std::int64_t dataStart = reader.position();
    {
        // The failure lasts until the end of this block, so the second read runs with a working
        // inflate.
        win::machine::ScopedFailure failure("inflate", 3);
        EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), win::E_FAIL);
    }
    // The failed read went back to the start of the data. The retry then inflates from the
    // beginning and must not add to output left over from the first attempt.
    EXPECT_EQ(reader.position(), dataStart);
    ASSERT_EQ(reader.GetContentsOfCurrentFile(&read), win::S_OK);
    EXPECT_EQ(read, data);
}

TEST_F(ZipDataReaderTest, CorruptDeflateDataFails) {
    ByteBuffer bytes = ZipBuilder().add({"c.xml", wordyBytes(3000, 14), 8}).bytes();
    // The fixed part of the header is 30 bytes and the name "c.xml" takes 5, so the compressed
    // data starts at offset 35.
    const std::size_t dataAt = 30 + 5;
    // Deflate reads bits from the low end: in 0xFF the first bit marks a final block and the next
    // two, 11, give type 3.
    bytes[dataAt] = 0xFF; // block type 3 does not exist
    writeFile(zipFile(), bytes);
    ZipDataReader reader(readerPath(zipFile()), nullptr);
    CXString name;
    ByteBuffer read;
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), win::E_FAIL);
}

// Only what follows the last dot counts, so font.ttf.bak is no font although .ttf occurs in it,
// and a name without a dot is never a match.
TEST_F(ZipDataReaderTest, FontsAndBitmapsAreKnownByTheirLastExtensionInAnyCase) {
    struct Case {
        const char* name;
        bool expected;
    };
    for (const Case& c :
         {Case{"a/B.TTF", true}, Case{"font.ttf.bak", false}, Case{"Resources/x.odttf", true},
          Case{"i.JPeG", true}, Case{"scan.tif", true}, Case{"page.fpage", false},
          Case{"noextension", false}, Case{"p.wpd", true}}) {
        // One header is enough here, as the answer depends on the current entry's name and the
        // data is not read.
        ZipDataReader reader(writeZip(ZipBuilder().add({c.name, textBytes("x")})), nullptr);
        CXString name;
        ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
        EXPECT_EQ(reader.IsCurrentFileAFontOrBitmapResource(), c.expected) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Files still being written

class GrowingZipTest : public ZipDataReaderTest,
                       public ::testing::WithParamInterface<DescriptorCase> {};

// The reader has to keep its progress between two calls, including the state of a half-finished
// inflate. The same reader object is used throughout, while the file under it is first cut, then
// spoiled, then completed.
TEST_P(GrowingZipTest, ACutEntryIsPendingAndARetryAfterTheRestCameGoesOnFromWhereItStopped) {
    const DescriptorCase& c = GetParam();
    ByteBuffer data = wordyBytes(600000, 21);
    data.append(randomBytes(100000, 22));
    const ByteBuffer whole = ZipBuilder()
                                 .add({"part.bin", data, c.method, c.descriptor, c.zip64})
                                 .add({"z.txt", textBytes("z")})
                                 .endWithCentralDirectory()
                                 .bytes();
    // With 700000 bytes of data in the first entry, the middle of the file lies well inside that
    // entry, behind its header and before its end.
    const std::size_t cut = whole.size() / 2;
    writeFile(zipFile(), ByteBuffer(whole.begin(), whole.begin() + cut));
    CountingCallbacks callbacks;
    ZipDataReader reader(readerPath(zipFile()), &callbacks);
    CXString name;
    ByteBuffer read;
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    // 0x8000000A is E_PENDING: more data may still come, so the caller should try again later,
    // whereas E_FAIL would mean that the entry is bad.
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), static_cast<win::HRESULT>(0x8000000Au));
    EXPECT_GT(callbacks.calls, 0);
    // The callbacks keep answering that the file is incomplete, so the reader must give up by
    // itself after a limited number of questions instead of waiting forever.
    EXPECT_LE(callbacks.calls, 10000);
    // The bytes already consumed are spoiled: a reader that started over would
    // read them again and fail.
    {
        ByteBuffer spoiled = whole;
        // The first 100 bytes, with the header, stay as they were, and so does the stretch from
        // cut / 2 to the cut. A reader may therefore go back a little, but not to the start of the
        // data.
        std::fill(spoiled.begin() + 100, spoiled.begin() + static_cast<std::ptrdiff_t>(cut / 2), 0);
        spoiled.resize(cut);
        writeFile(zipFile(), spoiled);
    }
    appendFile(zipFile(), whole.data() + cut, whole.size() - cut);
    ASSERT_EQ(reader.GetContentsOfCurrentFile(&read), win::S_OK);
    EXPECT_EQ(read, data);
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(utf8Of(name), "z.txt");
}

// The cases pair both methods with both ways of finding the end, from the sizes in the header or
// from a descriptor.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GrowingZipTest,
    ::testing::Values(DescriptorCase{"Deflated", Descriptor::None, false, 8},
                      DescriptorCase{"DeflatedWithDescriptor", Descriptor::Signed, false, 8},
                      DescriptorCase{"StoredOfKnownSize", Descriptor::None, false, 0},
                      DescriptorCase{"StoredWithDescriptor", Descriptor::Plain, false, 0}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(ZipDataReaderTest, AShortReadIsRetriedWhileTheWriterAddsTheRest) {
    const ByteBuffer data = wordyBytes(50000, 23);
    const ByteBuffer whole =
        ZipBuilder().add({"d.xml", data, 8, Descriptor::Signed}).endWithCentralDirectory().bytes();
    const std::size_t cut = 2000;
    writeFile(zipFile(), ByteBuffer(whole.begin(), whole.begin() + cut));
    CountingCallbacks callbacks;
    std::size_t written = cut;
    // Each question lets the writer add another 1000 bytes; then it is done.
    callbacks.onCall = [&](int) {
        // The last portion is cut to what remains, and once everything is written it is 0, so a
        // further question adds nothing.
        const std::size_t more = std::min<std::size_t>(1000, whole.size() - written);
        appendFile(zipFile(), whole.data() + written, more);
        written += more;
        callbacks.complete = written == whole.size();
    };
    ZipDataReader reader(readerPath(zipFile()), &callbacks);
    // A single read has to succeed here: the waiting happens inside the call, and the caller never
    // sees E_PENDING.
    EXPECT_EQ(nextEntryContents(reader), data);
}

// Moving on means passing the current entry first, and that entry's end is not in the file yet.
// The move must not lose its place, so that a later call can finish the skip.
TEST_F(ZipDataReaderTest, MovingOnFromAPendingEntryKeepsItCurrentUntilItsEndCame) {
    const ByteBuffer whole = ZipBuilder()
                                 .add({"a.bin", randomBytes(9000, 24), 0, Descriptor::Plain})
                                 .add({"b.txt", textBytes("b")})
                                 .endWithCentralDirectory()
                                 .bytes();
    // The data takes up offsets 35 to 9034, so the cut falls inside it and the descriptor is
    // missing altogether.
    const std::size_t cut = 5000;
    writeFile(zipFile(), ByteBuffer(whole.begin(), whole.begin() + cut));
    ZipDataReader reader(readerPath(zipFile()), nullptr);
    CXString name;
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(reader.MoveToNextFile(name, nullptr), win::E_PENDING);
    appendFile(zipFile(), whole.data() + cut, whole.size() - cut);
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(utf8Of(name), "b.txt");
}

TEST_F(ZipDataReaderTest, AHeaderNotYetWrittenIsTriedAgainAtTheSamePlace) {
    const ByteBuffer whole =
        ZipBuilder().add({"a.txt", textBytes("a")}).add({"second.txt", textBytes("b")}).bytes();
    // The second entry takes 30 bytes of header, 10 of name and 1 of data. Without the last 8 of
    // these 41 bytes, the fixed header is complete but only 3 letters of the name are there.
    const std::size_t cut = whole.size() - 8;
    writeFile(zipFile(), ByteBuffer(whole.begin(), whole.begin() + cut));
    ZipDataReader reader(readerPath(zipFile()), nullptr);
    CXString name;
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    // A cut header gives E_FAIL, the same answer as the end of the entries, and not the E_PENDING
    // of cut data. The position goes back to the start of the header, so the call can simply be
    // repeated.
    EXPECT_EQ(reader.MoveToNextFile(name, nullptr), win::E_FAIL);
    appendFile(zipFile(), whole.data() + cut, whole.size() - cut);
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(utf8Of(name), "second.txt");
    ByteBuffer read;
    ASSERT_EQ(reader.GetContentsOfCurrentFile(&read), win::S_OK);
    EXPECT_EQ(read, textBytes("b"));
}

} // namespace

namespace {

// Offsets into a ZIP whose first entry's name is one byte long.
constexpr std::size_t kHeaderCrcAt = 14;
// The compressed size lies just before this field, at offset 18. The tests leave that one alone,
// so the reader still knows where the data ends.
constexpr std::size_t kHeaderUncompressedSizeAt = 22;
// The fixed header of 30 bytes plus the single byte of the name.
constexpr std::size_t kOneByteNameDataAt = 31;

// Writes the lowest byte first, so 16 becomes 10 00 00 00. The four bytes must already exist, as
// the buffer is not enlarged.
void putLe32At(ByteBuffer& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// The top byte is made unsigned before the shift, because shifted by 24 as an int it could reach
// the sign bit. The lower three bytes fit in an int.
std::uint32_t le32At(const ByteBuffer& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

} // namespace

TEST_F(ZipDataReaderTest, DeflateDataThatExpandsPastTheDeclaredSizeFailsInsteadOfFillingMemory) {
    // 64 MiB of zeros deflate to some 64 KiB; the header says 16 bytes.
    ByteBuffer bytes =
        ZipBuilder().add({"z", ByteBuffer(64u << 20, 0), 8}).endWithCentralDirectory().bytes();
    // Only the declared size changes; the compressed data stays complete and valid. The read can
    // therefore fail only because the output goes beyond 16 bytes.
    putLe32At(bytes, kHeaderUncompressedSizeAt, 16);
    writeFile(zipFile(), bytes);
    ZipDataReader reader(readerPath(zipFile()), nullptr);
    CXString name;
    int size = -1;
    ByteBuffer read;
    ASSERT_EQ(reader.MoveToNextFile(name, &size), win::S_OK);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), win::E_FAIL);
    // What was inflated before the limit was passed must not be handed out.
    EXPECT_TRUE(read.empty());
}

// Describes one kind of damage and what the reader should answer to it. The damage is a plain
// function pointer, so the lambdas in the table cannot capture anything and get the offset they
// need as an argument.
struct DamageCase {
    const char* label;
    std::uint16_t method;
    Descriptor descriptor;
    // Changes the built ZIP; dataEnd is where the first entry's data ends.
    void (*damage)(ByteBuffer& bytes, std::size_t dataEnd);
    // Whether the entry after the damaged one can still be reached.
    bool nextReachable;
    // A stored entry whose descriptor never agrees has no end in the file yet.
    win::HRESULT expected = win::E_FAIL;
};

class ZipDamageTest : public ZipDataReaderTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ZipDamageTest, ADamagedEntryFailsInsteadOfGivingWrongBytes) {
    const DamageCase& c = GetParam();
    const ByteBuffer data = wordyBytes(3000, 21);
    // Built without descriptor and central directory, the ZIP ends with the entry's last data
    // byte. For the stored method that is 30 + 1 + 3000 = 3031, and a descriptor in the real file
    // begins at this offset.
    const std::size_t firstSize =
        ZipBuilder().add({"a", data, c.method, Descriptor::None}).bytes().size();
    ByteBuffer bytes = ZipBuilder()
                           .add({"a", data, c.method, c.descriptor})
                           .add({"next.txt", textBytes("next")})
                           .endWithCentralDirectory()
                           .bytes();
    c.damage(bytes, firstSize);
    writeFile(zipFile(), bytes);
    ZipDataReader reader(readerPath(zipFile()), nullptr);
    CXString name;
    ByteBuffer read;
    ASSERT_EQ(reader.MoveToNextFile(name, nullptr), win::S_OK);
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), c.expected);
    EXPECT_TRUE(read.empty());
    // Asking again must not turn the failure into a success or give out part of the data.
    EXPECT_EQ(reader.GetContentsOfCurrentFile(&read), c.expected);
    // Where the next entry is not expected to be reachable, nothing is checked about the move.
    if (c.nextReachable) {
        EXPECT_EQ(nextEntryContents(reader), textBytes("next"));
    }
}

// Counted from the data's end, a plain descriptor has the CRC at 0, the compressed size at 4 and
// the uncompressed size at 8. In a signed one the CRC moves to 4, behind the signature. A wrong
// CRC after deflated data still lets the walk go on, while a wrong size there does not.
INSTANTIATE_TEST_SUITE_P(
    Damage, ZipDamageTest,
    ::testing::Values(
        DamageCase{"StoredDataByteFlipped", 0, Descriptor::None,
                   [](ByteBuffer& b, std::size_t) { b[kOneByteNameDataAt + 100] ^= 0x01; }, true},
        DamageCase{"DeflatedDataByteFlipped", 8, Descriptor::None,
                   [](ByteBuffer& b, std::size_t end) { b[end - 40] ^= 0x10; }, true},
        DamageCase{"StoredSizeOneTooLarge", 0, Descriptor::None,
                   [](ByteBuffer& b, std::size_t) {
                       // The header now says 3001 for 3000 stored bytes, so it disagrees with its
                       // own compressed size.
                       putLe32At(b, kHeaderUncompressedSizeAt,
                                 le32At(b, kHeaderUncompressedSizeAt) + 1);
                   },
                   true},
        DamageCase{"DeflatedSizeOneTooLarge", 8, Descriptor::None,
                   [](ByteBuffer& b, std::size_t) {
                       // The deflate stream ends after 3000 bytes, one short of the declared 3001.
                       putLe32At(b, kHeaderUncompressedSizeAt,
                                 le32At(b, kHeaderUncompressedSizeAt) + 1);
                   },
                   true},
        DamageCase{"DeflatedSizeOneTooSmall", 8, Descriptor::None,
                   [](ByteBuffer& b, std::size_t) {
                       // The stream yields one byte more than the declared 2999, the smallest
                       // possible overrun.
                       putLe32At(b, kHeaderUncompressedSizeAt,
                                 le32At(b, kHeaderUncompressedSizeAt) - 1);
                   },
                   true},
        DamageCase{"HeaderCrcWrong", 8, Descriptor::None,
                   [](ByteBuffer& b, std::size_t) { b[kHeaderCrcAt] ^= 0x80; }, true},
        // The descriptor (CRC, sizes) follows the data at dataEnd.
        DamageCase{"DescriptorCrcWrong", 8, Descriptor::Plain,
                   [](ByteBuffer& b, std::size_t end) { b[end] ^= 0x01; }, true},
        DamageCase{"DescriptorUncompressedSizeWrong", 8, Descriptor::Plain,
                   [](ByteBuffer& b, std::size_t end) { b[end + 8] ^= 0x01; }, false},
        DamageCase{"StoredDescriptorCrcWrong", 0, Descriptor::Signed,
                   [](ByteBuffer& b, std::size_t end) { b[end + 4] ^= 0x01; }, false,
                   win::E_PENDING}),
    [](const auto& param) { return std::string(param.param.label); });
