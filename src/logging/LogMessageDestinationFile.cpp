/*
 * Writes formatted log lines to files whose names come from a template expanded in two passes.
 * Handing over the services runs the first pass, which also sets the flags saying whether names
 * must wait for the first open and whether threads get their own records. Each write then picks a
 * stream, building its name and opening it if needed, and sends the line; a failed open or short
 * write disables the destination. The names, records and streams are shared between threads under
 * the file lock. Session ends close and reopen the open streams, and a session start resets the
 * calling thread's record.
 */
#include "logging/LogMessageDestinationFile.h"

#include "errors/DebugUtilities.h"
#include "logging/ILogMessage.h"
#include "logging/ILogMessageDestinationServices.h"
#include "logging/LoggingFacilityLock.h"
#include "platform/AccessRights.h"
#include "platform/kernel/CrtFileStream.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "text/CPStringUtils.h"
#include "values/ThreadSafeTime.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace KelvoLogging {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr std::size_t kErrorTextSize = 256;
// In the Windows runtime's mode letters, a appends, b keeps line endings untranslated, c makes a
// flush commit to disk and S hints at sequential access.
constexpr const char* kOpenMode = "abcS";

std::string errorText(int error) {
    char text[kErrorTextSize];
    win::strerror_s(text, sizeof text, error);
    return text;
}

// The logging thread's Windows thread id, read back from its id text (six
// hex digits); 0 for a thread without one.
std::uint32_t threadIdOf(const ILogMessage& message) {
    // from_chars leaves the value alone when it finds no digits, so unreadable text also gives 0.
    // The text "001a2c" gives 6700.
    std::uint32_t id = 0;
    const char* text = message.threadIdText;
    if (text != nullptr) {
        // strnlen bounds the read, so a text that fills its field without a terminating zero is
        // not overrun.
        std::from_chars(text, text + ::strnlen(text, ILogMessage::kThreadIdTextLength), id, 16);
    }
    return id;
}

// value right-aligned in width characters, '0' filled in front.
std::string padded(const std::string& value, unsigned width) {
    // A value already wide enough is returned whole, never cut: "6700" with width 6 becomes
    // "006700", with width 3 it stays "6700".
    return value.size() >= width ? value : std::string(width - value.size(), '0') + value;
}

std::string numberText(std::uint32_t value, int base) {
    // Sixteen characters are ample: a 32-bit value needs at most 10 decimal or 8 hex digits, and
    // to_chars adds no terminator.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    return std::string(digits, end);
}

// "%F_%H_%M_%S" of the local time now; false when it cannot be had.
bool appendLocalTime(std::string& out) {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::tm local{};
    if (C_ThreadSafe_localtime64(&now, &local) == 0) {
        return false;
    }
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01. The usual result
    // is 19 characters.
    const int length =
        std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d_%02d_%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // An error or a truncated text is refused before out is touched, so the caller can keep the
    // variable's text instead.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) {
        return false;
    }
    out.append(text, static_cast<std::size_t>(length));
    return true;
}

// Deletes an existing file that nobody else holds open: a handle without
// sharing and with delete-on-close, closed at once.
void clearExistingFile(const std::u16string& name) {
    // With sharing 0 the open fails while another handle is in use, and the file then keeps its
    // content. OPEN_EXISTING avoids creating a file just to delete it. Failure is ignored, since
    // the later open appends either way.
    const win::HANDLE handle =
        win::CreateFileW(name.c_str(), win::GENERIC_WRITE, 0, nullptr, win::OPEN_EXISTING,
                         win::FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != win::INVALID_HANDLE_VALUE) {
        win::CloseHandle(handle);
    }
}

} // namespace

LogMessageDestinationFile::LogMessageDestinationFile(
    DestinationTypesEnum type, const std::string& name,
    const KelvoConfiguration::LoggingContexts& contexts,
    KelvoConfiguration::LoggingContextsSet&& applicableContexts,
    const KelvoConfiguration::LoggingOptions& options)
    : LogMessageDestinationBase(type, name, contexts, std::move(applicableContexts), options) {}

