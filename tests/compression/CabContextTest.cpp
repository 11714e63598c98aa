// The Cabinet library contexts: their error texts, their callbacks, and whole
// compressions and expansions over memory buffers, checked by the real peers.
#include "compression/CabBufferAsFile.h"
#include "compression/CabCompressionContext.h"
#include "compression/CabDecompressionContext.h"
#include "compression/CabPseudoFileTable.h"
#include "errors/ExceptionClasses.h"

#include "CabinetFrame.h"
#include "CompressionTestSupport.h"
#include "platform/cabinet/CabinetPeers.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace {

namespace fs = std::filesystem;
using corvane::testing::cabinetOf;
using corvane::testing::expansionOf;
using corvane::testing::expectThrowsWith;
using corvane::testing::wordyBytes;

// Works only because the converted bytes end in a zero: the string is built from the bare pointer
// and stops there.
std::string utf8(const CXString& text) {
    const std::vector<char> bytes = text.GetAsUtf8();
    return std::string(bytes.data());
}

class CabContexts : public corvane::testing::FreshMachineTest {
protected:
    // Contexts in these tests use the process-wide table; both counts have to be back at zero once
    // they are gone.
    void TearDown() override {
        EXPECT_EQ(CabPseudoFileTable::GetEntryCount(), 0u);
        EXPECT_EQ(CabPseudoFileTable::GetUseCount(), 0u);
    }
    fs::path file(const char* leaf) const { return machineFolder() / leaf; }
};

TEST_F(CabContexts, TheErrorRecordTextNamesTheCodeAndItsType) {
    CabCompressionContext compression(nullptr, nullptr);
    EXPECT_EQ(utf8(compression.GetErrorRecordText()), "None");
    // The record is changed through the returned reference, in the order operation, type, error
    // flag. No compression runs, so null files will do.
    compression.GetErrorRecord() = win::ERF{3, 7, win::TRUE};
    EXPECT_EQ(utf8(compression.GetErrorRecordText()),
              "3: FCIERR_ALLOC_FAIL (Out of memory in FCI) (err type=7)");
    compression.GetErrorRecord() = win::ERF{9, 0, win::TRUE};
    EXPECT_EQ(utf8(compression.GetErrorRecordText()), "9: Unknown FCIERR_XXX value (err type=0)");

    CabDecompressionContext expansion(nullptr, nullptr);
    // 12 has no name among the known codes, while 11, tried next, still has one.
    expansion.GetErrorRecord() = win::ERF{12, 0, win::TRUE};
    EXPECT_NE(utf8(expansion.GetErrorRecordText()).find("Unknown FDIERROR_XXX value"),
              std::string::npos);
    expansion.GetErrorRecord() = win::ERF{11, 0, win::TRUE};
    EXPECT_EQ(utf8(expansion.GetErrorRecordText()),
              "11: FDIERROR_USER_ABORT (FDI aborted) (err type=0)");
}

TEST_F(CabContexts, ADestinationNameTooLongForTheCcabRaisesCode50) {
    ByteBuffer out;
    // 300 characters and the closing zero do not fit into 256 bytes. The name is copied when the
    // context is opened, so this fails before a source is needed, and null is enough for it.
    const CXString longName(std::string(300, 'c').c_str());
    CabBufferAsFile destination(longName, &out, nullptr);
    CabCompressionContext context(nullptr, &destination);
    expectThrowsWith<CPExceptionFileOperationCompression>(
        [&] { context.OpenCabinetContext(); }, 50,
        "Failed to copy the file name from the object (" + std::string(300, 'c') +
            ") while initializing CCAB structure in "
            "CabCompressionContext::OpenCabinetContext()! The buffer is probably too small (256 "
            "bytes)");
}

