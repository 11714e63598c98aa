/*
 * Sends a finished print file to a queue as one spooler job and returns whether it was submitted,
 * failed or was cancelled. submit opens the queue, starts the document, attaches the parameters to
 * the job, then writes the header and the file's bytes. After the document has ended, the job's
 * parameter list is read again for the print-time answer. Two guard objects end the document and
 * close the queue on each way out, and the exported function turns exceptions into a report and a
 * failure result.
 */
#include "printing/jobs/SubmitPrintReadyFileToQueue.h"

#include "errors/CPException.h"
#include "platform/AccessRights.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/PrinterHandles.h"
#include "platform/text/CodePage.h"
#include "printing/jobs/ClientJobData2ReaderWriter.h"
#include "printing/jobs/ClientJobDataReports.h"
#include "printing/jobs/PrintJob.h"

#include <string>
#include <vector>

namespace {

constexpr win::DWORD kChunkBytes = 65536;
constexpr win::UINT kUtf8CodePage = 65001;

// These numbers leave through the exported C function as a plain int, so callers depend on their
// values.
enum SubmissionResult : int { kFailed = 0, kSubmitted = 1, kCancelled = 2 };

bool isValid(win::HANDLE handle) noexcept {
    return handle != nullptr && handle != win::INVALID_HANDLE_VALUE;
}

// The queue handle of the call, closed on every way out.
class QueueHandle {
public:
    explicit QueueHandle(const win::WCHAR* queueName) {
        // OpenPrinterW takes a writable string, hence the local copy; a null name becomes an empty
        // one.
        std::u16string name = queueName != nullptr ? queueName : u"";
        if (!win::OpenPrinterW(name.data(), &handle_, nullptr) || !isValid(handle_)) {
            // Both forms of an invalid handle become null, so the destructor and submit need only
            // one test.
            handle_ = nullptr;
        }
    }
    ~QueueHandle() {
        if (handle_ != nullptr) {
            win::ClosePrinter(handle_);
        }
    }
    QueueHandle(const QueueHandle&) = delete;
    QueueHandle& operator=(const QueueHandle&) = delete;
    win::HANDLE get() const noexcept { return handle_; }

private:
    win::HANDLE handle_ = nullptr;
};

// The started document: ended once; when it is given up (the file cannot be
// read, or the call fails on the way), the job is cancelled first, so no
// header-only or half-written job prints.
class StartedDocument {
public:
    // The printer handle is borrowed. The queue's guard must outlive this object, which submit
    // ensures by declaring it first.
    StartedDocument(win::HANDLE printer, win::DWORD jobId) noexcept
        : printer_(printer), jobId_(jobId) {}
    ~StartedDocument() {
        // Reached without end or giveUp when an exception leaves submit, so that job is cancelled.
        if (!ended_) {
            giveUp();
        }
    }
    StartedDocument(const StartedDocument&) = delete;
    StartedDocument& operator=(const StartedDocument&) = delete;

