// Client job data: the list's text, its escape and lookups, and the three
// stores (the pipeline's property bag, the job's parameters, the fallback
// file and who may have written it).
#include "printing/jobs/ClientJobData2ReaderWriter.h"
#include "platform/WinError.h"
#include "platform/com/Bstr.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PipelinePropertyBag.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/PrinterHandles.h"
#include "system/files/CorvaneTempFolders.h"
#include "system/files/SimpleFile.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

using namespace win;

// Exercises the client job data list on its own first and then against its stores. The list tests
// need no printer and compare the list as plain text, which this helper copies by its stated
// length. The store tests start a job on a printer they add, let one object commit its entries and
// build a second object on the same job to see what a later reader gets. Where a commit lands
// follows an order: the bag if one was passed, else the job's parameters, else the file, for which
// the temp folder must already exist.
std::u16string text(const CXString& value) {
    return std::u16string(value, static_cast<std::size_t>(value.GetLength()));
}

// The list alone: no printer, no bag, no temp folder.
class ClientJobDataList : public corvane::testing::FreshMachineTest {
protected:
    ClientJobData2ReaderWriter list_{nullptr, 1, true, false};
};

TEST_F(ClientJobDataList, TextsAreEscapedAndReplacedAtTheFront) {
    list_.AddOrReplaceInParameterList(5, CXString(u"abc"));
    // The escape adds 0x3000 to a unit and swaps the two hex digits of its low byte: "a" is 0x61,
    // so it becomes U+3016.
    EXPECT_EQ(text(list_.GetPrintProcessorParametersString()), u"S5=\u3016\u3026\u3036;");
    list_.AddOrReplaceInParameterList(7, win::LONG{-12});
    // At this point L7 stands before S5. Adding 5 again takes the old entry out and puts the new
    // one in front, so S5 is found at 0 and not a second time.
    list_.AddOrReplaceInParameterList(5, CXString(u"second"));
    const std::u16string stored = text(list_.GetPrintProcessorParametersString());
    EXPECT_EQ(stored.find(u"S5="), 0u);
    EXPECT_EQ(stored.find(u"S5=", 1), std::u16string::npos);
    CXString value;
    EXPECT_TRUE(list_.GetStringFromParameterList(5, value));
    EXPECT_EQ(text(value), u"second");
    win::LONG number = 0;
    EXPECT_TRUE(list_.GetLongFromParameterList(7, number));
    EXPECT_EQ(number, -12);
    // An entry is matched by its type letter together with its id, so a number lookup for 5 does
    // not see the text S5.
    EXPECT_FALSE(list_.GetLongFromParameterList(5, number));
    EXPECT_TRUE(list_.RemoveStringFromParameterList(5));
    EXPECT_FALSE(list_.GetStringFromParameterList(5, value));
    // A miss also empties the output, which still held "second" from the earlier lookup.
    EXPECT_TRUE(value.IsEmpty());
}

TEST_F(ClientJobDataList, ByteBlocksGoToTheEndAndTheListStaysBelow65536Units) {
    list_.AddOrReplaceInParameterList(9, ByteBuffer{1, 2, 3, 4});
    list_.AddOrReplaceInParameterList(3, win::LONG{1});
    // Replacing the block keeps it behind L3. FF FE is "//4=" in Base64, and the list stores it
    // without the padding.
    list_.AddOrReplaceInParameterList(9, ByteBuffer{0xFF, 0xFE});
    EXPECT_EQ(text(list_.GetPrintProcessorParametersString()), u"L3=1;B9=//4;");
    ByteBuffer bytes;
    EXPECT_TRUE(list_.GetByteBufferFromParameterList(9, bytes));
    EXPECT_EQ(bytes, (ByteBuffer{0xFF, 0xFE}));

    // "L3=1;" and "B9=" and ";" take 9 units; 65526 Base64 units make 65535.
    const ByteBuffer fits(65526 / 4 * 3 + 1, 0x41);
    // The block has 49144 bytes: 16381 groups of three and one byte over, which is 16381 * 4 + 2 =
    // 65526 units without padding.
    list_.AddOrReplaceInParameterList(9, fits);
    EXPECT_EQ(list_.GetPrintProcessorParametersString().GetLength(), 65535);
    // One more byte takes one more unit, and the list would reach 65536. The new block is refused,
    // but the old one is gone as well: a replacement that does not fit leaves no entry behind.
    list_.AddOrReplaceInParameterList(9, ByteBuffer(fits.size() + 1, 0x41));
    EXPECT_EQ(text(list_.GetPrintProcessorParametersString()), u"L3=1;");
}