LogMessageDestinationFile::~LogMessageDestinationFile() {
    // Closing here, and not in the members' own destructors, makes it happen while the locks are
    // still held.
    const auto closeAll = [this] {
        for (auto& [thread, record] : perThreadFiles_) {
            record.file.close();
        }
        sessionFile_.close();
        sharedFile_.close();
    };
    try {
        const LoggingFacilityLock facilities;
        const Lock lock(fileLock_);
        closeAll();
    } catch (...) {
        // A lock that cannot be taken at unload: close without it.
        closeAll();
    }
}

const std::vector<std::pair<std::string, LogMessageDestinationFile::LogFileNameVariablesEnum>>&
LogMessageDestinationFile::getLogFileNameVariablesTable() {
    // Built once on first use, so the returned reference stays valid for later callers.
    static const std::vector<std::pair<std::string, LogFileNameVariablesEnum>> table = {
        {"$(home)", kHome},        {"$(separator)", kSeparator}, {"$(pidx)", kPidx},
        {"$(pid)", kPid},          {"$(process)", kProcess},     {"$(tidx)", kTidx},
        {"$(tid)", kTid},          {"$(computer)", kComputer},   {"$(build)", kBuild},
        {"$(time)", kTime},        {"$(session)", kSession},     {"$(destination)", kDestination},
        {"$(platform)", kPlatform}};
    return table;
}

// Scans left to right and never rescans inserted values. If the callback answers "1234" for
// $(pid), "$(pid)_$(foo).log" becomes "1234_$(foo).log", because $(foo) is not in the table.
std::string
LogMessageDestinationFile::substituteLogFileNameVariables(const std::string& input,
                                                          const VariableCallback& callback) {
    // Up to the first zero character, as the C text it stands for.
    const std::string_view text(input.c_str());
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    for (;;) {
        const std::size_t open = text.find("$(", position);
        // With no opening found, close takes the same npos, so one test below covers both a
        // missing "$(" and an unclosed one; the rest is then copied as it stands.
        const std::size_t close = open == std::string_view::npos ? open : text.find(')', open);
        if (close == std::string_view::npos) {
            out.append(text.substr(position));
            return out;
        }
        out.append(text.substr(position, open - position));
        const std::string_view token = text.substr(open, close - open + 1);
        bool replaced = false;
        for (const auto& [name, value] : getLogFileNameVariablesTable()) {
            if (token == name) {
                // The callback sees the output so far, which the separator variable relies on. It
                // must append nothing when it answers false, because the token itself is appended
                // afterwards.
                replaced = callback(value, out);
                break;
            }
        }
        if (!replaced) {
            out.append(token);
        }
        position = close + 1;
    }
}

void LogMessageDestinationFile::initializeFromLogMessageDestinationServices(
    ILogMessageDestinationServices& services) {
    const Lock lock(fileLock_);
    // Must be set before the first pass, which dereferences it.
    services_ = &services;
    preProcessLogFileName(services);
    if (getOptions().isAddSequentialLogFileSuffixOnOpen()) {
        buildNameAtOpen_ = true;
    }
    // When nothing has to wait for the open, the first pass already gave the final name. Otherwise
    // the name stays empty, which tells chooseFile to build it.
    if (!buildNameAtOpen_) {
        sharedFileName_ = preprocessedName_;
    }
}

void LogMessageDestinationFile::preProcessLogFileName(ILogMessageDestinationServices&) {
    preprocessedName_ = substituteLogFileNameVariables(
        getOptions().getLogFileName(), [this](LogFileNameVariablesEnum variable, std::string& out) {
            return substitutePassOne(variable, out);
        });
}

