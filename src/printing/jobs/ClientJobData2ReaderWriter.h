// ClientJobData2ReaderWriter: the client job data of one print job, a short
// list of typed entries (texts, integers, byte blocks, each under a numeric
// id) by which the driver family's modules that run early for a job (the
// print-time dialog, the spooling code) tell the later ones (the filter
// pipeline, the job event application) what they decided.
//
// The list is text, one entry after another, each "<kind><id>=<value>;":
//
// | kind | value                                                          |
// |------|----------------------------------------------------------------|
// | S    | a text, every unit c written as (c & 0xFF00) + (low byte with   |
// |      | its halves swapped) + 0x3000, modulo 0x10000                    |
// | L    | a 32-bit signed integer in decimal                              |
// | B    | a byte block in Base64 without padding or line breaks           |
//
// It holds no white space. It lives in up to three stores: the filter
// pipeline's property bag ("Kelvo_ClientJobData2"), the job's parameter
// string (pParameters of JOB_INFO_2), and a fallback file in the driver
// family's temp folder, "KCJD_<CRC-32 of the queue name>_<job id>.tmp". The
// temp folder is open to every user, so a fallback file is read only when its
// owner is the caller, the job's owner, SYSTEM or an administrator; a file
// planted by anyone else is ignored and reported.
//
// An object reads the list when it is built, answers and changes it in
// memory, and writes it back with CommitAdditions. Lookups never throw;
// store failures are reported to the exception facility and answered as
// false.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"
#include "printing/jobs/PrintJob.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

namespace win {
struct IPrintPipelinePropertyBag;
struct JOB_INFO_2W;
} // namespace win

class KELVO_API ClientJobData2ReaderWriter {
public:
    enum _PrintTimeUiResultEnum : int {
        PrintTimeUiResult_None = 0,
        PrintTimeUiResult_Ok = 1,
        PrintTimeUiResult_Cancel = 2,
        PrintTimeUiResult_NoActionRequired = 3,
        PrintTimeUiResult_Error = 4,
    };
    enum _SpoolingMethodEnum : int {
        SpoolingMethod_None = 0,
        SpoolingMethod_StartDocPrinter = 1,
        SpoolingMethod_AddJob = 2,
    };
    enum _CallbackReasonEnum : int {
        CallbackReason_None = 0,
        CallbackReason_StartOfSpooling = 1,
        CallbackReason_SpoolFileDone_RenderingNotWaiting = 2,
        CallbackReason_SpoolFileDone_RenderingWaiting = 3,
    };

    // The ids the family uses.
    static constexpr int kCommittedId = 1;
    static constexpr int kPrintTimeUiResultId = 200;
    static constexpr int kSpoolingMethodId = 202;

    // Reads the list from the bag; when the bag has none, from the job and
    // the fallback file (the temp folder is not created).
    ClientJobData2ReaderWriter(win::HANDLE printer, win::DWORD jobId,
                               win::IPrintPipelinePropertyBag* bag);
    // Reads the list from the job (unless its id is fixed up) and the
    // fallback file. idNeedsNoFixUp keeps the id as given; mayCreateTempFolder
    // creates the temp folder when it is missing (never with idNeedsNoFixUp).
    ClientJobData2ReaderWriter(win::HANDLE printer, win::DWORD jobId, bool idNeedsNoFixUp,
                               bool mayCreateTempFolder);
    virtual ~ClientJobData2ReaderWriter();
    virtual void Dump(DumpArgs arguments) const;
    ClientJobData2ReaderWriter(const ClientJobData2ReaderWriter&) = delete;
    ClientJobData2ReaderWriter& operator=(const ClientJobData2ReaderWriter&) = delete;

    void ReInitializeFromPropertyBag(win::IPrintPipelinePropertyBag* bag);
    // Drops the bag and the job and takes text as the list, as it stands.
    void ReInitializeFromString(CXString text);
    // Replaces the bag's "Kelvo_ClientJobData2" with text; false without a
    // bag or when the bag refuses it. Throws CPComException E_OUTOFMEMORY when
    // the string cannot be made.
    static bool StoreCjd2FromStringToPropertyBag(CXString text,
                                                 win::IPrintPipelinePropertyBag* bag);

