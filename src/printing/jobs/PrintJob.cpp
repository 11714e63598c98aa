/*
 * Asks the spooler about jobs with the two-call pattern: a first call without a buffer yields the
 * size, a second fills a buffer of that size. GetJobInfo keeps the result together with the
 * printer, job, level and impersonation state it was read under, and these four decide whether it
 * may answer again. The static methods keep nothing; the job key is built from a short-lived
 * PrintJob of its own.
 */
#include "printing/jobs/PrintJob.h"

#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/kernel/SystemTime.h"
#include "platform/security/SecurityTypes.h"
#include "platform/security/TokenFunctions.h"
#include "platform/spooler/PrintJobs.h"

namespace {

constexpr win::DWORD kLastUnfixedJobId = 15000;
constexpr win::DWORD kFixUpBase = 30000;
constexpr win::DWORD kEnumHeadroom = 0x20000;
constexpr int kTesselNameUnits = 40;

} // namespace

PrintJob::PrintJob() noexcept
    : m_printer(win::INVALID_HANDLE_VALUE), m_level(0), m_jobId(0),
      m_readWhileImpersonating(false) {}

// The result of the read is not returned here; GetJobInfoPtr gives null afterwards if it failed.
PrintJob::PrintJob(win::HANDLE printer, win::DWORD jobId, win::DWORD level) : PrintJob() {
    GetJobInfo(printer, jobId, level, false);
}

PrintJob::~PrintJob() = default;

bool PrintJob::IsThreadImpersonating() noexcept {
    win::HANDLE token = nullptr;
    // TRUE has the access check made against the process identity, so the token can be opened even
    // when the impersonated user has no right to it. A failure of any kind counts as not
    // impersonating.
    if (!win::OpenThreadToken(win::GetCurrentThread(), win::TOKEN_QUERY, win::TRUE, &token)) {
        return false;
    }
    win::CloseHandle(token);
    return true;
}

void PrintJob::DropKeptBlock() noexcept {
    m_printer = win::INVALID_HANDLE_VALUE;
    m_level = 0;
    m_jobId = 0;
    m_readWhileImpersonating = false;
    m_jobInfo.clear();
}

void* PrintJob::GetJobInfo(win::HANDLE printer, win::DWORD jobId, win::DWORD level,
                           bool mayUseKeptBlock) {
    const bool impersonating = IsThreadImpersonating();
    if (mayUseKeptBlock && printer == m_printer && jobId == m_jobId && level == m_level &&
        impersonating == m_readWhileImpersonating) {
        return GetJobInfoPtr();
    }
    // Dropped before the query, so a failed read can't leave the former job's block behind.
    // Pointers handed out earlier end here.
    DropKeptBlock();
    win::DWORD needed = 0;
    // This call is expected to fail; only needed matters, and zero means there is nothing to read.
    win::GetJobW(printer, jobId, level, nullptr, 0, &needed);
    if (needed == 0) {
        return nullptr;
    }
    m_jobInfo.assign(needed, 0);
    // The record can grow between the two calls. The read then fails and the caller gets null,
    // with no block kept.
    if (!win::GetJobW(printer, jobId, level, m_jobInfo.data(), needed, &needed)) {
        m_jobInfo.clear();
        return nullptr;
    }
    // Set only after a successful read, so the four values describe the bytes in m_jobInfo.
    m_printer = printer;
    m_level = level;
    m_jobId = jobId;
    m_readWhileImpersonating = impersonating;
    return m_jobInfo.data();
}

void* PrintJob::GetJobInfoPtr() {
    return m_jobInfo.empty() ? nullptr : m_jobInfo.data();
}

win::DWORD PrintJob::GetJobInfoSize() const noexcept {
    return static_cast<win::DWORD>(m_jobInfo.size());
}

bool PrintJob::CancelJob(win::HANDLE printer, win::DWORD jobId) {
    return win::SetJobW(printer, jobId, 0, nullptr, win::JOB_CONTROL_DELETE) == win::TRUE;
}

bool PrintJob::EnumPrintJobs(win::HANDLE printer, win::DWORD level, ByteBuffer& jobs,
                             win::DWORD& count) {
    jobs.clear();
    count = 0;
    win::DWORD needed = 0;
    win::DWORD returned = 0;
    const win::BOOL first =
        win::EnumJobsW(printer, 0, 0xFFFFFFFFu, level, nullptr, 0, &needed, &returned);
    // An empty queue needs no buffer, so the first call's own result is returned with count 0.
    if (win::GetLastError() == win::ERROR_INSUFFICIENT_BUFFER && needed != 0) {
        // The buffer stays larger than the data, so count, not the size of jobs, tells how many
        // entries are valid.
        jobs.assign(static_cast<std::size_t>(needed) + kEnumHeadroom, 0);
        return win::EnumJobsW(printer, 0, 0xFFFFFFFFu, level, jobs.data(),
                              static_cast<win::DWORD>(jobs.size()), &needed, &count) != win::FALSE;
    }
    return first != win::FALSE;
}

// 15000 stays 15000, while 15001 becomes 14999 and 29999 becomes 1. From 30000 on, the subtraction
// no longer gives a positive id.
win::DWORD PrintJob::FixUpSpoolerInternalJobIdViaReverseEngineering(win::DWORD id) noexcept {
    return DoesSpoolerInternalJobIdNeedFixUpViaReverseEngineering(id) ? kFixUpBase - id : id;
}

bool PrintJob::DoesSpoolerInternalJobIdNeedFixUpViaReverseEngineering(win::DWORD id) noexcept {
    return id > kLastUnfixedJobId;
}

CXString PrintJob::GetTesselPrintJobIDkey(win::HANDLE printer, win::DWORD jobId,
                                          const CXString& text) {
    win::SYSTEMTIME time{};
    PrintJob job;
    if (const auto* info =
            static_cast<const win::JOB_INFO_1W*>(job.GetJobInfo(printer, jobId, 1, false))) {
        time = info->Submitted;
    } else {
        win::GetSystemTime(&time);
    }
    CXString timePart;
    // Hundredths keep this part at eight digits: 09:05:07.120 gives "09050712".
    timePart.Format(u"%02d%02d%02d%02d", time.wHour, time.wMinute, time.wSecond,
                    time.wMilliseconds / 10);
    CXString namePart;
    // Shorter text is padded with spaces on the right. The width is only a minimum, so a text of
    // 50 units gives 51 here and is cut to 40 below, keeping its first 39.
    namePart.Format(u"8%-39s", static_cast<const win::WCHAR*>(text));
    if (namePart.GetLength() > kTesselNameUnits) {
        namePart = namePart.Left(kTesselNameUnits);
    }
    CXString key;
    key.Format(u"%s%s", static_cast<const win::WCHAR*>(namePart),
               static_cast<const win::WCHAR*>(timePart));
    return key;
}
