// The three stores of the client job data: the filter pipeline's property
// bag, the job's parameter string and the fallback file.
#include "printing/jobs/ClientJobData2ReaderWriter.h"

#include "errors/CPComException.h"
#include "errors/CPException.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/WinError.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SidFunctions.h"
#include "platform/security/TokenFunctions.h"
#include "platform/spooler/PipelinePropertyBag.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/PrinterData.h"
#include "printing/Printer.h"
#include "printing/jobs/ClientJobDataReports.h"
#include "system/files/CorvaneTempFolders.h"
#include "system/files/SimpleFile.h"
#include "values/Crc32.h"

#include <vector>

namespace {

constexpr const win::WCHAR* kPropertyName = u"Kelvo_ClientJobData2";

// The queue name a V4 driver's modules know a queue by when the spooler hands
// them only its internal job id: printer data the driver keeps.
CXString v4GuidPrinterName(win::HANDLE printer) {
    // The first call passes no buffer and only learns the size; later calls use a buffer of that
    // size. The loop allows for the value growing between calls but stops after four tries, and
    // any status other than 0 at the end gives an empty name.
    win::DWORD type = 0;
    win::DWORD needed = 0;
    std::vector<win::BYTE> data;
    win::DWORD status = win::ERROR_MORE_DATA;
    for (int attempt = 0; attempt < 4 && status == win::ERROR_MORE_DATA; ++attempt) {
        data.resize(needed);
        status = win::GetPrinterDataExW(printer, u"PrinterDriverData", u"V4_GUID_Printer_Name",
                                        &type, data.empty() ? nullptr : data.data(),
                                        static_cast<win::DWORD>(data.size()), &needed);
        // A call that reports success although the value did not fit is treated like
        // ERROR_MORE_DATA, so the loop goes round again with a larger buffer.
        if (status == 0 && needed > data.size()) {
            status = win::ERROR_MORE_DATA;
        }
    }
    if (status != 0) {
        return CXString();
    }
    data.resize(needed);
    // Two zero bytes make one closing zero unit, so a value stored without a terminator still ends
    // inside the buffer when it holds whole units.
    data.push_back(0);
    data.push_back(0);
    return CXString(reinterpret_cast<const win::WCHAR*>(data.data()));
}

// The SID of a well-known account or of "S-1-..." text, in a LocalAlloc block.
class SidBlock {
public:
    // Text that cannot be converted leaves a null SID, which sameSid answers with false; no caller
    // has to check for the failure.
    explicit SidBlock(const win::WCHAR* text) noexcept {
        if (!win::ConvertStringSidToSidW(text, &sid_)) {
            sid_ = nullptr;
        }
    }
    ~SidBlock() {
        if (sid_ != nullptr) {
            win::LocalFree(static_cast<win::HLOCAL>(sid_));
        }
    }
    // A copy would free the same LocalAlloc block a second time.
    SidBlock(const SidBlock&) = delete;
    SidBlock& operator=(const SidBlock&) = delete;
    win::PSID get() const noexcept { return sid_; }

private:
    win::PSID sid_ = nullptr;
};

// EqualSid needs two valid SIDs, so a null on either side is settled here as "not the same".
bool sameSid(win::PSID left, win::PSID right) noexcept {
    return left != nullptr && right != nullptr && win::EqualSid(left, right);
}

// Whether the calling thread (its impersonation token, else the process's)
// is the account owner.
bool isCaller(win::PSID owner) {
    win::HANDLE token = nullptr;
    // The TRUE asks for the token to be opened with the rights of the process, since an
    // impersonated account may not be allowed to open the thread's token itself.
    if (!win::OpenThreadToken(win::GetCurrentThread(), win::TOKEN_QUERY, win::TRUE, &token) &&
        !win::OpenProcessToken(win::GetCurrentProcess(), win::TOKEN_QUERY, &token)) {
        return false;
    }
    win::DWORD needed = 0;
    // Called once without a buffer to learn the size. The TOKEN_USER that comes back points to a
    // SID inside the same buffer, so user has to live until the comparison is done, whereas the
    // token can be closed earlier.
    win::GetTokenInformation(token, win::TokenUser, nullptr, 0, &needed);
    std::vector<win::BYTE> user(needed);
    const bool read = needed != 0 &&
                      win::GetTokenInformation(token, win::TokenUser, user.data(), needed, &needed);
    win::CloseHandle(token);
    return read && sameSid(owner, reinterpret_cast<win::TOKEN_USER*>(user.data())->User.Sid);
}

bool isAccountNamed(win::PSID owner, const win::WCHAR* accountName) {
    if (accountName == nullptr || *accountName == 0) {
        return false;
    }
    win::DWORD sidSize = 0;
    win::DWORD domainSize = 0;
    win::SID_NAME_USE use{};
    // This call is meant to fail and only fills in the two sizes; a SID size still at 0 means that
    // the name could not be resolved.
    win::LookupAccountNameW(nullptr, accountName, nullptr, &sidSize, nullptr, &domainSize, &use);
    if (sidSize == 0) {
        return false;
    }
    std::vector<win::BYTE> sid(sidSize);
    // The extra unit keeps the buffer from being empty when no domain size came back.
    std::vector<win::WCHAR> domain(domainSize + 1);
    return win::LookupAccountNameW(nullptr, accountName, sid.data(), &sidSize, domain.data(),
                                   &domainSize, &use) &&
           sameSid(owner, sid.data());
}

} // namespace