TEST_F(ClientJobDataList, MalformedEntriesAreMissing) {
    struct Case {
        const char16_t* list;
        bool found;
        win::LONG value;
    };
    // Without the closing semicolon, or with anything between the id and "=", the entry counts as
    // missing and the value becomes 0. Once an entry is found its number is read leniently: no
    // digits give 0, "+7x" stops at the x, and a number beyond the range stays at the largest
    // LONG.
    const Case cases[] = {
        {u"L4=12;", true, 12},
        {u"L4=12", false, 0},
        {u"L4=;", true, 0},
        {u"L4=+7x;", true, 7},
        {u"L4;=5", false, 0},
        {u"L14=3;L4=2;", true, 2},
        {u"L4=99999999999;", true, 2147483647},
        {u"L4=-2147483648;", true, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        list_.ReInitializeFromString(CXString(c.list));
        // No case expects -1, so a lookup that left the value untouched would show up, on a miss
        // too.
        win::LONG value = -1;
        EXPECT_EQ(list_.GetLongFromParameterList(4, value), c.found)
            << std::string(c.list, c.list + 3);
        EXPECT_EQ(value, c.value);
    }
    // Padding is not written by the list but is accepted when read: only the first "=" separates
    // the id from the data.
    list_.ReInitializeFromString(CXString(u"B2=AQI=;"));
    ByteBuffer bytes;
    EXPECT_TRUE(list_.GetByteBufferFromParameterList(2, bytes));
    EXPECT_EQ(bytes, (ByteBuffer{1, 2}));
    // Removal is more tolerant than the number lookup above: an entry without its semicolon is
    // taken out up to the end of the list.
    list_.ReInitializeFromString(CXString(u"L1=1;S8=abc"));
    EXPECT_TRUE(list_.RemoveStringFromParameterList(8));
    EXPECT_EQ(text(list_.GetPrintProcessorParametersString()), u"L1=1;");
}

TEST_F(ClientJobDataList, ATextThatCannotBeKeptWholeIsRefused) {
    list_.AddOrReplaceInParameterList(1, win::LONG{1});
    // U+D0B3 escapes to ";": "L200=2;" could be smuggled in through it.
    const char16_t smuggler[] = {u'x', 0xD0B3, u'L', u'2', u'0', u'0', 0xD0D3, u'2', 0};
    // By the escape, 0xD0B3 plus 0x3000 wraps to 0x00B3, and the swapped digits give 0x3B, the
    // semicolon; 0xD0D3 becomes 0x3D, the equals sign. The text is refused as a whole, so there is
    // no entry 602 at all, not even a shortened one.
    list_.AddOrReplaceInParameterList(602, CXString(smuggler));
    EXPECT_EQ(text(list_.GetPrintProcessorParametersString()), u"L1=1;");
    const char16_t space[] = {u'a', 0xD002, 0};
    // 0xD002 escapes to 0x20, a plain space, and one such unit is enough to refuse the text.
    list_.AddOrReplaceInParameterList(602, CXString(space));
    EXPECT_EQ(text(list_.GetPrintProcessorParametersString()), u"L1=1;");
    // The neighbours of the refused units are kept.
    const char16_t kept[] = {0xD100, 0xCFFF, 0xD0FF, 0};
    // These escape to 0x0100, 0xFFFF and 0x00FF. The last one shows that a unit is not refused
    // merely for lying between 0xD000 and 0xD0FF.
    list_.AddOrReplaceInParameterList(602, CXString(kept));
    CXString value;
    ASSERT_TRUE(list_.GetStringFromParameterList(602, value));
    EXPECT_EQ(text(value), std::u16string(kept));
}

// Parsing ignores case and turns an empty or unknown text into 0 instead of failing. In the other
// direction a value without a name, such as 9, gives an empty text.
TEST(ClientJobDataEnums, ConvertToAndFromText) {
    using C = ClientJobData2ReaderWriter;
    EXPECT_EQ(C::ConvertPrintTimeUiResultStringToEnum(CXString(u"cancel")), 2);
    EXPECT_EQ(C::ConvertPrintTimeUiResultStringToEnum(CXString(u"")), 0);
    EXPECT_EQ(C::ConvertPrintTimeUiResultStringToEnum(CXString(u"Maybe")), 0);
    EXPECT_EQ(text(C::ConvertPrintTimeUiResultEnumToString(C::PrintTimeUiResult_Error)), u"Error");
    EXPECT_EQ(
        text(C::ConvertPrintTimeUiResultEnumToString(static_cast<C::_PrintTimeUiResultEnum>(9))),
        u"");
    EXPECT_EQ(C::ConvertSpoolingMethodStringToEnum(CXString(u"ADDJOB")), 2);
    EXPECT_EQ(text(C::ConvertSpoolingMethodEnumToString(C::SpoolingMethod_StartDocPrinter)),
              u"StartDocPrinter");
    EXPECT_EQ(C::ConvertCallbackReasonStringToEnum(CXString(u"SpoolFileDone_RenderingWaiting")), 3);
    EXPECT_EQ(text(C::ConvertCallbackReasonEnumToString(C::CallbackReason_None)), u"");
}

// Keeps one document open on a local printer for the whole test, so that jobId_ names a job the
// spooler knows. Readers and writers under test share this handle and id.
class ClientJobDataStores : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({u"Office Printer", u"Driver", u"USB001", 0}), 0u);
        std::u16string name = u"Office Printer";
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
        std::u16string document = u"Doc";
        DOC_INFO_1W info{document.data(), nullptr, nullptr};
        jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(jobId_, 0u);
    }
    void TearDown() override {
        EndDocPrinter(printer_);
        ClosePrinter(printer_);
    }
    // Returns a copy, because pParameters points into the block, which is gone when the function
    // returns.
    std::u16string jobParameters() const {
        DWORD needed = 0;
        // The first call has no buffer and only reports the size that the second call needs.
        GetJobW(printer_, jobId_, 2, nullptr, 0, &needed);
        std::vector<BYTE> block(needed);
        EXPECT_TRUE(GetJobW(printer_, jobId_, 2, block.data(), needed, &needed));
        return reinterpret_cast<const JOB_INFO_2W*>(block.data())->pParameters;
    }
    static CXString tempFolder() {
        return CorvaneTempFolders::GetOrCreateAndGcCorvaneDriverTempFolder();
    }

    HANDLE printer_ = nullptr;
    DWORD jobId_ = 0;
};

