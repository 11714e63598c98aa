// Print jobs of the emulated spooler: documents and their spool files, the
// JOB_INFO levels and their buffer protocol, changing, cancelling and listing
// jobs, despooling, and who may change a job.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/PrinterDeviceContexts.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace win;

// A Linux user id for the thread that stands in for an ordinary user, as opposed to the
// administrator who runs the other tests.
constexpr std::uint32_t kStandardUser = 4242;

// Sets up two printers: most work goes through the open handle to the first, while the second
// shows that jobs do not leak from one printer to another.
class SpoolerJobs : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({u"Office Printer", u"Some Driver", u"USB001", 0}), 0u);
        ASSERT_EQ(machine::addLocalPrinter({u"Other Printer", u"Some Driver", u"USB002", 0}), 0u);
        printer_ = open(u"Office Printer");
    }
    void TearDown() override { ClosePrinter(printer_); }

    static HANDLE open(std::u16string name) {
        HANDLE printer = nullptr;
        EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr)) << GetLastError();
        return printer;
    }
    // Starts a RAW document with no output file and returns its job id, or 0 on failure, which is
    // left to the caller to check. The texts are local strings, so the pointers in the DOC_INFO_1W
    // are good only during the call.
    static DWORD start(HANDLE printer, std::u16string document = u"Report") {
        std::u16string datatype = u"RAW";
        DOC_INFO_1W info{document.data(), nullptr, datatype.data()};
        return StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    }
    // Demands that the whole text be taken in one call. Tests of partial or failing writes call
    // WritePrinter directly.
    static void write(HANDLE printer, std::string bytes) {
        DWORD written = 0;
        ASSERT_TRUE(
            WritePrinter(printer, bytes.data(), static_cast<DWORD>(bytes.size()), &written));
        EXPECT_EQ(written, bytes.size());
    }
    // Reads a job by the same steps a program would use: ask for the size, fail with one byte too
    // few, then succeed with the exact size. The texts of the JOB_INFO record lie in the returned
    // block, so the caller must keep the block for as long as it reads through the pointers.
    static std::vector<BYTE> getJob(HANDLE printer, DWORD id, DWORD level) {
        DWORD needed = 0;
        EXPECT_FALSE(GetJobW(printer, id, level, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> block(needed);
        if (needed > 0) {
            EXPECT_FALSE(GetJobW(printer, id, level, block.data(), needed - 1, &needed));
            EXPECT_TRUE(GetJobW(printer, id, level, block.data(), needed, &needed));
        }
        return block;
    }
    // Looks only at Office Printer, so it is of no use for jobs on the second printer.
    static std::string spooled(DWORD id) {
        std::vector<BYTE> bytes;
        EXPECT_EQ(machine::spooledBytes(u"Office Printer", id, bytes), 0u);
        return std::string(bytes.begin(), bytes.end());
    }

    HANDLE printer_ = nullptr;
};

TEST_F(SpoolerJobs, ADocumentSpoolsItsBytesAndStaysQueuedUntilDespooled) {
    ASSERT_EQ(machine::setNextJobId(15001), 0u);
    const DWORD id = start(printer_);
    ASSERT_EQ(id, 15001u);
    write(printer_, "%!PS\n");
    // An empty write must succeed, report 0 bytes and leave the spool file unchanged.
    write(printer_, "");
    write(printer_, "showpage\n");
    ASSERT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(spooled(id), "%!PS\nshowpage\n");

    const std::vector<BYTE> block = getJob(printer_, id, 2);
    const auto* info = reinterpret_cast<const JOB_INFO_2W*>(block.data());
    EXPECT_EQ(info->JobId, id);
    EXPECT_EQ(std::u16string(info->pPrinterName), u"Office Printer");
    EXPECT_EQ(std::u16string(info->pDocument), u"Report");
    EXPECT_EQ(std::u16string(info->pDatatype), u"RAW");
    EXPECT_EQ(std::u16string(info->pDriverName), u"Some Driver");
    EXPECT_EQ(std::u16string(info->pParameters), u"");
    // 5 bytes of "%!PS\n" and 9 of "showpage\n".
    EXPECT_EQ(info->Size, 14u);
    EXPECT_EQ(info->Position, 1u);
    // The spooling flag must be gone once EndDocPrinter has closed the document.
    EXPECT_EQ(info->Status & JOB_STATUS_SPOOLING, 0u);

    const std::filesystem::path port = machineFolder() / "port.prn";
    // The printer is named in lower case on purpose. Despooling copies the bytes to the port file
    // and takes the job off the queue, so the lookup below no longer finds the id.
    ASSERT_EQ(machine::despoolJob(u"office printer", id, port), 0u);
    std::ifstream printed(port, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(printed), {}), "%!PS\nshowpage\n");
    DWORD needed = 0;
    EXPECT_FALSE(GetJobW(printer_, id, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The counter may also be set back, from beyond 15001 to 1, and the next job takes exactly
    // that id.
    EXPECT_EQ(machine::setNextJobId(1), 0u);
    EXPECT_EQ(start(printer_), 1u);
}

TEST_F(SpoolerJobs, WritesOfAnySizeReachTheSpoolFileInOrder) {
    const DWORD id = start(printer_);
    std::string expected;
    std::uint32_t seed = 7;
    // Mixes empty, tiny and large writes, 147834 bytes in total, so that a chunk lost or put in
    // the wrong place would show in the comparison.
    for (const std::size_t size : {6u, 65536u, 4090u, 1u, 5u, 8192u, 70001u, 0u, 3u}) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) {
            // A fixed seed gives the same bytes on each run. The unsigned arithmetic wraps by
            // definition, and the top byte is used because the low bits of such a generator repeat
            // after a short period.
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<char>(seed >> 24);
        }
        write(printer_, bytes);
        expected += bytes;
    }
    ASSERT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(spooled(id), expected);
    const std::vector<BYTE> block = getJob(printer_, id, 2);
    EXPECT_EQ(reinterpret_cast<const JOB_INFO_2W*>(block.data())->Size, expected.size());
}