// The job and the fallback file are consulted only when the bag gave no property. If it gave one,
// m_jobInfo stays null and m_tempFolder empty, so a later CommitAdditions can reach only the bag.
ClientJobData2ReaderWriter::ClientJobData2ReaderWriter(win::HANDLE printer, win::DWORD jobId,
                                                       win::IPrintPipelinePropertyBag* bag)
    : m_printer(printer), m_jobId(jobId),
      m_effectiveJobId(PrintJob::FixUpSpoolerInternalJobIdViaReverseEngineering(jobId)),
      m_jobInfo(nullptr), m_bag(nullptr), m_useBothStores(false) {
    KeepBag(bag);
    if (!ReadClientJobData2ParameterStringFromFilterPipelinePropertyBag()) {
        ClientJobData2ReaderWriter_Init(printer, false);
    }
}

// Without a bag, the list comes from the job and the file, and commits go there too. With
// idNeedsNoFixUp both ids are equal, so the job is always asked for.
ClientJobData2ReaderWriter::ClientJobData2ReaderWriter(win::HANDLE printer, win::DWORD jobId,
                                                       bool idNeedsNoFixUp,
                                                       bool mayCreateTempFolder)
    : m_printer(printer), m_jobId(jobId),
      m_effectiveJobId(
          idNeedsNoFixUp ? jobId : PrintJob::FixUpSpoolerInternalJobIdViaReverseEngineering(jobId)),
      m_jobInfo(nullptr), m_bag(nullptr), m_useBothStores(false) {
    ClientJobData2ReaderWriter_Init(printer, idNeedsNoFixUp ? false : mayCreateTempFolder);
}

ClientJobData2ReaderWriter::~ClientJobData2ReaderWriter() {
    ReleaseBag();
}

// Takes a reference of its own on the bag. The new bag is referenced before the old one is
// released, so it cannot vanish if the old one was what kept it alive; passing the bag already
// held leaves the count alone.
void ClientJobData2ReaderWriter::KeepBag(win::IPrintPipelinePropertyBag* bag) noexcept {
    if (bag == m_bag) {
        return;
    }
    if (bag != nullptr) {
        bag->AddRef();
    }
    ReleaseBag();
    m_bag = bag;
}

