// Test support for the log line and destination tests: a message with the
// fields a test gives, options layered over the factory defaults from TOML
// text, and message times from local calendar fields.
#pragma once

#include "configuration/ProcessContextInfo.h"
#include "configuration/TomlText.h"
#include "logging/ILogMessage.h"
#include "logging/ILogMessageDestinationServices.h"
#include "logging/LoggingOptions.h"
#include "values/ThreadSafeTime.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <thread>

namespace corvane::testing {

// Built at first use and alive until the program ends, so a reference to it stays valid for
// options that keep one.
inline const ProcessContextInfo& spoolerContext() {
    static const ProcessContextInfo context{"spoolsv", 0x12c, "PRINTSERVER01"};
    return context;
}

// Ticks (100 ns since 1970, UTC) of a local time; ms the milliseconds.
inline std::uint64_t localTicks(int year, int month, int day, int hour, int minute, int second,
                                int ms = 0) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: July 2025 becomes 125 and 6.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets the C library decide whether daylight saving time applies. A fixed 0 would shift summer
    // times by an hour in zones that use it.
    local.tm_isdst = -1;
    const std::int64_t seconds = C_ThreadSafe_mktime64(&local);
    // A second is ten million ticks and a millisecond ten thousand, so 42 ms add 420,000. The time
    // must not lie before 1970, because the result is unsigned.
    return static_cast<std::uint64_t>(seconds) * 10'000'000u +
           static_cast<std::uint64_t>(ms) * 10'000u;
}

class TestLogMessage final : public KelvoLogging::ILogMessage {
public:
    // The thread id text is fixed, which keeps expected lines stable, while thread_ is the real
    // calling thread. The time is 4 July 2025, 13:05:09.042 local, until setTicks() replaces it.
    TestLogMessage(signed char level, std::string text, std::uint32_t indent = 0,
                   const char* file = "C:\\src\\Foo.cpp", int line = 42,
                   const char* method = "DoWork", std::uint64_t categories = 0)
        : ILogMessage(level, "00002c ", indent), text_(std::move(text)),
          location_(file, static_cast<std::uint32_t>(line), method, categories), line_(line),
          ticks_(localTicks(2025, 7, 4, 13, 5, 9, 42)), thread_(std::this_thread::get_id()) {}

    void setTicks(std::uint64_t ticks) { ticks_ = ticks; }

    // Returns the member itself, so a reference taken earlier shows a later setTicks().
    const std::uint64_t& getTimePoint() const noexcept override { return ticks_; }
    const DebugContextReference& getDebugContextReference() const noexcept override {
        return location_;
    }
    const char* getFileName() const noexcept override { return location_.file; }
    int getLineNumber() const noexcept override { return line_; }
    const char* getMethodName() const noexcept override { return location_.function; }
    std::uint64_t getCategories() const noexcept override { return location_.flags; }
    bool isNoexceptContext() const noexcept override { return false; }
    // Counts bytes without the terminating zero.
    std::uint32_t getMessageLength() const noexcept override {
        return static_cast<std::uint32_t>(text_.size());
    }
    const char* getMessageText() const noexcept override { return text_.c_str(); }
    std::thread::id getThreadId() const noexcept override { return thread_; }

private:
    std::string text_;
    DebugContextReference location_;
    int line_;
    std::uint64_t ticks_;
    std::thread::id thread_;
};

// The factory defaults with the options of the TOML text applied.
inline KelvoConfiguration::LoggingOptions optionsFrom(const std::string& toml = "") {
    auto options = KelvoConfiguration::LoggingOptions::getFactoryDefaults(spoolerContext());
    // The text gives option keys at top level, with no [options] header, and must parse, as the
    // result is dereferenced. Values it does not state keep their defaults, so an empty text
    // changes nothing.
    options.applySpecifiedOptionValues(
        KelvoConfiguration::LoggingOptions(spoolerContext(), *parseToml(toml)));
    return options;
}

// The facts a file destination builds its names from, as a test sets them.
class TestDestinationServices final : public KelvoLogging::ILogMessageDestinationServices {
public:
    explicit TestDestinationServices(std::string home = "C:\\h") : home_(std::move(home)) {}
    std::string getUserConfigurationHomeDirectoryPath() override { return home_; }
    // The same id in two forms: 0x12c is 300, the process id spoolerContext() uses, so names and
    // lines built from either source agree.
    std::string getProcessIdAsHexString() override { return "00012c"; }
    std::string getProcessIdAsDecimalString() override { return "300"; }
    std::string getProcessName() override { return "spoolsv"; }
    std::string getComputerName() override { return "PRINTSERVER01"; }
    unsigned int getThreadIdWidthAsHexString() const override { return 6; }
    unsigned int getThreadIdWidthAsDecimalString() const override { return 8; }

private:
    std::string home_;
};

} // namespace corvane::testing
