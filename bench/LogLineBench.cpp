// The factory-default log line ("13:05:09  spoolsv  <file> <method>().  42>
// [3]     hi") built by FormattedLogMessage and written to the null and the
// string-stream destinations, beside spdlog with the equivalent pattern
// (a sink that formats the line and drops it, ostream sink) and snprintf of
// the same fields into a stack buffer, in the same run. Each peer checks once
// that it builds the same line. Our destinations always lock, so spdlog's
// sinks are its locking (_mt) ones. spdlog's own null sink does not format at
// all: its figure, named so, is the floor of spdlog's call, not a peer.
// A message refused by the destination's filters is measured too.
#include "configuration/ProcessContextInfo.h"
#include "logging/FormattedLogMessage.h"
#include "logging/ILogMessage.h"
#include "logging/LogMessageDestinationBase.h"
#include "logging/LogMessageDestinationStringStream.h"
#include "logging/LoggingContexts.h"
#include "logging/LoggingOptions.h"

#include "SpdlogFormattingNullSink.h"

#include <benchmark/benchmark.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using KelvoConfiguration::DestinationTypesEnum;
using KelvoLogging::FormattedLogMessage;
using KelvoLogging::LogMessageDestinationBase;

const ProcessContextInfo kContext{"spoolsv", 0x12c, "PRINTSERVER01"};
const char* const kFile = "C:\\src\\Foo.cpp";
const char* const kMethod = "DoWork";
constexpr int kLine = 42;
// Streams are emptied this often, so memory stays small for every peer alike.
constexpr int kResetEvery = 4096;

std::uint64_t nowTicks() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

class BenchMessage final : public KelvoLogging::ILogMessage {
public:
    BenchMessage()
        : ILogMessage(3, "00002c ", 1), location_(kFile, kLine, kMethod, 0), ticks_(nowTicks()) {}
    const std::uint64_t& getTimePoint() const noexcept override { return ticks_; }
    const DebugContextReference& getDebugContextReference() const noexcept override {
        return location_;
    }
    const char* getFileName() const noexcept override { return kFile; }
    int getLineNumber() const noexcept override { return kLine; }
    const char* getMethodName() const noexcept override { return kMethod; }
    std::uint64_t getCategories() const noexcept override { return 0; }
    bool isNoexceptContext() const noexcept override { return false; }
    std::uint32_t getMessageLength() const noexcept override { return 2; }
    const char* getMessageText() const noexcept override { return "hi"; }
    std::thread::id getThreadId() const noexcept override { return {}; }

private:
    DebugContextReference location_;
    std::uint64_t ticks_;
};

std::unique_ptr<LogMessageDestinationBase> destination(DestinationTypesEnum type) {
    return LogMessageDestinationBase::createLogMessageDestination(
        type, "bench", KelvoConfiguration::LoggingContexts(), {},
        KelvoConfiguration::LoggingOptions::getFactoryDefaults(kContext));
}

// Formats the line for one message and hands it to the destination, as a
// processor does.
void writeOurs(LogMessageDestinationBase& target, const BenchMessage& message) {
    const FormattedLogMessage formatted(message, target.getMessageFormatOptions(), 6);
    benchmark::DoNotOptimize(target.getFormattedMessageCharArrayAndSizeForWriting(formatted));
    target.writeMessage(formatted);
}

std::string oursLine() {
    auto target = destination(DestinationTypesEnum::StringStream);
    writeOurs(*target, BenchMessage());
    return static_cast<KelvoLogging::LogMessageDestinationStringStream&>(*target).getString();
}

// Time and process name, then file, method and line as the factory layout.
const char* const kSpdlogPattern = corvane::bench::kFactoryLayoutPattern;

std::shared_ptr<spdlog::logger> spdlogTo(std::shared_ptr<spdlog::sinks::sink> sink) {
    auto logger = std::make_shared<spdlog::logger>("bench", std::move(sink));
    logger->set_pattern(kSpdlogPattern);
    logger->set_level(spdlog::level::trace);
    return logger;
}

// spdlog cuts the file name after the last '/'.
const char* const kSpdlogFile = "C:/src/Foo.cpp";

