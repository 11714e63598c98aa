// PrintJob: one print job's spooler record (a JOB_INFO block of a chosen
// level), kept so that repeated questions about the same job cost no spooler
// call. A kept block is answered again only to a thread in the same
// impersonation state as the one that read it, so a block read under one
// identity never serves another. The static members cancel and list jobs,
// build the job key the maker's Tessel printers expect, and turn the
// spooler's internal job ids (above 15000) into the ids GetJob and SetJob
// accept. Nothing here throws for a spooler failure.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

class KELVO_API PrintJob {
public:
    PrintJob() noexcept;
    // Reads the job's block of that level (null when the spooler does not
    // know the job).
    PrintJob(win::HANDLE printer, win::DWORD jobId, win::DWORD level);
    virtual ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // The job's block (JOB_INFO_1W, JOB_INFO_2W, ...), or null. With
    // mayUseKeptBlock the kept block serves when it is of the same printer,
    // job and level and was read in the calling thread's impersonation state.
    void* GetJobInfo(win::HANDLE printer, win::DWORD jobId, win::DWORD level, bool mayUseKeptBlock);
    // The kept block, or null.
    void* GetJobInfoPtr();
    win::DWORD GetJobInfoSize() const noexcept;

    // SetJob's JOB_CONTROL_DELETE.
    static bool CancelJob(win::HANDLE printer, win::DWORD jobId);
    // The queue's JOB_INFO blocks of that level, with 128 KiB of headroom for
    // jobs that arrive between the size query and the read.
    static bool EnumPrintJobs(win::HANDLE printer, win::DWORD level, ByteBuffer& jobs,
                              win::DWORD& count);
    // Ids above 15000 become 30000 minus the id.
    static win::DWORD FixUpSpoolerInternalJobIdViaReverseEngineering(win::DWORD id) noexcept;
    static bool DoesSpoolerInternalJobIdNeedFixUpViaReverseEngineering(win::DWORD id) noexcept;
    // "8" and text in 39 places (40 units in all), then the job's submission
    // time (the current UTC time when the job cannot be read) as hour,
    // minute, second and hundredths: 48 units.
    static CXString GetTesselPrintJobIDkey(win::HANDLE printer, win::DWORD jobId,
                                           const CXString& text);

private:
    void DropKeptBlock() noexcept;
    static bool IsThreadImpersonating() noexcept;

    win::HANDLE m_printer;
    win::DWORD m_level;
    win::DWORD m_jobId;
    bool m_readWhileImpersonating;
    ByteBuffer m_jobInfo;
};