TEST_F(CabContexts, TheStatusAndCloseCallbacksAnswerAsTheLibraryExpects) {
    CabCompressionContext context(nullptr, nullptr);
    EXPECT_EQ(context.DoFciGetStatus(0, 1, 2), 0);
    EXPECT_EQ(context.DoFciGetStatus(1, 1, 2), 0);
    // For the cabinet status the library takes the answer as the wanted size of the cabinet, so
    // the third argument has to come back unchanged; for the other kinds 0 lets it go on.
    EXPECT_EQ(context.DoFciGetStatus(2, 1, 5000), 5000);
    EXPECT_TRUE(context.GetErrorText().IsEmpty());
    // An unknown kind must not stop the compression: the answer is 0 and only the error text
    // records it.
    EXPECT_EQ(context.DoFciGetStatus(9, 1, 2), 0);
    EXPECT_EQ(utf8(context.GetErrorText()),
              "CabCompressionContext::DoFciGetStatus(): Unrecognized type status 9! Ignoring it. ");
    int error = 0;
    // A handle that belongs to no open file is answered with -1, not with an exception.
    EXPECT_EQ(context.DoFciClose(-1, &error), -1);
}

TEST_F(CabContexts, ATemporaryFileOfTheLibraryLivesUntilTheLastContextEnds) {
    char name[256];
    {
        // The temporary file belongs to the process-wide table, not to the context that asked for
        // it. Two contexts make two uses, so the entry outlives inner and goes with outer.
        CabCompressionContext outer(nullptr, nullptr);
        {
            CabCompressionContext inner(nullptr, nullptr);
            ASSERT_TRUE(inner.DoFciGetTempFile(name, sizeof name));
        }
        EXPECT_EQ(CabPseudoFileTable::GetEntryCount(), 1u);
        EXPECT_NE(CabPseudoFileTable::FindByName(CXString(name)), nullptr);
    }
    EXPECT_EQ(CabPseudoFileTable::GetEntryCount(), 0u);
}

TEST_F(CabContexts, BuffersCompressIntoACabinetThatExpandsAgain) {
    // The smallest input, exactly one full block of 32768 bytes, one byte more, which needs a
    // second block, and 200000 bytes, which need seven.
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{32768}, std::size_t{32769}, std::size_t{200000}}) {
        const ByteBuffer data = wordyBytes(size, static_cast<std::uint32_t>(size));
        const ByteBuffer cabinet = cabinetOf(data);
        ASSERT_GE(cabinet.size(), 4u);
        EXPECT_EQ(std::string(cabinet.begin(), cabinet.begin() + 4), "MSCF");
        EXPECT_EQ(expansionOf(cabinet), data) << size;
    }
}

TEST_F(CabContexts, ACabinetWrittenHereIsListedAndExtractedByBothPeers) {
    // Random bytes hardly compress and the wordy ones do, so the cabinet has to carry both kinds
    // of data.
    const ByteBuffer data = corvane::testing::randomBytes(50 * 1024, 7);
    ByteBuffer wordy = wordyBytes(50 * 1024, 8);
    ByteBuffer mixed = data;
    mixed.insert(mixed.end(), wordy.begin(), wordy.end()); // 100 KiB, 4 MSZIP blocks
    const ByteBuffer cabinet = cabinetOf(mixed);
    // The folder entry starts at 36 and keeps its number of blocks at offset 4, low byte first.
    // 102400 bytes fill three blocks, 98304 bytes, and leave 4096 for a fourth.
    EXPECT_EQ(cabinet[40] | (cabinet[41] << 8), 4);
    corvane::testing::writeWholeFile(file("here.cab"), cabinet);
    if (corvane::testing::peerIsInstalled("cabextract")) {
        std::string listing;
        EXPECT_EQ(corvane::testing::runCommand(
                      "cabextract -l " + corvane::testing::quoted(file("here.cab")), &listing),
                  0);
        EXPECT_NE(listing.find("Uncompressed-Data"), std::string::npos) << listing;
        std::string piped;
        EXPECT_EQ(corvane::testing::runCommand(
                      "cabextract -q -p " + corvane::testing::quoted(file("here.cab")), &piped),
                  0);
        EXPECT_EQ(ByteBuffer(piped.begin(), piped.end()), mixed);
    }
    if (corvane::testing::peerIsInstalled("gcab")) {
        std::string listing;
        EXPECT_EQ(corvane::testing::runCommand(
                      "gcab -l " + corvane::testing::quoted(file("here.cab")), &listing),
                  0);
        EXPECT_NE(listing.find("Uncompressed-Data"), std::string::npos) << listing;
        fs::create_directory(file("out"));
        EXPECT_EQ(corvane::testing::runCommand("gcab -x -C " +
                                               corvane::testing::quoted(file("out")) + " " +
                                               corvane::testing::quoted(file("here.cab"))),
                  0);
        std::vector<fs::path> extracted;
        // The stored name begins with slashes, so the search goes through subfolders instead of
        // relying on where the peer puts the file.
        for (const auto& entry : fs::recursive_directory_iterator(file("out"))) {
            if (entry.is_regular_file()) {
                extracted.push_back(entry.path());
            }
        }
        ASSERT_EQ(extracted.size(), 1u);
        EXPECT_EQ(corvane::testing::readWholeFile(extracted[0]), mixed);
    }
}

