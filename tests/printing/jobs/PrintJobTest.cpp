// PrintJob: the job-id fix-up, the kept JOB_INFO block and when it is read
// again, the Tessel job key, cancelling and listing jobs.
#include "printing/jobs/PrintJob.h"
#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace win;

// Checks how a PrintJob object reads and keeps a job's information, and the static helpers for
// ids, keys, listing and cancelling. The fixture opens one queue, and startJob() puts finished
// documents in it whose ids the tests then pass on. Reads are counted through the spooler call
// log: one real read is two GetJobW calls, the first for the size and the second for the data, so
// an unchanged count means that the kept block was used.
class PrintJobs : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({u"Queue", u"Driver", u"USB001", 0}), 0u);
        std::u16string name = u"Queue";
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    }
    void TearDown() override { ClosePrinter(printer_); }

    // Ends the document at once; the job stays in the queue, so its id remains valid for the test.
    DWORD startJob() {
        std::u16string document = u"Doc";
        DOC_INFO_1W info{document.data(), nullptr, nullptr};
        const DWORD id = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
        EXPECT_TRUE(EndDocPrinter(printer_));
        return id;
    }

    HANDLE printer_ = nullptr;
};

TEST(PrintJobIds, FixUpTurnsSpoolerInternalIdsIntoJobIds) {
    struct Case {
        DWORD id;
        DWORD fixed;
        bool needsFixUp;
    };
    // Ids up to 15000 stay as they are, and a larger one becomes 30000 minus the id: 15001 gives
    // 14999. The subtraction is unsigned, so 30001 wraps to 0xFFFFFFFF.
    const Case cases[] = {
        {0, 0, false},    {1, 1, false},    {15000, 15000, false},    {15001, 14999, true},
        {29999, 1, true}, {30000, 0, true}, {30001, 0xFFFFFFFF, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(PrintJob::FixUpSpoolerInternalJobIdViaReverseEngineering(c.id), c.fixed) << c.id;
        EXPECT_EQ(PrintJob::DoesSpoolerInternalJobIdNeedFixUpViaReverseEngineering(c.id),
                  c.needsFixUp)
            << c.id;
    }
}

TEST_F(PrintJobs, AKeptBlockIsReadOnceAndAgainForAnotherLevelOrIdentity) {
    const DWORD id = startJob();
    PrintJob job;
    machine::clearSpoolerCallLog();
    auto* first = static_cast<JOB_INFO_2W*>(job.GetJobInfo(printer_, id, 2, true));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->JobId, id);
    // Asks for the same job and level under the same identity, so the kept block is returned and
    // the count below stays at 2.
    EXPECT_EQ(job.GetJobInfo(printer_, id, 2, true), job.GetJobInfoPtr());
    EXPECT_EQ(machine::spoolerCallCount("GetJobW"), 2u);
    // The block is larger than the structure because the strings it points to are stored behind
    // it.
    EXPECT_GT(job.GetJobInfoSize(), sizeof(JOB_INFO_2W));

    ASSERT_NE(job.GetJobInfo(printer_, id, 1, true), nullptr);
    EXPECT_EQ(machine::spoolerCallCount("GetJobW"), 4u);
    {
        // What a caller may see can depend on who asks, so a block read under one identity is not
        // reused under another. Repeating the call as the same identity costs nothing.
        const auto system = machine::ScopedThreadIdentity::asSystem();
        ASSERT_NE(job.GetJobInfo(printer_, id, 1, true), nullptr);
        EXPECT_EQ(machine::spoolerCallCount("GetJobW"), 6u);
        job.GetJobInfo(printer_, id, 1, true);
        EXPECT_EQ(machine::spoolerCallCount("GetJobW"), 6u);
    }
    // Leaving the scope changes the identity back, which again counts as a change: only the latest
    // block is kept, not one per identity.
    job.GetJobInfo(printer_, id, 1, true);
    EXPECT_EQ(machine::spoolerCallCount("GetJobW"), 8u);
    // With false the block is read anew although job, level and identity all match.
    job.GetJobInfo(printer_, id, 1, false);
    EXPECT_EQ(machine::spoolerCallCount("GetJobW"), 10u);

    // A failed read also drops the earlier block, so the pointer and the size cannot describe a
    // different job.
    EXPECT_EQ(job.GetJobInfo(printer_, id + 1, 1, true), nullptr);
    EXPECT_EQ(job.GetJobInfoPtr(), nullptr);
    EXPECT_EQ(job.GetJobInfoSize(), 0u);
}

TEST_F(PrintJobs, TheTesselKeyIsTheNameInFortyPlacesAndTheSubmissionTime) {
    DWORD id = 0;
    {
        // 2024-03-09 09:05:07.891 UTC.
        const machine::ScopedSystemClock clock(133544487078910000);
        id = startJob();
    }
    // The clock is no longer held here, so the time must come from the job's submission.
    // 09:05:07.891 is cut to hundredths, giving 09050789.
    const CXString key = PrintJob::GetTesselPrintJobIDkey(printer_, id, CXString(u"Job"));
    EXPECT_EQ(std::u16string(key), u"8Job" + std::u16string(36, u' ') + u"09050789");

    // The leading 8 counts as one of the forty places, which leaves 39 for the name; the rest is
    // cut off.
    const CXString longText(u"0123456789012345678901234567890123456789ABCDEFGHIJ");
    const CXString longKey = PrintJob::GetTesselPrintJobIDkey(printer_, id, longText);
    EXPECT_EQ(std::u16string(longKey),
              u"8012345678901234567890123456789012345678" + std::u16string(u"09050789"));

    // A job the spooler does not know takes the clock's time.
    const machine::ScopedSystemClock later(133544487078910000 + 36000000000LL + 1230000);
    // The clock stands 1 hour and 0.123 seconds later, at 10:05:08.014, hence 10050801.
    const CXString unknown = PrintJob::GetTesselPrintJobIDkey(printer_, id + 7, CXString(u""));
    EXPECT_EQ(std::u16string(unknown), u"8" + std::u16string(39, u' ') + u"10050801");
}

TEST_F(PrintJobs, EnumeratesAndCancelsJobs) {
    // Both outputs start with leftovers, to show that an empty queue resets them and still counts
    // as success.
    ByteBuffer jobs(5, 1);
    DWORD count = 9;
    EXPECT_TRUE(PrintJob::EnumPrintJobs(printer_, 1, jobs, count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(jobs.empty());

    const DWORD first = startJob();
    const DWORD second = startJob();
    ASSERT_TRUE(PrintJob::EnumPrintJobs(printer_, 2, jobs, count));
    ASSERT_EQ(count, 2u);
    // The block begins with an array of the level's structures, here in the order of submission.
    EXPECT_EQ(reinterpret_cast<const JOB_INFO_2W*>(jobs.data())[1].JobId, second);

    EXPECT_TRUE(PrintJob::CancelJob(printer_, first));
    // A job that was cancelled is gone, so cancelling it again fails.
    EXPECT_FALSE(PrintJob::CancelJob(printer_, first));
    ASSERT_TRUE(PrintJob::EnumPrintJobs(printer_, 1, jobs, count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(reinterpret_cast<const JOB_INFO_1W*>(jobs.data())[0].JobId, second);
    EXPECT_FALSE(PrintJob::EnumPrintJobs(nullptr, 1, jobs, count));
}

} // namespace