void ClientJobData2ReaderWriter::ReleaseBag() noexcept {
    // Clearing the pointer makes a second call do nothing, as when the destructor runs after
    // ReInitializeFromString.
    if (m_bag != nullptr) {
        m_bag->Release();
        m_bag = nullptr;
    }
}

void ClientJobData2ReaderWriter::ClientJobData2ReaderWriter_Init(win::HANDLE printer,
                                                                 bool mayCreateTempFolder) {
    // A failure here must not end the construction: the empty folder name then switches off both
    // reading and writing of the fallback file, and the job is still read.
    try {
        m_tempFolder = mayCreateTempFolder
                           ? CorvaneTempFolders::GetOrCreateAndGcCorvaneDriverTempFolder()
                           : CorvaneTempFolders::GetCorvaneDriverTempFolder();
    } catch (const std::exception& caught) {
        m_tempFolder.Empty();
        ClientJobDataReports::reportReadFailure(caught, CXString());
    }
    // A changed id means the spooler handed over an internal one. The job is not read then,
    // m_jobInfo stays null, and the fallback file is the only source left.
    if (m_effectiveJobId == m_jobId) {
        m_jobInfo =
            static_cast<win::JOB_INFO_2W*>(m_printJob.GetJobInfo(printer, m_jobId, 2, false));
    }
    if (m_jobInfo != nullptr && m_jobInfo->pParameters != nullptr) {
        m_parameterList = m_jobInfo->pParameters;
        m_parameterList.RemoveWhitespace();
    }
    // The file's entries are put behind those of the job. Lookups take the first match, so the
    // job's entry wins where both hold the same key.
    if (!m_tempFolder.IsEmpty()) {
        AppendFallbackFile();
    }
}

void ClientJobData2ReaderWriter::AppendFallbackFile() {
    // Declared outside the try block so that the handler can name the file in its report.
    CXString path;
    try {
        path = GetTempFileNameWithPath();
        if (!SimpleFile::DoesFileExist2(path)) {
            return;
        }
        if (!IsFallbackFileTrusted(path)) {
            ClientJobDataReports::reportUntrustedFile(path);
            return;
        }
        ByteBuffer bytes;
        SimpleFile(path, SimpleFile::CHARACTER_ENCODING_AS_STORED).ReadTheFile(bytes, 0);
        // An odd last byte is left out: 7 bytes give 3 units.
        int units = static_cast<int>(bytes.size() / sizeof(win::WCHAR));
        std::vector<win::WCHAR> text(static_cast<std::size_t>(units));
        for (int index = 0; index < units; ++index) {
            // Units are put together with the low byte first, so 0x4C 0x00 becomes "L".
            text[static_cast<std::size_t>(index)] =
                static_cast<win::WCHAR>(bytes[2 * static_cast<std::size_t>(index)] |
                                        (bytes[2 * static_cast<std::size_t>(index) + 1] << 8));
        }
        // One closing zero is dropped, since inside the list it would sit in front of whatever is
        // added to the end later.
        if (units > 0 && text[static_cast<std::size_t>(units) - 1] == 0) {
            --units;
        }
        m_parameterList += CXString(text.data(), units);
        m_parameterList.RemoveWhitespace();
        win::LONG committed = 0;
        if (m_bag != nullptr && GetLongFromParameterList(kCommittedId, committed) &&
            committed != 0 && CommitAdditions()) {
            SimpleFile::DeleteTheFile(path, SimpleFile::FILE_ATTRIBUTES_LEAVE);
        }
    } catch (const CPException& caught) {
        ClientJobDataReports::reportReadFailure(caught, path);
    }
}