void spdlogLog(spdlog::logger& logger) {
    logger.log(spdlog::source_loc{kSpdlogFile, kLine, kMethod},
               static_cast<spdlog::level::level_enum>(3), std::string_view("hi"));
}

std::string snprintfLine(const std::tm& local) {
    char line[1024];
    const int length = std::snprintf(line, sizeof line,
                                     "%02d:%02d:%02d %8.8s  %24.24s %40.40s().%4d> [%d] %*s%s\n",
                                     local.tm_hour, local.tm_min, local.tm_sec, "spoolsv",
                                     "Foo.cpp", kMethod, kLine, 3, 4, "", "hi");
    return std::string(line, static_cast<std::size_t>(length));
}

std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

void checkOnce(benchmark::State& state) {
    static const bool same = [] {
        const std::string ours = oursLine();
        const std::string peer = snprintfLine(localNow());
        std::ostringstream stream;
        spdlogLog(*spdlogTo(std::make_shared<spdlog::sinks::ostream_sink_st>(stream)));
        // The time may tick between them; spdlog names level 3 "W" where we write "3".
        std::string spdlogText = stream.str();
        const std::size_t level = spdlogText.find("[W]");
        if (level != std::string::npos) {
            spdlogText[level + 1] = '3';
        }
        return ours.substr(8) == peer.substr(8) && ours.substr(8) == spdlogText.substr(8);
    }();
    if (!same) {
        state.SkipWithError("the peers build different lines");
    }
}

void BM_OursToNullDestination(benchmark::State& state) {
    checkOnce(state);
    auto target = destination(DestinationTypesEnum::Null);
    const BenchMessage message;
    for (auto _ : state) {
        writeOurs(*target, message);
    }
}
BENCHMARK(BM_OursToNullDestination);

void BM_OursToStringStream(benchmark::State& state) {
    checkOnce(state);
    auto target = destination(DestinationTypesEnum::StringStream);
    auto& stream = static_cast<KelvoLogging::LogMessageDestinationStringStream&>(*target);
    const BenchMessage message;
    int count = 0;
    for (auto _ : state) {
        writeOurs(*target, message);
        if (++count == kResetEvery) {
            count = 0;
            stream.getStringAndResetStream();
        }
    }
}
BENCHMARK(BM_OursToStringStream);

void BM_OursRefusedByFilter(benchmark::State& state) {
    auto target = destination(DestinationTypesEnum::Null);
    signed char level = 6;
    for (auto _ : state) {
        benchmark::DoNotOptimize(level);
        benchmark::DoNotOptimize(target->isMessageContextWithCompleteCategoriesAllowed(level, 0));
    }
}
BENCHMARK(BM_OursRefusedByFilter);

void BM_SpdlogToFormattingNullSink(benchmark::State& state) {
    auto logger = spdlogTo(std::make_shared<corvane::bench::FormattingNullSink>());
    for (auto _ : state) {
        spdlogLog(*logger);
    }
}
BENCHMARK(BM_SpdlogToFormattingNullSink);

void BM_SpdlogToNullSinkNotFormatting(benchmark::State& state) {
    auto logger = spdlogTo(std::make_shared<spdlog::sinks::null_sink_mt>());
    for (auto _ : state) {
        spdlogLog(*logger);
    }
}
BENCHMARK(BM_SpdlogToNullSinkNotFormatting);

void BM_SpdlogToOstreamSink(benchmark::State& state) {
    std::ostringstream stream;
    auto logger = spdlogTo(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream));
    int count = 0;
    for (auto _ : state) {
        spdlogLog(*logger);
        if (++count == kResetEvery) {
            count = 0;
            stream.str(std::string());
        }
    }
}
BENCHMARK(BM_SpdlogToOstreamSink);

void BM_SnprintfSameFields(benchmark::State& state) {
    const std::tm local = localNow();
    char line[1024];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(
            line, sizeof line, "%02d:%02d:%02d %8.8s  %24.24s %40.40s().%4d> [%d] %*s%s\n",
            local.tm_hour, local.tm_min, local.tm_sec, "spoolsv", "Foo.cpp", kMethod, kLine, 3, 4,
            "", "hi"));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnprintfSameFields);

} // namespace

BENCHMARK_MAIN();