// Answering false leaves the token in the template for the second pass. The late variables also
// set the flags that chooseFile and the services hook read, so this pass must run before the first
// write.
bool LogMessageDestinationFile::substitutePassOne(LogFileNameVariablesEnum variable,
                                                  std::string& out) {
    ILogMessageDestinationServices& services = *services_;
    switch (variable) {
    case kHome:
        out += services.getUserConfigurationHomeDirectoryPath();
        return true;
    case kSeparator:
        // Adds a backslash only where none precedes, so a home directory that already ends in one
        // does not get two.
        if (out.empty() || out.back() != '\\') {
            out += '\\';
        }
        return true;
    case kPidx:
        out += services.getProcessIdAsHexString();
        return true;
    case kPid:
        out += services.getProcessIdAsDecimalString();
        return true;
    case kProcess:
        out += services.getProcessName();
        return true;
    case kComputer:
        out += services.getComputerName();
        return true;
    case kBuild:
        out += "Free";
        return true;
    case kDestination:
        out += getDestinationName();
        return true;
    case kPlatform:
        out += "Windows";
        return true;
    case kSession:
        nameHasSession_ = true;
        buildNameAtOpen_ = true;
        oneFilePerThread_ = true;
        return false;
    case kTidx:
    case kTid:
        buildNameAtOpen_ = true;
        oneFilePerThread_ = true;
        return false;
    case kTime:
        buildNameAtOpen_ = true;
        return false;
    default:
        return false;
    }
}

std::string LogMessageDestinationFile::generateFinalLogFileName(std::uint32_t threadId,
                                                                const std::string& sessionName) {
    // chooseFile gets here with the lock already held by writeMessage; the recursive mutex allows
    // taking it again.
    const Lock lock(fileLock_);
    return substituteLogFileNameVariables(
        preprocessedName_, [&](LogFileNameVariablesEnum variable, std::string& out) {
            return substitutePassTwo(variable, out, threadId, sessionName);
        });
}

bool LogMessageDestinationFile::substitutePassTwo(LogFileNameVariablesEnum variable,
                                                  std::string& out, std::uint32_t threadId,
                                                  const std::string& sessionName) const {
    switch (variable) {
    case kTidx: {
        // Without services the width is 0, which means no padding.
        const unsigned width = services_ ? services_->getThreadIdWidthAsHexString() : 0;
        out += padded("0x" + numberText(threadId, 16), width);
        return true;
    }
    case kTid: {
        const unsigned width = services_ ? services_->getThreadIdWidthAsDecimalString() : 0;
        out += padded(numberText(threadId, 10), width);
        return true;
    }
    case kTime:
        // If the time cannot be had, the false result keeps "$(time)" in the file name.
        return appendLocalTime(out);
    case kSession:
        out += sessionName.empty() ? "Master" : sessionName;
        return true;
    default:
        return false;
    }
}

// Returns an open stream, or null when there is none to write to. The name pointer is set to the
// member string belonging to that stream, so it may be used only while the file lock is held.
LogFileStream* LogMessageDestinationFile::chooseFile(std::thread::id thread, std::uint32_t threadId,
                                                     std::string*& name) {
    // Shortcut for the common case: a shared file that is already open needs no record lookup.
    if (!oneFilePerThread_ && sharedFile_.isOpen()) {
        name = &sharedFileName_;
        return &sharedFile_;
    }
    LogFileStream* file = &sharedFile_;
    name = &sharedFileName_;
    std::string session;
    if (oneFilePerThread_) {
        // Creates an empty record the first time a thread logs.
        PerThreadFile& record = perThreadFiles_[thread];
        // Without $(session) in the template each thread uses its own record. With it, a thread
        // whose record has no session name writes to the common session file.
        if (!nameHasSession_ || !record.sessionName.empty()) {
            name = &record.fileName;
            file = &record.file;
            session = record.sessionName;
        } else {
            name = &sessionFileName_;
            file = &sessionFile_;
        }
    }
    if (!file->isOpen()) {
        // A name is built once and then kept, so "$(time)" stays the time of the first open even
        // when the file is reopened.
        if (name->empty()) {
            *name = generateFinalLogFileName(threadId, session);
        }
        // An empty name opens nothing and reports nothing; the line is dropped and the destination
        // stays enabled.
        if (!name->empty()) {
            openFile(*file, *name, getOptions().isClearLogFilesOnOpen());
        }
    }
    // openFile signals failure only by leaving the stream closed, hence the second look.
    return file->isOpen() ? file : nullptr;
}