bool ClientJobData2ReaderWriter::IsFallbackFileTrusted(const CXString& path) const {
    win::PSID owner = nullptr;
    win::PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (win::GetNamedSecurityInfoW(path, win::SE_FILE_OBJECT, win::OWNER_SECURITY_INFORMATION,
                                   &owner, nullptr, nullptr, nullptr, &descriptor) != 0) {
        return false;
    }
    const SidBlock system(u"S-1-5-18");
    const SidBlock administrators(u"S-1-5-32-544");
    // The account lookup stands last because it may have to ask a domain controller; the tests
    // before it often make it unnecessary. Without a job block there is no job owner to compare
    // with.
    const bool trusted = sameSid(owner, system.get()) || sameSid(owner, administrators.get()) ||
                         isCaller(owner) ||
                         (m_jobInfo != nullptr && isAccountNamed(owner, m_jobInfo->pUserName));
    // The owner SID lies inside the descriptor's block, so the block may be freed only after the
    // last comparison.
    win::LocalFree(static_cast<win::HLOCAL>(descriptor));
    return trusted;
}

// Returns true as soon as the property exists, even when it is not a string. The list is then
// empty, and the constructor does not go on to the job or the file.
bool ClientJobData2ReaderWriter::ReadClientJobData2ParameterStringFromFilterPipelinePropertyBag() {
    if (m_bag == nullptr) {
        return false;
    }
    win::VARIANT value;
    win::VariantInit(&value);
    if (m_bag->GetProperty(kPropertyName, &value) < 0) {
        return false;
    }
    m_parameterList =
        value.vt == win::VT_BSTR && value.bstrVal != nullptr
            ? CXString(value.bstrVal, static_cast<int>(win::SysStringLen(value.bstrVal)))
            : CXString();
    // This frees the string, so it has to follow the building of the list from it.
    win::VariantClear(&value);
    m_parameterList.RemoveWhitespace();
    return true;
}

void ClientJobData2ReaderWriter::ReInitializeFromPropertyBag(win::IPrintPipelinePropertyBag* bag) {
    KeepBag(bag);
    // Forgetting the job keeps later commits from writing to it. The fallback file remains
    // possible if the temp folder was found when the object was built.
    m_jobInfo = nullptr;
    // Emptied first because a failed read leaves the list untouched, and the old entries would
    // otherwise pass for those of the new bag.
    m_parameterList.Empty();
    ReadClientJobData2ParameterStringFromFilterPipelinePropertyBag();
}

// With the bag and the job gone, CommitAdditions has only the fallback file to write to, and that
// only when the temp folder is known.
void ClientJobData2ReaderWriter::ReInitializeFromString(CXString text) {
    ReleaseBag();
    m_jobInfo = nullptr;
    m_parameterList = text;
}

bool ClientJobData2ReaderWriter::StoreCjd2FromStringToPropertyBag(
    CXString text, win::IPrintPipelinePropertyBag* bag) {
    if (bag == nullptr) {
        return false;
    }
    // The result is ignored because on a first store there is nothing to delete. Once the old
    // property is gone, a failure further down leaves the bag without a list.
    bag->DeleteProperty(kPropertyName);
    win::VARIANT value;
    win::VariantInit(&value);
    value.vt = win::VT_BSTR;
    value.bstrVal = win::SysAllocStringLen(text, static_cast<win::UINT>(text.GetLength()));
    // An empty text still yields a valid string, so null here means that memory ran out.
    if (value.bstrVal == nullptr) {
        throw CPComException("Could not allocate the ClientJobData text.", win::GetLastError(),
                             DebugContextReference(__FILE__, __LINE__,
                                                   "ClientJobData2ReaderWriter::"
                                                   "StoreCjd2FromStringToPropertyBag",
                                                   KC_UTILDLL),
                             win::E_OUTOFMEMORY);
    }
    const win::HRESULT added = bag->AddProperty(kPropertyName, &value);
    // The string belongs to this function whatever AddProperty answered, so it is freed on both
    // paths.
    win::VariantClear(&value);
    return added >= 0;
}

