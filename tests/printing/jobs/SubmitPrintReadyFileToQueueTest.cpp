// The flat print-ready file submission: what reaches the job (the header,
// the file in 64 KiB chunks, the final empty write), the job parameters in
// its client job data, and the results 0, 1 and 2 with what leads to each.
#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/jobs/ClientJobData2ReaderWriter.h"
#include "printing/jobs/SubmitPrintReadyFileToQueue.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace win;

// Submits small files to a local queue and checks the result code, the bytes that were spooled and
// the parameters stored with the job. SetUp fixes the next job id to this value so that a test can
// look up a job which the submission itself does not report. Later submissions in the same test
// get the following ids. Failures and user actions are brought about by scoped objects that hook a
// named spooler or file call and must still be alive when submit() runs.
constexpr DWORD kJobId = 42;

class PrintReadyFileSubmission : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({u"Office Printer", u"Driver", u"USB001", 0}), 0u);
        ASSERT_EQ(machine::setNextJobId(kJobId), 0u);
    }
    // The path is the same for each call, so a second file replaces the first. The temporary
    // stream closes at the end of its statement, and the bytes are on disk before the path is
    // handed out.
    std::u16string makeFile(const std::string& bytes) {
        const std::filesystem::path path = machineFolder() / "job.prn";
        std::ofstream(path, std::ios::binary) << bytes;
        return path.u16string();
    }
    // The distinct values 11, 13 and 14 make it visible which argument ends up in which entry of
    // the client job data.
    int submit(const std::u16string& path, const char16_t* header = nullptr,
               const char16_t* queue = u"Office Printer") {
        return SubmitPrintReadyFileToQueue(queue, u"Report", path.c_str(), u"RAW", 11, u"Zoë",
                                           13, 14, header);
    }
    // Looks only at the job with the fixed id, which is the first submission of a test.
    static std::string spooled() {
        std::vector<BYTE> bytes;
        EXPECT_EQ(machine::spooledBytes(u"Office Printer", kJobId, bytes), 0u);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(PrintReadyFileSubmission, WritesTheHeaderThenTheFileInChunksAndAFinalEmptyWrite) {
    // Exactly one chunk long, so the copy learns that the file has ended only from a further read
    // that returns nothing.
    const std::string file(65536, 'p');
    machine::clearSpoolerCallLog();
    EXPECT_EQ(submit(makeFile(file), u"H"), 1);
    // The header, one full chunk, and the empty write that ends the copy.
    EXPECT_EQ(machine::spoolerCallCount("WritePrinter"), 3u);
    // The header is passed as UTF-16 text but arrives as single bytes.
    EXPECT_EQ(spooled(), "H" + file);

    HANDLE printer = nullptr;
    std::u16string name = u"Office Printer";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    // Reads the entries back from the finished job: 11 is found under 601, the text under 602 and
    // 14 under 604.
    const ClientJobData2ReaderWriter data(printer, kJobId, true, false);
    win::LONG value = 0;
    EXPECT_TRUE(data.GetLongFromParameterList(600, value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(data.GetLongFromParameterList(601, value));
    EXPECT_EQ(value, 11);
    CXString text;
    EXPECT_TRUE(data.GetStringFromParameterList(602, text));
    EXPECT_EQ(std::u16string(text), u"Zoë");
    EXPECT_TRUE(data.GetLongFromParameterList(604, value));
    EXPECT_EQ(value, 14);
    ClosePrinter(printer);
}

TEST_F(PrintReadyFileSubmission, AnEmptyFileGivesAHeaderOnlyJob) {
    machine::clearSpoolerCallLog();
    EXPECT_EQ(submit(makeFile(""), u"@PJL\r\n"), 1);
    // No data chunk is written, but the empty write at the end still follows the header.
    EXPECT_EQ(machine::spoolerCallCount("WritePrinter"), 2u);
    EXPECT_EQ(spooled(), "@PJL\r\n");
}

TEST_F(PrintReadyFileSubmission, TheDialogsCancelOrAJobGoneGivesTwo) {
    const std::u16string path = makeFile("data");
    HANDLE printer = nullptr;
    std::u16string name = u"Office Printer";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    {
        // A later module answers the print-time dialog while the job spools.
        const machine::ScopedSpoolerReaction cancel("EndDocPrinter", [&] {
            // Runs inside the submission's own EndDocPrinter call. Entry 200 with the value 2 is
            // the dialog's Cancel, which the submission finds when it looks at the job data
            // afterwards.
            ClientJobData2ReaderWriter data(printer, kJobId, true, false);
            data.AddOrReplaceInParameterList(200, win::LONG{2});
            data.CommitAdditions();
        });
        EXPECT_EQ(submit(path), 2);
    }
    {
        // The block above used up id 42, so this submission is job 43. Swapping or adding
        // submissions before it would make the deletion miss.
        const machine::ScopedSpoolerReaction remove(
            "EndDocPrinter", [&] { SetJobW(printer, kJobId + 1, 0, nullptr, JOB_CONTROL_DELETE); });
        EXPECT_EQ(submit(path), 2);
    }
    // With both reactions out of scope the same file goes through, so the two results came from
    // them and not from the file.
    EXPECT_EQ(submit(path), 1);
    ClosePrinter(printer);
}

TEST_F(PrintReadyFileSubmission, FailuresGiveZero) {
    const std::u16string path = makeFile(std::string(70000, 'x'));
    EXPECT_EQ(submit(path, nullptr, u"No Such Printer"), 0);
    EXPECT_EQ(submit(path, nullptr, nullptr), 0);
    {
        machine::ScopedFailure refused("StartDocPrinterW", ERROR_ACCESS_DENIED);
        EXPECT_EQ(submit(path), 0);
    }
    std::vector<BYTE> bytes;
    // No job has taken the fixed id, so the lookup itself is refused: none of the three failures
    // left a job behind.
    EXPECT_EQ(machine::spooledBytes(u"Office Printer", kJobId, bytes), ERROR_INVALID_PARAMETER);
}

TEST_F(PrintReadyFileSubmission, AFileThatCannotBeOpenedCancelsTheJob) {
    EXPECT_EQ(submit((machineFolder() / "missing.prn").u16string(), u"H"), 0);
    std::vector<BYTE> bytes;
    // The lookup fails as it does for an id that was never used, so no job holding just the header
    // stays in the queue.
    EXPECT_EQ(machine::spooledBytes(u"Office Printer", kJobId, bytes), ERROR_INVALID_PARAMETER);
}

TEST_F(PrintReadyFileSubmission, AFailedReadOrAShortWriteFailsTheCopy) {
    // More than 65536 bytes, so the copy needs two data chunks, the second of 4464 bytes.
    const std::u16string path = makeFile(std::string(70000, 'x'));
    {
        machine::ScopedFailure unreadable("ReadFile", ERROR_ACCESS_DENIED);
        EXPECT_EQ(submit(path), 0);
    }
    {
        machine::ScopedFailure full("WritePrinter", ERROR_DISK_FULL);
        EXPECT_EQ(submit(path), 0);
    }
    // The injected failures end with their scopes, and the unchanged file is then accepted.
    EXPECT_EQ(submit(path), 1);
}

} // namespace
