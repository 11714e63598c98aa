/*
 * Turns a failure or refusal into one message for the exception facility and keeps any exception
 * from leaving on the way. The public methods choose the function name and the text, and those
 * about the temp file put its path in through withPath. Caught exceptions then go to report
 * directly, while refusals pass through reportRefusal, which raises an exception first and then
 * uses the same report. No state is kept between calls.
 */
#include "printing/jobs/ClientJobDataReports.h"

#include "errors/CPException.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <string>

namespace {

constexpr std::uint64_t kCategories = KC_UTILDLL;

// The copy stops at the first zero byte, so it relies on GetAsUtf8 ending its bytes with one.
std::string utf8(const CXString& text) {
    const std::vector<char> bytes = text.GetAsUtf8();
    return std::string(bytes.data());
}

// The format must hold "%s": without it find returns npos and replace throws. The path is inserted
// as plain text, so a percent sign in it stays as it is.
std::string withPath(const char* format, const CXString& path) {
    const std::string where = utf8(path);
    std::string message(format);
    message.replace(message.find("%s"), 2, where);
    return message;
}

void report(const std::exception& caught, const char* function, const std::string& text) noexcept {
    try {
        // File and line are those of this call for every report made here, so the function name
        // and the text tell reports apart.
        CPException::reportAndProcessCaughtException(
            caught, DebugContextReference(__FILE__, __LINE__, function, kCategories), text);
    } catch (...) {
    }
}

// A refusal has no exception of its own: one is raised and caught here, so it
// reaches the facility the way a failure does.
void reportRefusal(const char* function, const std::string& text) noexcept {
    try {
        // The text is an argument to "%s" and not the format itself, because it may hold a path
        // with percent signs.
        kelvoThrow<CPExceptionClientJobDataFailure>(
            KELVO_THROW_SITE("CPExceptionClientJobDataFailure", "ClientJobData2ReaderWriter"), "%s",
            text.c_str());
    } catch (const CPException& raised) {
        report(raised, function, text);
    } catch (...) {
    }
}

} // namespace

void ClientJobDataReports::reportReadFailure(const std::exception& caught,
                                             const CXString& path) noexcept {
    // report is noexcept, but its arguments are built before it runs, and building the message
    // allocates. Without this try, a failed allocation would end the process.
    try {
        report(caught, "ClientJobData2ReaderWriter::ClientJobData2ReaderWriter_Init",
               withPath("FAILED reading ClientJobData via GetJob(), and the fallback of reading "
                        "from a temp file ('%s') also failed! Features such as Accounting will "
                        "be impacted.",
                        path));
    } catch (...) {
    }
}

void ClientJobDataReports::reportWriteFailure(const std::exception& caught,
                                              const CXString& path) noexcept {
    try {
        report(caught, "ClientJobData2ReaderWriter::CommitAdditions",
               withPath("FAILED writing ClientJobData via SetJob(), and the fallback of writing "
                        "to a temp file ('%s') also failed! Features such as Accounting will be "
                        "impacted.",
                        path));
    } catch (...) {
    }
}

void ClientJobDataReports::reportUntrustedFile(const CXString& path) noexcept {
    try {
        reportRefusal("ClientJobData2ReaderWriter::ClientJobData2ReaderWriter_Init",
                      withPath("The ClientJobData temp file ('%s') is not owned by the caller, "
                               "the job's owner, SYSTEM or an administrator; it was ignored.",
                               path));
    } catch (...) {
    }
}

void ClientJobDataReports::reportRefusedText(int id) noexcept {
    try {
        reportRefusal("ClientJobData2ReaderWriter::AddOrReplaceInParameterList",
                      "The text for ClientJobData entry " + std::to_string(id) +
                          " holds characters that cannot be stored in the list (U+D000 to "
                          "U+D0FF); the list was left as it was.");
    } catch (...) {
    }
}

void ClientJobDataReports::reportSubmissionFailure(const std::exception* caught) noexcept {
    static constexpr const char* kFunction = "SubmitPrintReadyFileToQueue";
    const std::string text = "Printer::SubmitPrintJob() caught an exception and will return FALSE.";
    try {
        // A null pointer stands for an exception of unknown type, which has no object to pass on.
        if (caught != nullptr) {
            report(*caught, kFunction, text);
        } else {
            CPException::reportAndProcessUnknownCaughtException(
                DebugContextReference(__FILE__, __LINE__, kFunction, kCategories), text);
        }
    } catch (...) {
    }
}