// Tries the stores in the order bag, job, file and stops at the first that takes the list, unless
// both stores are asked for. The marker is added before anything is written, so every store
// receives a list that begins with "L1=1;".
bool ClientJobData2ReaderWriter::CommitAdditions() {
    AddOrReplaceInParameterList(kCommittedId, win::LONG{1});
    bool taken = StoreCjd2FromStringToPropertyBag(m_parameterList, m_bag);
    if (!taken && m_jobInfo != nullptr) {
        taken = WriteToJob();
    }
    if (!taken || m_useBothStores) {
        // The write stands on the left of the "or" on purpose: the other way round it would be
        // skipped whenever an earlier store had taken the list. A failed file write does not undo
        // that earlier success.
        taken = WriteToFallbackFile() || taken;
    }
    return taken;
}

bool ClientJobData2ReaderWriter::WriteToJob() {
    // The block is read again, so what others changed in the job meanwhile is
    // kept; the kept pointer follows the new block (null when the job went).
    m_jobInfo = static_cast<win::JOB_INFO_2W*>(
        m_printJob.GetJobInfo(m_printer, m_effectiveJobId, 2, false));
    if (m_jobInfo == nullptr) {
        return false;
    }
    // The list's own buffer is lent to the block just for the SetJobW call. The old pointer is put
    // back afterwards, because a later change to m_parameterList could leave the block pointing at
    // freed memory.
    win::LPWSTR stored = m_jobInfo->pParameters;
    m_jobInfo->pParameters =
        const_cast<win::LPWSTR>(static_cast<const win::WCHAR*>(m_parameterList));
    // Level 2 also carries the job's place in the queue; this value tells the spooler to leave it
    // where it is.
    m_jobInfo->Position = win::JOB_POSITION_UNSPECIFIED;
    const bool set = win::SetJobW(m_printer, m_effectiveJobId, 2,
                                  reinterpret_cast<win::LPBYTE>(m_jobInfo), 0) == win::TRUE;
    m_jobInfo->pParameters = stored;
    return set;
}

bool ClientJobData2ReaderWriter::WriteToFallbackFile() {
    if (m_tempFolder.IsEmpty()) {
        return false;
    }
    CXString path;
    try {
        path = GetTempFileNameWithPath();
        ByteBuffer bytes;
        bytes.appendAsUtf16(m_parameterList);
        SimpleFile(path, SimpleFile::CHARACTER_ENCODING_AS_STORED)
            .WriteTheFile(bytes, SimpleFile::FILE_ATTRIBUTES_LEAVE);
        return true;
    } catch (const CPException& caught) {
        ClientJobDataReports::reportWriteFailure(caught, path);
        return false;
    }
}

// Reader and writer find each other's file by this name alone, so a change to any step cuts the
// link to files already written. The checksum covers the UTF-16 bytes of the shortened queue name
// and is written in decimal. Without a name it is 0, which for job 12 gives "KCJD_0_12.tmp".
CXString ClientJobData2ReaderWriter::GetTempFileNameWithPath() const {
    CXString name;
    if (IsJobIdFixedUp_ReverseEngineering()) {
        name = v4GuidPrinterName(m_printer);
    } else if (!Printer::GetPrinterName(m_printer, name)) {
        name.Empty();
    }
    // Drops the server part, so "\\server\Queue" and a local "Queue" lead to the same checksum.
    if (const int slash = name.ReverseFind(u'\\'); slash >= 0) {
        name = name.Mid(slash + 1);
    }
    // The cut keeps the quote itself, and it counts in the checksum.
    if (const int quote = name.Find(u'"'); quote >= 0) {
        name = name.Left(quote + 1);
    }
    ByteBuffer units;
    units.appendAsUtf16(name);
    const win::DWORD checksum =
        units.empty() ? 0 : Crc32::GetCrc(units.data(), static_cast<win::DWORD>(units.size()));
    CXString path;
    path.Format(u"%s\\KCJD_%u_%u.tmp", static_cast<const win::WCHAR*>(m_tempFolder), checksum,
                m_effectiveJobId);
    return path;
}