TEST_F(SpoolerJobs, LevelOneCarriesTheSubmissionTimeOfTheMachineClock) {
    // 2024-03-09 09:05:07.891 UTC.
    const machine::ScopedSystemClock clock(133544487078910000);
    const DWORD id = start(printer_);
    const std::vector<BYTE> block = getJob(printer_, id, 1);
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(block.data());
    EXPECT_EQ(info->Submitted.wYear, 2024);
    EXPECT_EQ(info->Submitted.wMonth, 3);
    EXPECT_EQ(info->Submitted.wDay, 9);
    // Days of the week count from Sunday as 0, so 6 is Saturday.
    EXPECT_EQ(info->Submitted.wDayOfWeek, 6);
    EXPECT_EQ(info->Submitted.wHour, 9);
    EXPECT_EQ(info->Submitted.wMinute, 5);
    EXPECT_EQ(info->Submitted.wSecond, 7);
    EXPECT_EQ(info->Submitted.wMilliseconds, 891);
    // The document was never ended, so the job still counts as spooling.
    EXPECT_NE(info->Status & JOB_STATUS_SPOOLING, 0u);
    EXPECT_FALSE(GetJobW(printer_, id, 3, nullptr, 0, nullptr));
    DWORD needed = 0;
    EXPECT_FALSE(GetJobW(printer_, id, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(SpoolerJobs, WritesNeedADocumentAndAFullDiskWritesOnlyPart) {
    DWORD written = 7;
    char byte = 'x';
    // No document has been started on this handle yet, so there is nowhere for the byte to go.
    EXPECT_FALSE(WritePrinter(printer_, &byte, 1, &written));
    EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
    EXPECT_FALSE(EndDocPrinter(printer_));
    EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);

    const DWORD id = start(printer_);
    // A handle carries one document at a time; the refused start must not disturb the open one,
    // which is written to below.
    EXPECT_EQ(start(printer_), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
    std::string bytes = "0123456789";
    {
        // A full disk is reported as success with a short count: half of the 10 bytes, 5, are
        // written. Callers must compare the count and not only look at the result.
        machine::ScopedFailure full("WritePrinter", ERROR_DISK_FULL);
        EXPECT_TRUE(WritePrinter(printer_, bytes.data(), 10, &written));
        EXPECT_EQ(written, 5u);
    }
    {
        // Any other code, such as this one, makes the call itself fail.
        machine::ScopedFailure broken("WritePrinter", ERROR_ACCESS_DENIED);
        EXPECT_FALSE(WritePrinter(printer_, bytes.data(), 10, &written));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_FALSE(WritePrinter(printer_, bytes.data(), 10, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(EndDocPrinter(printer_));
    // Only the five bytes from the full-disk write arrived; the two failed calls added none.
    EXPECT_EQ(spooled(id), "01234");
    EXPECT_EQ(machine::despoolJob(u"Office Printer", id + 100, machineFolder() / "p"),
              ERROR_INVALID_PARAMETER);
}

TEST_F(SpoolerJobs, SetJobChangesParametersAndPlaceAndDeletesJobWithItsFile) {
    const DWORD first = start(printer_);
    ASSERT_TRUE(EndDocPrinter(printer_));
    const DWORD second = start(printer_);
    write(printer_, "bytes");
    ASSERT_TRUE(EndDocPrinter(printer_));

    std::u16string parameters = u"L1=1;";
    // Zeroed first, so that only the parameters and the position carry a value.
    JOB_INFO_2W change{};
    change.pParameters = parameters.data();
    // Moves the second job ahead of the first, which drops to position 2. The listing below
    // follows the positions and not the order of submission.
    change.Position = 1;
    ASSERT_TRUE(SetJobW(printer_, second, 2, reinterpret_cast<LPBYTE>(&change), 0));
    std::vector<BYTE> block = getJob(printer_, second, 2);
    const auto* info = reinterpret_cast<const JOB_INFO_2W*>(block.data());
    EXPECT_EQ(std::u16string(info->pParameters), u"L1=1;");
    EXPECT_EQ(info->Position, 1u);

    DWORD needed = 0;
    DWORD returned = 9;
    // Starts at the first job with a count so high that it sets no limit.
    EXPECT_FALSE(EnumJobsW(printer_, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> jobs(needed);
    ASSERT_TRUE(EnumJobsW(printer_, 0, 0xFFFFFFFF, 1, jobs.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 2u);
    const auto* listed = reinterpret_cast<const JOB_INFO_1W*>(jobs.data());
    EXPECT_EQ(listed[0].JobId, second);
    EXPECT_EQ(listed[1].JobId, first);
    EXPECT_EQ(listed[1].Position, 2u);

    // Level 0 with a null buffer changes no fields and only carries out the command. Deleting
    // removes the spooled bytes as well.
    ASSERT_TRUE(SetJobW(printer_, second, 0, nullptr, JOB_CONTROL_DELETE));
    std::vector<BYTE> bytes;
    EXPECT_EQ(machine::spooledBytes(u"Office Printer", second, bytes), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetJobW(printer_, second, 0, nullptr, JOB_CONTROL_DELETE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetJobW(printer_, first, 0, nullptr, 99));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetJobW(printer_, first, 1, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);

    // A job belongs to its printer: another printer's handle does not see it.
    HANDLE other = open(u"Other Printer");
    EXPECT_FALSE(GetJobW(other, first, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // With no jobs there is nothing to store, so even a null buffer is enough and the call
    // succeeds, unlike the listing of two jobs above.
    EXPECT_TRUE(EnumJobsW(other, 0, 0xFFFFFFFF, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);
    ClosePrinter(other);
}

TEST_F(SpoolerJobs, OnlyTheOwnerOrAnAdministratorChangesAJob) {
    const DWORD rootJob = start(printer_);
    ASSERT_TRUE(EndDocPrinter(printer_));
    DWORD userJob = 0;
    {
        // The job started in this block belongs to this user, because the identity is in force
        // while StartDocPrinterW runs. It ends with the block, and the later calls act as the
        // administrator again.
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(kStandardUser);
        HANDLE printer = open(u"Office Printer");
        userJob = start(printer);
        ASSERT_NE(userJob, 0u) << GetLastError();
        ASSERT_TRUE(EndDocPrinter(printer));
        std::u16string parameters = u"S1=x;";
        JOB_INFO_2W change{};
        change.pParameters = parameters.data();
        EXPECT_FALSE(SetJobW(printer, rootJob, 2, reinterpret_cast<LPBYTE>(&change), 0));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_FALSE(SetJobW(printer, rootJob, 0, nullptr, JOB_CONTROL_DELETE));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        // The same kind of call that was refused for the other job is allowed on the user's own.
        EXPECT_TRUE(SetJobW(printer, userJob, 0, nullptr, JOB_CONTROL_PAUSE));
        ClosePrinter(printer);
    }
    std::vector<BYTE> block = getJob(printer_, rootJob, 1);
    // The block from getJob is a temporary that lives until the end of this statement, long enough
    // for the text to be copied into the string. It must be empty, as the refused change had tried
    // to set it.
    EXPECT_EQ(
        std::u16string(
            reinterpret_cast<const JOB_INFO_2W*>(getJob(printer_, rootJob, 2).data())->pParameters),
        u"");
    block = getJob(printer_, userJob, 1);
    EXPECT_NE(reinterpret_cast<const JOB_INFO_1W*>(block.data())->Status & JOB_STATUS_PAUSED, 0u);
    // The administrator (root) may delete the user's job.
    EXPECT_TRUE(SetJobW(printer_, userJob, 0, nullptr, JOB_CONTROL_CANCEL));
}

TEST_F(SpoolerJobs, ADeviceContextPassesEscapeBlocksThroughToTheJob) {
    HDC dc = CreateDCW(nullptr, u"Office Printer", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    // The block begins with its length as a 16-bit little-endian number: 3, 0 means three bytes,
    // "abc". The 'z' lies beyond that count and must not be sent.
    const BYTE block[] = {3, 0, 'a', 'b', 'c', 'z'};
    // Refused because no document has been started on the device context; the same call after
    // StartDocW returns the 3 bytes sent.
    EXPECT_EQ(Escape(dc, PASSTHROUGH, 0, reinterpret_cast<const char*>(block), nullptr), SP_ERROR);
    DOCINFOW info{sizeof(DOCINFOW), u"Escapes", nullptr, nullptr, 0};
    const int id = StartDocW(dc, &info);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Escape(dc, PASSTHROUGH, 0, reinterpret_cast<const char*>(block), nullptr), 3);
    int asked = PASSTHROUGH;
    EXPECT_EQ(
        Escape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<const char*>(&asked), nullptr),
        1);
    EXPECT_GT(EndDoc(dc), 0);
    // Read before DeleteDC, while the context still exists. The recorded block keeps its length
    // prefix, whereas the spool file holds the data bytes alone.
    const std::vector<std::vector<BYTE>> blocks = machine::passThroughBlocks(dc);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], (std::vector<BYTE>{3, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(spooled(static_cast<DWORD>(id)), "abc");
    EXPECT_TRUE(DeleteDC(dc));
    // The first call ended the context, so a second one must report failure.
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(CreateDCW(nullptr, u"No Such Printer", nullptr, nullptr), nullptr);
}

} // namespace
