// The log destination of type "file": appends formatted lines to files
// named by the template "log-file-name-string". Variables ("$(name)") whose
// values are fixed for the process are replaced when the facility hands over
// its services (pass 1); "$(tidx)", "$(tid)", "$(time)" and "$(session)" are
// replaced when a file is first opened (pass 2) and decide whether the
// destination keeps one shared file, one file per logging thread, or one
// session file. Files open lazily at the first line that needs them
// (emptied first with "clear-log-files-on-open"), in append and commit mode,
// and are flushed, closed and reopened when an application session ends.
// With "flush-log-file-stream-on-write" every line is written at once;
// without it lines are gathered and written in batches of whole lines
// (LogFileStream), so processes sharing a file never tear each other's lines. A file that cannot be
// opened or written disables the destination; inside a unit-test scope the
// error is thrown first. No size limit is enforced.
//
// Locks: the file lock (recursive) guards every name, record and stream.
// The session notifications and the destructor take the facilities mutex
// first, as every facility operation does; a write takes the file lock
// alone, so that the background worker can always finish its last pass
// while a session end holds the facilities mutex and waits for it, and so
// that a thread draining a queue never takes the facilities mutex under the
// queue mutex.
#pragma once

#include "CorvaneExport.h"
#include "logging/LogFileStream.h"
#include "logging/LogMessageDestinationBase.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace KelvoLogging {

class KELVO_API LogMessageDestinationFile final : public LogMessageDestinationBase {
public:
    // The variables' values, in table order.
    enum LogFileNameVariablesEnum : std::uint32_t {
        kHome = 0,
        kSeparator,
        kPidx,
        kPid,
        kProcess,
        kTidx,
        kTid,
        kComputer,
        kBuild,
        kTime,
        kSession,
        kDestination,
        kPlatform,
        kVariableCount // 13
    };
    // Called with a variable and the output so far; appends the value and
    // answers true, or answers false to keep the variable's text.
    using VariableCallback = std::function<bool(LogFileNameVariablesEnum, std::string&)>;

    LogMessageDestinationFile(DestinationTypesEnum type, const std::string& name,
                              const KelvoConfiguration::LoggingContexts& contexts,
                              KelvoConfiguration::LoggingContextsSet&& applicableContexts,
                              const KelvoConfiguration::LoggingOptions& options);
    ~LogMessageDestinationFile() override;

    void
    initializeFromLogMessageDestinationServices(ILogMessageDestinationServices& services) override;
    void notifyApplicationSessionStarted() override;
    void notifyApplicationSessionEnded() override;
    void writeMessage(const FormattedLogMessage& message) override;

    // The variable texts with their values, in value order.
    static const std::vector<std::pair<std::string, LogFileNameVariablesEnum>>&
    getLogFileNameVariablesTable();
    // Replaces each "$(...)" token of input found in the table for which the
    // callback answers true; everything else is copied unchanged.
    static std::string substituteLogFileNameVariables(const std::string& input,
                                                      const VariableCallback& callback);

    // The template after pass 1, and the final name of a file for the
    // logging thread threadId (the Windows thread id) and a session name
    // (pass 2; "Master" for an empty one).
    const std::string& getPreprocessedLogFileName() const noexcept { return preprocessedName_; }
    std::string generateFinalLogFileName(std::uint32_t threadId, const std::string& sessionName);

private:
    struct PerThreadFile {
        std::string sessionName;
        std::string fileName;
        LogFileStream file;
    };

    void preProcessLogFileName(ILogMessageDestinationServices& services);
    bool substitutePassOne(LogFileNameVariablesEnum variable, std::string& out);
    bool substitutePassTwo(LogFileNameVariablesEnum variable, std::string& out,
                           std::uint32_t threadId, const std::string& sessionName) const;
    LogFileStream* chooseFile(std::thread::id thread, std::uint32_t threadId, std::string*& name);
    void openFile(LogFileStream& stream, const std::string& name, bool clearFirst);
    void reportWriteError(const std::string& name, std::uint64_t size, std::uint64_t written,
                          int error);
    void reopen(LogFileStream& stream, const std::string& name);

    ILogMessageDestinationServices* services_ = nullptr; // not owned
    std::recursive_mutex fileLock_;
    bool buildNameAtOpen_ = false;
    bool nameHasSession_ = false;
    std::string sessionFileName_;
    LogFileStream sessionFile_;
    bool oneFilePerThread_ = false;
    std::string preprocessedName_;
    std::string sharedFileName_;
    LogFileStream sharedFile_;
    std::unordered_map<std::thread::id, PerThreadFile> perThreadFiles_;
};

} // namespace KelvoLogging