void LogMessageDestinationFile::openFile(LogFileStream& stream, const std::string& name,
                                         bool clearFirst) {
    const std::u16string wide = CPStringUtils::widenTo_wstringForLowLevelUtilities(name);
    if (clearFirst) {
        clearExistingFile(wide);
    }
    const std::u16string mode = CPStringUtils::widenTo_wstringForLowLevelUtilities(kOpenMode);
    // Cleared so that the error text below cannot come from an earlier call.
    errno = 0;
    std::FILE* file = win::_wfopen(wide.c_str(), mode.c_str());
    if (file != nullptr) {
        // The second argument is true when lines may be gathered, that is, when the options do not
        // ask for a flush on each write.
        stream.attach(file, !getOptions().isFlushLogFileStreamOnWrite());
        return;
    }
    const std::string message = "Last error is 'CPFileResultEnum::FILE_NOT_OPENED_FOR_WRITING' (" +
                                errorText(errno) + ") when trying to open '" + name +
                                "'. This log message destination will be disabled.";
    DebugUtilities::reportErrorForLowLevelUtilities(message, "Error Opening Log File");
    disableDestination();
}

void LogMessageDestinationFile::writeMessage(const FormattedLogMessage& message) {
    // Done before taking the lock, so choosing the text does not hold up other writers.
    const FormattedLogMessage::Line line = getFormattedMessageCharArrayAndSizeForWriting(message);
    const ILogMessage& logged = message.getMessage();
    const Lock lock(fileLock_);
    std::string* name = nullptr;
    // The thread comes from the message and not from the running thread, because a background
    // worker may be doing the write.
    LogFileStream* file = chooseFile(logged.getThreadId(), threadIdOf(logged), name);
    if (file == nullptr) {
        return;
    }
    // Asked for only once a stream is open, since asking uses the notice up; a failed open must
    // not consume it. It is given once per destination, not once per file.
    if (const std::string notice = obfuscationNotice(); !notice.empty()) {
        file->write(notice.data(), notice.size());
    }
    errno = 0;
    const LogFileStream::Outcome outcome = file->write(line.first, line.second);
    if (outcome.isShort()) {
        reportWriteError(*name, outcome.asked, outcome.written, errno);
    }
}

void LogMessageDestinationFile::reportWriteError(const std::string& name, std::uint64_t size,
                                                 std::uint64_t written, int error) {
    const std::string message = "Last error is '" + errorText(error) + "' when trying to write " +
                                std::to_string(size) + " bytes to the file only " +
                                std::to_string(written) + " bytes were written: '" + name +
                                "'. This log message destination will be disabled.";
    // Disabling afterwards keeps the processors from sending further messages here, so a full disk
    // does not produce a report for every line.
    DebugUtilities::reportErrorForLowLevelUtilities(message, "Error Writing to Log File");
    disableDestination();
}

void LogMessageDestinationFile::reopen(LogFileStream& stream, const std::string& name) {
    // A stream that was never opened stays closed, so a session end creates no files.
    if (!stream.isOpen()) {
        return;
    }
    stream.close();
    // Passing false keeps the lines written so far, even with clearing on open configured.
    openFile(stream, name, false);
}

void LogMessageDestinationFile::notifyApplicationSessionEnded() {
    const LoggingFacilityLock facilities;
    const Lock lock(fileLock_);
    for (auto& [thread, record] : perThreadFiles_) {
        reopen(record.file, record.fileName);
    }
    reopen(sessionFile_, sessionFileName_);
    reopen(sharedFile_, sharedFileName_);
    // Only the record of the thread that ends the session is dropped. Erasing after the loop above
    // keeps that loop's iterators valid.
    if (nameHasSession_) {
        const auto found = perThreadFiles_.find(std::this_thread::get_id());
        if (found != perThreadFiles_.end()) {
            found->second.file.close();
            perThreadFiles_.erase(found);
        }
    }
}

void LogMessageDestinationFile::notifyApplicationSessionStarted() {
    // Without $(session) the names do not depend on sessions, so the open files carry on.
    if (!nameHasSession_) {
        return;
    }
    const LoggingFacilityLock facilities;
    const Lock lock(fileLock_);
    // Acts on the calling thread's record, creating it if needed. With both names cleared, that
    // thread's next line goes to the common session file.
    PerThreadFile& record = perThreadFiles_[std::this_thread::get_id()];
    record.file.close();
    record.fileName.clear();
    record.sessionName.clear();
}

} // namespace KelvoLogging