TEST_F(ClientJobDataStores, NoBagJobOrFolderTakesNothing) {
    // No bag is passed, the id is unknown to the spooler and the temp folder has not been created,
    // so each of the three stores is ruled out.
    ClientJobData2ReaderWriter data(printer_, jobId_ + 50, true, false);
    EXPECT_FALSE(data.WasJobFound());
    data.AddOrReplaceInParameterList(600, win::LONG{1});
    EXPECT_FALSE(data.CommitAdditions());
    // The commit must not create the folder itself; that is why the tests that want the file call
    // tempFolder() first.
    EXPECT_FALSE(SimpleFile::DoesDirectoryExist(CorvaneTempFolders::GetCorvaneDriverTempFolder()));
}

TEST_F(ClientJobDataStores, TheJobTakesTheListAndTheNextReaderSeesIt) {
    {
        ClientJobData2ReaderWriter data(printer_, jobId_, true, false);
        ASSERT_TRUE(data.WasJobFound());
        EXPECT_FALSE(data.WasClientJobDataFound());
        data.AddOrReplaceInParameterList(200, win::LONG{2});
        ASSERT_TRUE(data.CommitAdditions());
    }
    // L1=1 was not added by the test: the commit puts it in front of the list.
    EXPECT_EQ(jobParameters(), u"L1=1;L200=2;");
    // The stored list is read during construction, so a new object is needed to see what was
    // committed. Entry 200 holds the dialog's result, and 2 is Cancel.
    const ClientJobData2ReaderWriter again(printer_, jobId_, true, false);
    EXPECT_EQ(again.GetPrintTimeUiResultFromParameterList(),
              ClientJobData2ReaderWriter::PrintTimeUiResult_Cancel);
}

TEST_F(ClientJobDataStores, TheBagTakesTheListFirst) {
    IPrintPipelinePropertyBag* bag = machine::makePipelinePropertyBag();
    {
        ClientJobData2ReaderWriter data(printer_, jobId_, bag);
        EXPECT_FALSE(data.WasClientJobDataFound());
        data.AddOrReplaceInParameterList(202, win::LONG{1});
        ASSERT_TRUE(data.CommitAdditions());
    }
    // A list taken by the bag is not written to the job as well.
    EXPECT_EQ(jobParameters(), u"");
    VARIANT value;
    ASSERT_EQ(bag->GetProperty(u"Kelvo_ClientJobData2", &value), S_OK);
    EXPECT_EQ(std::u16string(value.bstrVal), u"L1=1;L202=1;");
    VariantClear(&value);
    {
        const ClientJobData2ReaderWriter again(printer_, jobId_, bag);
        EXPECT_EQ(again.GetSpoolingMethodFromParameterList(),
                  ClientJobData2ReaderWriter::SpoolingMethod_StartDocPrinter);
    }
    // The count reaches 0 only if the objects above gave back any reference they took, so both
    // must be out of scope by now.
    EXPECT_EQ(bag->Release(), 0u);
}