    void end() noexcept {
        ended_ = true;
        win::EndDocPrinter(printer_);
    }
    void giveUp() noexcept {
        // Cancelled while the document is still open; end then marks it as ended, so the
        // destructor does not cancel a second time.
        PrintJob::CancelJob(printer_, jobId_);
        end();
    }

private:
    win::HANDLE printer_;
    win::DWORD jobId_;
    bool ended_ = false;
};

void attachJobParameters(win::HANDLE printer, win::DWORD jobId, int parameter601,
                         const win::WCHAR* parameter602, int parameter603, int parameter604) {
    ClientJobData2ReaderWriter jobData(printer, jobId, true, false);
    // A job that is not found gets no parameters, but the submission goes on.
    if (!jobData.WasJobFound()) {
        return;
    }
    // Entry 600 is 1 for each submission; only 601 to 604 come from the caller.
    jobData.AddOrReplaceInParameterList(600, win::LONG{1});
    jobData.AddOrReplaceInParameterList(601, win::LONG{parameter601});
    jobData.AddOrReplaceInParameterList(602, CXString(parameter602));
    jobData.AddOrReplaceInParameterList(603, win::LONG{parameter603});
    jobData.AddOrReplaceInParameterList(604, win::LONG{parameter604});
    jobData.CommitAdditions();
}

void writeHeader(win::HANDLE printer, const win::WCHAR* header) {
    if (header == nullptr || *header == 0) {
        return;
    }
    const int size =
        win::WideCharToMultiByte(kUtf8CodePage, 0, header, -1, nullptr, 0, nullptr, nullptr);
    // With a length of -1 the size counts the closing null, so 1 means no text and 0 a failed
    // conversion.
    if (size <= 1) {
        return;
    }
    std::vector<char> bytes(static_cast<std::size_t>(size));
    win::WideCharToMultiByte(kUtf8CodePage, 0, header, -1, bytes.data(), size, nullptr, nullptr);
    win::DWORD written = 0;
    // The closing null is left out: "Hi" has size 3 and sends 2 bytes.
    win::WritePrinter(printer, bytes.data(), static_cast<win::DWORD>(size - 1), &written);
}

enum class CopyResult { Copied, Failed, Unopenable };

// Every chunk read is written, the last (empty) one included; a failed read
// or a write that takes fewer bytes than it was given fails the copy.
CopyResult copyFile(win::HANDLE printer, const win::WCHAR* filePath) {
    const win::HANDLE file =
        win::CreateFileW(filePath != nullptr ? filePath : u"", win::GENERIC_READ,
                         win::FILE_SHARE_READ | win::FILE_SHARE_DELETE, nullptr, win::OPEN_EXISTING,
                         win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        return CopyResult::Unopenable;
    }
    std::vector<unsigned char> chunk(kChunkBytes);
    bool copied = false;
    // A read of 0 bytes marks the end of the file. 150000 bytes arrive as 65536, 65536, 18928 and
    // then 0, so four writes are made; an empty file makes one.
    for (;;) {
        win::DWORD read = 0;
        if (!win::ReadFile(file, chunk.data(), kChunkBytes, &read, nullptr)) {
            // An earlier chunk may have left this true.
            copied = false;
            break;
        }
        win::DWORD written = 0;
        copied = win::WritePrinter(printer, chunk.data(), read, &written) && written == read;
        if (!copied || read == 0) {
            break;
        }
    }
    win::CloseHandle(file);
    return copied ? CopyResult::Copied : CopyResult::Failed;
}

int submit(const win::WCHAR* queueName, const win::WCHAR* documentName, const win::WCHAR* filePath,
           const win::WCHAR* datatype, int parameter601, const win::WCHAR* parameter602,
           int parameter603, int parameter604, const win::WCHAR* header) {
    const QueueHandle queue(queueName);
    if (queue.get() == nullptr) {
        return kFailed;
    }
    // DOC_INFO_1W holds writable pointers, so both strings are copied and must live until
    // StartDocPrinterW returns.
    std::u16string document = documentName != nullptr ? documentName : u"";
    std::u16string type = datatype != nullptr ? datatype : u"";
    // A null datatype is passed on as null, not as an empty string, which leaves the choice to the
    // spooler's default.
    win::DOC_INFO_1W info{document.data(), nullptr, datatype != nullptr ? type.data() : nullptr};
    const win::DWORD jobId =
        win::StartDocPrinterW(queue.get(), 1, reinterpret_cast<win::LPBYTE>(&info));
    if (jobId == 0) {
        return kFailed;
    }
    // From here on a job exists, and each return or exception must end its document.
    StartedDocument started(queue.get(), jobId);
    attachJobParameters(queue.get(), jobId, parameter601, parameter602, parameter603, parameter604);
    writeHeader(queue.get(), header);
    // Stays Failed if copyFile throws a CPException, which is reported here. Other exceptions
    // leave submit, and the guard's destructor cancels the job.
    CopyResult copy = CopyResult::Failed;
    try {
        copy = copyFile(queue.get(), filePath);
    } catch (const CPException& caught) {
        ClientJobDataReports::reportSubmissionFailure(&caught);
    }
    if (copy == CopyResult::Unopenable) {
        started.giveUp();
        return kFailed;
    }
    started.end();
    // A new reader is opened after the end, so an answer stored in the job's list up to then is
    // seen.
    const ClientJobData2ReaderWriter readBack(queue.get(), jobId, true, false);
    // This test comes before the copy's result: a job that is gone or was cancelled gives 2,
    // whether or not all bytes were written.
    if (!readBack.WasJobFound() || readBack.GetPrintTimeUiResultFromParameterList() ==
                                       ClientJobData2ReaderWriter::PrintTimeUiResult_Cancel) {
        return kCancelled;
    }
    return copy == CopyResult::Copied ? kSubmitted : kFailed;
}

} // namespace

extern "C" int SubmitPrintReadyFileToQueue(const win::WCHAR* queueName,
                                           const win::WCHAR* documentName,
                                           const win::WCHAR* filePath, const win::WCHAR* datatype,
                                           int jobParameter601, const win::WCHAR* jobParameter602,
                                           int jobParameter603, int jobParameter604,
                                           const win::WCHAR* header) {
    // No exception may cross the C interface. When a handler runs, unwinding has already cancelled
    // any open document and then closed the queue.
    try {
        return submit(queueName, documentName, filePath, datatype, jobParameter601, jobParameter602,
                      jobParameter603, jobParameter604, header);
    } catch (const std::exception& caught) {
        ClientJobDataReports::reportSubmissionFailure(&caught);
    } catch (...) {
        ClientJobDataReports::reportSubmissionFailure(nullptr);
    }
    return kFailed;
}