TEST_F(CabContexts, BytesThatAreNoCabinetRaiseCode49AndLeaveNothingHeld) {
    const ByteBuffer notACabinet = wordyBytes(500, 1);
    expectThrowsWith<CPExceptionCompression>(
        [&] { expansionOf(notACabinet); }, 49,
        "Cabinet Library returned FALSE from FDIIsCabinet()! Error 2: FDIERROR_NOT_A_CABINET "
        "(Cabinet file does not have the correct format) (err type=0).\r\n");
    EXPECT_EQ(CabPseudoFileTable::GetEntryCount(), 0u);
    EXPECT_EQ(CabPseudoFileTable::GetUseCount(), 0u);
    // The table's lock is free: another thread takes it at once.
    auto other = std::async(std::launch::async, [] { return CabPseudoFileTable::GetEntryCount(); });
    // The count is asked for on another thread because a lock still held by this thread might not
    // block its own calls.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(other.get(), 0u);
}

TEST_F(CabContexts, ACabinetNamingAnyOtherFileIsRefusedAndNothingIsWritten) {
    const ByteBuffer data = wordyBytes(3000, 2);
    // An absolute path, another pseudo-file name and a path that climbs upwards: the expansion has
    // to refuse each of them by its name.
    for (const char16_t* storedName :
         {u"C:\\Windows\\evil.txt", u"//Compressed-Data//", u"..\\..\\escape"}) {
        ByteBuffer cabinet;
        {
            // The block ends the context and both files before the expansion starts, so the stored
            // name is no longer in the table and cannot be matched to the source buffer. The
            // context is declared last and so is destroyed first, while the files it points to
            // still exist.
            CabBufferAsFile source(CXString(storedName), data.data(), data.getDword(), nullptr);
            CabBufferAsFile destination(CXString(u"cabinet"), &cabinet, nullptr);
            CabCompressionContext context(&source, &destination);
            corvane::testing::registerBoth(source, destination);
            context.CreateCabinet();
        }
        const ByteBuffer before = cabinet;
        try {
            const ByteBuffer expanded = expansionOf(cabinet);
            // Coming back at all is the failure, whatever the bytes; it is not fatal, so the other
            // names are still tried.
            ADD_FAILURE() << "a cabinet of another file was expanded: " << expanded.size();
        } catch (const CPExceptionCompression& refused) {
            EXPECT_EQ(refused.getExceptionTypeByNumericCode(), 49);
            EXPECT_NE(std::string(refused.getExceptionMessage()).find("it is not expanded"),
                      std::string::npos)
                << refused.getExceptionMessage();
        }
        EXPECT_EQ(cabinet, before);
        // A wrongly accepted name could end up in the working directory or under the machine's own
        // drive C, so both places are looked at.
        EXPECT_FALSE(fs::exists("evil.txt"));
        EXPECT_FALSE(fs::exists(machineFolder() / "drive_c" / "Windows" / "evil.txt"));
    }
}

} // namespace