TEST_F(ClientJobDataStores, TheFallbackFileIsNamedByTheQueuesChecksum) {
    const CXString folder = tempFolder();
    ASSERT_FALSE(folder.IsEmpty());
    const std::u16string queue = u"Office Printer";
    const uLong checksum =
        crc32(0, reinterpret_cast<const Bytef*>(queue.data()), static_cast<uInt>(queue.size() * 2));
    // The checksum runs over the UTF-16 bytes without a terminator, here 14 units or 28 bytes, and
    // both it and the job id are written in decimal.
    const ClientJobData2ReaderWriter data(printer_, jobId_, true, false);
    EXPECT_EQ(text(data.GetTempFileNameWithPath()),
              text(folder) + u"\\KCJD_" +
                  std::u16string(CXString(std::to_string(checksum).c_str())) + u"_" +
                  std::u16string(CXString(std::to_string(jobId_).c_str())) + u".tmp");
    // A fixed-up id names the file by the driver's V4 queue name, here none.
    const ClientJobData2ReaderWriter fixedUp(printer_, 15001, false, false);
    EXPECT_TRUE(fixedUp.IsJobIdFixedUp_ReverseEngineering());
    EXPECT_FALSE(fixedUp.WasJobFound());
    // 15001 is turned into 30000 - 15001 = 14999, and the CRC of an empty name is 0.
    EXPECT_EQ(text(fixedUp.GetTempFileNameWithPath()), text(folder) + u"\\KCJD_0_14999.tmp");
}

// The temp folder lets every user add files, which only their creator and the
// service accounts (where the filter pipeline runs) may read: a file another
// user planted under a job's name must not speak for the job there.
TEST_F(ClientJobDataStores, AFallbackFileIsReadOnlyFromATrustedOwner) {
    const CXString folder = tempFolder();
    ASSERT_FALSE(folder.IsEmpty());
    const ClientJobData2ReaderWriter probe(printer_, jobId_, true, false);
    const CXString path = probe.GetTempFileNameWithPath();
    // The same bytes are written both times, so a different outcome can only come from who wrote
    // them.
    ByteBuffer planted;
    planted.appendAsUtf16(CXString(u"L200=2;"));
    {
        const auto other = machine::ScopedThreadIdentity::asLinuxUser(4242);
        SimpleFile(path, SimpleFile::CHARACTER_ENCODING_AS_STORED)
            .WriteTheFile(planted, SimpleFile::FILE_ATTRIBUTES_LEAVE);
    }
    {
        const auto service = machine::ScopedThreadIdentity::asLocalService();
        const ClientJobData2ReaderWriter ignored(printer_, jobId_, true, false);
        EXPECT_FALSE(ignored.WasClientJobDataFound());
        // The file has to go before the next write; otherwise that write could fill a file that
        // still belongs to user 4242.
        ASSERT_TRUE(SimpleFile::DeleteTheFile(path, SimpleFile::FILE_ATTRIBUTES_LEAVE));
    }
    // The job's owner wrote it: it counts.
    SimpleFile(path, SimpleFile::CHARACTER_ENCODING_AS_STORED)
        .WriteTheFile(planted, SimpleFile::FILE_ATTRIBUTES_LEAVE);
    const auto service = machine::ScopedThreadIdentity::asLocalService();
    const ClientJobData2ReaderWriter trusted(printer_, jobId_, true, false);
    EXPECT_EQ(trusted.GetPrintTimeUiResultFromParameterList(),
              ClientJobData2ReaderWriter::PrintTimeUiResult_Cancel);
}

TEST_F(ClientJobDataStores, AJobTheCallerMayNotChangeFallsBackToTheFile) {
    // Done before the identity changes, so that the folder exists when the commit needs it.
    ASSERT_FALSE(tempFolder().IsEmpty());
    // Stays in force to the end of the test, so the file is read back by the same user who wrote
    // it.
    const auto other = machine::ScopedThreadIdentity::asLinuxUser(4242);
    {
        ClientJobData2ReaderWriter data(printer_, jobId_, true, false);
        ASSERT_TRUE(data.WasJobFound());
        data.AddOrReplaceInParameterList(601, win::LONG{5});
        // The job was found but refuses the change, and the commit still succeeds because the file
        // takes the list. The job's parameters stay empty.
        EXPECT_TRUE(data.CommitAdditions());
    }
    EXPECT_EQ(jobParameters(), u"");
    const ClientJobData2ReaderWriter again(printer_, jobId_, true, false);
    win::LONG value = 0;
    EXPECT_TRUE(again.GetLongFromParameterList(601, value));
    EXPECT_EQ(value, 5);
}

} // namespace
