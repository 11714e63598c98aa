// Print jobs of the emulated print spooler as winspool.drv offers them: a
// document started on a printer handle becomes a job with a spool file, the
// bytes written to it are appended to that file, and the job stays queued
// after its document ended until a harness despools it
// (platform/machine/JobControl.h), so what a test reads back is
// deterministic. Jobs are read, changed, cancelled and listed by id.
//
// Jobs live in the spooler store (SpoolerStore.h); the open document of a
// handle (its job and spool file) is the handle's own, so several handles may
// spool to one printer at once.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/TimeZoneInformation.h"
#include "platform/spooler/PrinterHandles.h"

namespace win {

inline constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;

inline constexpr DWORD JOB_CONTROL_PAUSE = 1;
inline constexpr DWORD JOB_CONTROL_RESUME = 2;
inline constexpr DWORD JOB_CONTROL_CANCEL = 3;
inline constexpr DWORD JOB_CONTROL_RESTART = 4;
inline constexpr DWORD JOB_CONTROL_DELETE = 5;

inline constexpr DWORD JOB_STATUS_PAUSED = 0x00000001;
inline constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;

inline constexpr DWORD JOB_POSITION_UNSPECIFIED = 0;

struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile; // not supported: must be null
    LPWSTR pDatatype;   // null: the printer's data type
};

struct JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus; // always null: the status is in Status
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted; // UTC
};

struct JOB_INFO_2W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pNotifyName;
    LPWSTR pDatatype;
    LPWSTR pPrintProcessor;
    LPWSTR pParameters;
    LPWSTR pDriverName;
    DEVMODEW* pDevMode;        // always null
    LPWSTR pStatus;            // always null
    void* pSecurityDescriptor; // always null
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD TotalPages;
    DWORD Size;
    SYSTEMTIME Submitted; // UTC
    DWORD Time;
    DWORD PagesPrinted;
};

// Starts a document (level 1 only, ERROR_INVALID_LEVEL otherwise) and answers
// its job id, or 0 with the error: ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER
// for a null DOC_INFO or an output file, ERROR_INVALID_PRINTER_STATE when the
// handle has a document already, ERROR_INVALID_PRINTER_NAME for a printer
// deleted since the open. The job is owned by the calling thread's user and
// submitted at the machine's clock (SystemClock.h).
KELVO_API DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo) noexcept;
// Appends count bytes to the document's spool file; *written receives what was
// written (0 for count 0, which succeeds). ERROR_SPL_NO_STARTDOC without a
// document, ERROR_INVALID_PARAMETER for a null written or a null buffer with a
// count. A full disk writes only part: TRUE with *written below count.
KELVO_API BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD count, DWORD* written) noexcept;
// Ends the document: the job keeps its bytes and stays queued.
// ERROR_SPL_NO_STARTDOC without a document.
KELVO_API BOOL EndDocPrinter(HANDLE printer) noexcept;

// Levels 1 and 2 (ERROR_INVALID_LEVEL otherwise): the record, then its texts.
// *needed receives the bytes it takes; a null or too small buffer fails with
// ERROR_INSUFFICIENT_BUFFER. A job the printer does not have:
// ERROR_INVALID_PARAMETER.
KELVO_API BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD size,
                       DWORD* needed) noexcept;
// Level 2 sets pParameters and, when not JOB_POSITION_UNSPECIFIED, the job's
// place in the queue (the other fields are not changed); level 0 changes
// nothing but runs the command. Commands: JOB_CONTROL_PAUSE, _RESUME,
// _RESTART, and _CANCEL or _DELETE, which remove the job and its spool file.
// Only the job's owner or an administrator may change a job
// (ERROR_ACCESS_DENIED). Other levels: ERROR_INVALID_LEVEL; other commands:
// ERROR_INVALID_PARAMETER.
KELVO_API BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE jobInfo,
                       DWORD command) noexcept;
// The jobs at places firstJob .. firstJob + count - 1 (0-based) of the queue,
// levels 1 and 2, records first and then their texts; the buffer protocol of
// GetJobW. No jobs there: TRUE with *needed and *returned 0.
KELVO_API BOOL EnumJobsW(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE buffer,
                         DWORD size, DWORD* needed, DWORD* returned) noexcept;

} // namespace win