    // Lookups: false (and an empty or 0 output) for a missing or malformed
    // entry.
    bool GetStringFromParameterList(int id, CXString& out) const;
    bool GetLongFromParameterList(int id, win::LONG& out) const;
    bool GetByteBufferFromParameterList(int id, ByteBuffer& out) const;

    // A text or integer entry goes to the front of the list, a byte block to
    // its end; each replaces the entry of its kind and id. A byte block that
    // would make the list 65,536 units or longer is not added. A text whose
    // escaped form would hold a NUL, ";", "=" or white space (from units
    // U+D000 to U+D0FF) cannot be kept whole: it is refused (reported) and
    // the list stays as it was.
    void AddOrReplaceInParameterList(int id, const CXString& text);
    void AddOrReplaceInParameterList(int id, win::LONG value);
    void AddOrReplaceInParameterList(int id, const ByteBuffer& bytes);
    bool RemoveStringFromParameterList(int id);
    bool RemoveLongFromParameterList(int id);
    bool RemoveByteBufferFromParameterList(int id);

    // Sets entry 1 to 1 and writes the list to the bag, else to the job,
    // and to the fallback file when neither took it or the use-both flag is
    // set. True when any store took it.
    bool CommitAdditions();
    // "<temp folder>\KCJD_<checksum>_<effective id>.tmp".
    CXString GetTempFileNameWithPath() const;

    bool WasJobFound() const noexcept { return m_jobInfo != nullptr; }
    bool WasClientJobDataFound() const noexcept { return !m_parameterList.IsEmpty(); }
    CXString GetPrintProcessorParametersString() const { return m_parameterList; }
    bool GetUseBothSetPrinterAndTempFileToStorePartsOfCjdFlag() const noexcept {
        return m_useBothStores;
    }
    void SetUseBothSetPrinterAndTempFileToStorePartsOfCjdFlag(bool useBoth) noexcept {
        m_useBothStores = useBoth;
    }
    bool IsJobIdFixedUp_ReverseEngineering() const noexcept { return m_effectiveJobId != m_jobId; }

    static _PrintTimeUiResultEnum ConvertPrintTimeUiResultStringToEnum(const CXString& text);
    static _SpoolingMethodEnum ConvertSpoolingMethodStringToEnum(const CXString& text);
    static _CallbackReasonEnum ConvertCallbackReasonStringToEnum(const CXString& text);
    static CXString ConvertPrintTimeUiResultEnumToString(_PrintTimeUiResultEnum value);
    static CXString ConvertSpoolingMethodEnumToString(_SpoolingMethodEnum value);
    static CXString ConvertCallbackReasonEnumToString(_CallbackReasonEnum value);

    void AddOrReplacePrintTimeUiResultInParameterListFromString(const CXString& text);
    void AddOrReplaceSpoolingMethodInParameterListFromString(const CXString& text);
    _PrintTimeUiResultEnum GetPrintTimeUiResultFromParameterList() const;
    _SpoolingMethodEnum GetSpoolingMethodFromParameterList() const;

    static CXString EncodeCharsDisallowedInValues(const CXString& text);
    static CXString RestoreCharsDisallowedInValues(const CXString& text);

protected:
    void ClientJobData2ReaderWriter_Init(win::HANDLE printer, bool mayCreateTempFolder);
    bool ReadClientJobData2ParameterStringFromFilterPipelinePropertyBag();
    bool RemoveFromParameterList(const CXString& kind, int id);

private:
    // The value text of the entry under key, or false.
    bool FindValue(const CXString& key, CXString& value) const;
    void KeepBag(win::IPrintPipelinePropertyBag* bag) noexcept;
    void ReleaseBag() noexcept;
    void AppendFallbackFile();
    bool IsFallbackFileTrusted(const CXString& path) const;
    bool WriteToJob();
    bool WriteToFallbackFile();

    win::HANDLE m_printer;
    win::DWORD m_jobId;
    win::DWORD m_effectiveJobId;
    PrintJob m_printJob;
    win::JOB_INFO_2W* m_jobInfo;
    CXString m_parameterList;
    CXString m_tempFolder;
    win::IPrintPipelinePropertyBag* m_bag;
    bool m_useBothStores;
};
