// A print-ready file submitted to a print queue, the way a driver's print
// dialog hands a finished document to the spooler: the example sets up an
// emulated machine of its own in a temporary folder, adds a queue, submits a
// small PCL file with job parameters through the flat submission function,
// and shows the job as the spooler keeps it, with the parameters read back
// from the job's client job data. The first line printed says what the
// example shows, the last one sums it up.
#include "platform/machine/SpoolerControl.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/jobs/ClientJobData2ReaderWriter.h"
#include "printing/jobs/SubmitPrintReadyFileToQueue.h"
#include "text/CPString.h"

#include "TemporaryMachine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string textOf(const win::WCHAR* text) {
    return text == nullptr ? std::string() : CPString(text).utf8Bytes();
}

// The queue's jobs as JOB_INFO_2 records: the first call asks for the size.
std::vector<win::BYTE> listJobs(win::HANDLE printer, win::DWORD& count) {
    win::DWORD needed = 0;
    count = 0;
    win::EnumJobsW(printer, 0, 16, 2, nullptr, 0, &needed, &count);
    std::vector<win::BYTE> jobs(needed);
    if (needed == 0 || !win::EnumJobsW(printer, 0, 16, 2, jobs.data(), needed, &needed, &count)) {
        count = 0;
    }
    return jobs;
}

void showJobParameters(win::HANDLE printer, win::DWORD jobId) {
    const ClientJobData2ReaderWriter data(printer, jobId, true, false);
    for (const int id : {600, 601, 603, 604}) {
        win::LONG value = 0;
        if (data.GetLongFromParameterList(id, value)) {
            std::printf("    entry %d: %ld\n", id, static_cast<long>(value));
        }
    }
    CXString text;
    if (data.GetStringFromParameterList(602, text)) {
        std::printf("    entry 602: \"%s\"\n", textOf(text).c_str());
    }
}

} // namespace

int main() {
    std::printf("A print-ready file submitted to a queue of the emulated spooler with job "
                "parameters, and the job read back as the spooler keeps it.\n");
    const TemporaryMachine machine;
    std::u16string queue = u"Front Desk Printer";
    if (win::machine::addLocalPrinter(
            {.name = queue, .driverName = u"Kelvo Universal", .portName = u"USB001"}) != 0) {
        std::printf("The queue could not be added.\n");
        return 1;
    }

    const std::filesystem::path file = machine.folder() / "invoice.prn";
    std::ofstream(file, std::ios::binary) << "\x1b"
                                             "E"
                                             "Invoice 2026-114, page 1\f"
                                             "\x1b"
                                             "E";
    const int result = SubmitPrintReadyFileToQueue(
        queue.c_str(), u"Invoice 2026-114", file.u16string().c_str(), u"RAW", 2, u"Accounts", 1, 0,
        u"\x1b%-12345X@PJL JOB NAME=\"Invoice\"\r\n");
    std::printf("SubmitPrintReadyFileToQueue answered %d (1: submitted).\n", result);

    win::HANDLE printer = nullptr;
    if (!win::OpenPrinterW(queue.data(), &printer, nullptr)) {
        std::printf("The queue could not be opened.\n");
        return 1;
    }
    win::DWORD count = 0;
    std::vector<win::BYTE> jobs = listJobs(printer, count);
    const auto* job = reinterpret_cast<const win::JOB_INFO_2W*>(jobs.data());
    for (win::DWORD i = 0; i < count; ++i) {
        std::printf("Job %lu on \"%s\": document \"%s\", datatype %s, %lu bytes spooled.\n",
                    static_cast<unsigned long>(job[i].JobId), textOf(job[i].pPrinterName).c_str(),
                    textOf(job[i].pDocument).c_str(), textOf(job[i].pDatatype).c_str(),
                    static_cast<unsigned long>(job[i].Size));
        std::printf("  Its client job data:\n");
        showJobParameters(printer, job[i].JobId);
    }
    win::ClosePrinter(printer);
    std::printf("Done: %lu job queued with the PJL header and the file behind it; the "
                "temporary machine was removed.\n",
                static_cast<unsigned long>(count));
    return result == 1 && count == 1 ? 0 : 1;
}
