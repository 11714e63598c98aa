// Lines per second to a log file: the factory-default line through a file
// destination written directly by the logging thread (the processor's
// immediate path) and through the background worker (queued, written by the
// worker, flushed at the session end), beside spdlog's basic file sink with
// the equivalent pattern, in the same run and into files of one folder;
// unbuffered (ours by factory default) beside spdlog flushing each line, and
// buffered beside spdlog's buffered sink. The background worker's peer is
// spdlog's asynchronous logger (its thread pool writing to a locked file
// sink, flushing each line as our unbuffered file does, drained before the
// count), from one thread and from eight. Each file is emptied before each
// benchmark and checked for the right number of lines after it.
#include "configuration/ProcessContextInfo.h"
#include "logging/ILogMessageDestinationServices.h"
#include "logging/LogMessage.h"
#include "logging/LogMessageBackgroundThreadProcessor.h"
#include "logging/LogMessageDestinationBase.h"
#include "logging/LogMessageProcessor.h"
#include "logging/LogMessageReference.h"
#include "logging/LoggingContexts.h"
#include "logging/LoggingOptions.h"
#include "platform/toml/CppToml.h"

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using KelvoConfiguration::DestinationTypesEnum;
using KelvoLogging::LogMessageDestinationBase;

const ProcessContextInfo kContext{"spoolsv", 0x12c, "PRINTSERVER01"};
const char* const kFile = "C:\\src\\Foo.cpp";
const char* const kMethod = "DoWork";
constexpr int kLine = 42;
const char* const kSpdlogPattern = "%H:%M:%S  spoolsv  %24!s %40!!().%4#> [%L]     %v";

std::filesystem::path folder() {
    static const std::filesystem::path path = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() / "corvane-log-bench";
        std::filesystem::create_directories(made);
        ::setenv("CORVANE_MACHINE_DIR", (made / "machine").c_str(), 1);
        return made;
    }();
    return path;
}

class BenchServices final : public KelvoLogging::ILogMessageDestinationServices {
public:
    // The folder in its Windows form (Z:\ is the Linux root).
    std::string getUserConfigurationHomeDirectoryPath() override {
        std::string path = "Z:" + folder().string();
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return path;
    }
    std::string getProcessIdAsHexString() override { return "00012c"; }
    std::string getProcessIdAsDecimalString() override { return "300"; }
    std::string getProcessName() override { return "spoolsv"; }
    std::string getComputerName() override { return "PRINTSERVER01"; }
    unsigned int getThreadIdWidthAsHexString() const override { return 6; }
    unsigned int getThreadIdWidthAsDecimalString() const override { return 8; }
};

std::uint64_t nowTicks() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

// Factory defaults write every line through at once (unbuffered); buffered
// keeps the C runtime's buffer, as spdlog's sink does unless told to flush.
std::unique_ptr<LogMessageDestinationBase>
fileDestination(const std::string& name, BenchServices& services, bool buffered = false) {
    auto options = KelvoConfiguration::LoggingOptions::getFactoryDefaults(kContext);
    if (buffered) {
        std::istringstream text("flush-log-file-stream-on-write = false\n");
        options.applySpecifiedOptionValues(
            KelvoConfiguration::LoggingOptions(kContext, *cpptoml::parser(text).parse()));
    }
    std::filesystem::remove(folder() / "Logs" / (name + "Free.log"));
    std::filesystem::create_directories(folder() / "Logs");
    auto destination = LogMessageDestinationBase::createLogMessageDestination(
        DestinationTypesEnum::File, name, KelvoConfiguration::LoggingContexts(), {}, options);
    destination->setLogMessageDestinationServices(services);
    return destination;
}

std::size_t linesIn(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::size_t count = 0;
    for (std::string line; std::getline(file, line);) {
        ++count;
    }
    return count;
}

// Lines of every thread of the benchmark; called by its first thread.
void checkLines(benchmark::State& state, const std::filesystem::path& path) {
    if (linesIn(path) !=
        static_cast<std::size_t>(state.iterations()) * static_cast<std::size_t>(state.threads())) {
        state.SkipWithError("lines were lost");
    }
}

void oursDirect(benchmark::State& state, const std::string& name, bool buffered) {
    BenchServices services;
    auto destination = fileDestination(name, services, buffered);
    KelvoLogging::LogMessageProcessor processor(6, {destination.get()});
    const DebugContextReference location(kFile, kLine, kMethod, 0);
    const std::thread::id thread = std::this_thread::get_id();
    InternalKelvoCP::FormatStringBuffer<1024> text;
    text.append(std::string("hi"));
    for (auto _ : state) {
        const std::uint64_t time = nowTicks();
        const KelvoLogging::LogMessageReference message(3, time, location, text, "00002c ", 1,
                                                        thread);
        processor.processMessage(message);
    }
    destination.reset();
    checkLines(state, folder() / "Logs" / (name + "Free.log"));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_OursFileDirectUnbuffered(benchmark::State& state) {
    oursDirect(state, "direct", false);
}
BENCHMARK(BM_OursFileDirectUnbuffered);

void BM_OursFileDirectBuffered(benchmark::State& state) {
    oursDirect(state, "buffered", true);
}
BENCHMARK(BM_OursFileDirectBuffered);

// What the threads of one background benchmark share; made and ended by the
// first thread, around the loop (whose start and end every thread awaits).
struct BackgroundRun {
    BenchServices services;
    std::unique_ptr<LogMessageDestinationBase> destination;
    std::unique_ptr<KelvoLogging::LogMessageBackgroundThreadProcessor> processor;
};
BackgroundRun* gBackgroundRun = nullptr;

void BM_OursFileBackground(benchmark::State& state) {
    if (state.thread_index() == 0) {
        gBackgroundRun = new BackgroundRun;
        gBackgroundRun->destination = fileDestination("background", gBackgroundRun->services);
        gBackgroundRun->processor =
            std::make_unique<KelvoLogging::LogMessageBackgroundThreadProcessor>(
                6, std::vector<LogMessageDestinationBase*>{gBackgroundRun->destination.get()});
        gBackgroundRun->processor->notifyApplicationSessionStarted();
    }
    const DebugContextReference location(kFile, kLine, kMethod, 0);
    const std::thread::id thread = std::this_thread::get_id();
    for (auto _ : state) {
        InternalKelvoCP::FormatStringBuffer<1024> text;
        text.append("hi", 2);
        gBackgroundRun->processor->addMessage(std::make_shared<KelvoLogging::LogMessage>(
            3, nowTicks(), location, std::move(text), "00002c ", 1, thread));
    }
    if (state.thread_index() == 0) {
        // Part of the cost: everything is on disk when the session ends.
        gBackgroundRun->processor->notifyApplicationSessionEnded();
        gBackgroundRun->processor.reset();
        gBackgroundRun->destination.reset();
        delete gBackgroundRun;
        checkLines(state, folder() / "Logs" / "backgroundFree.log");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_OursFileBackground)->UseRealTime();
BENCHMARK(BM_OursFileBackground)->Threads(8)->UseRealTime();

// spdlog's queue and worker thread (a pool of one, its default queue size,
// blocking when full); the pool is ended before the count, which writes
// every queued line first.
std::shared_ptr<spdlog::details::thread_pool> gSpdlogPool;
std::shared_ptr<spdlog::async_logger> gSpdlogAsync;

void BM_SpdlogAsyncFileSinkFlushEachLine(benchmark::State& state) {
    const std::filesystem::path path = folder() / "Logs" / "spdlog-async.log";
    if (state.thread_index() == 0) {
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::remove(path);
        gSpdlogPool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        gSpdlogAsync = std::make_shared<spdlog::async_logger>(
            "bench-async", std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string()),
            gSpdlogPool, spdlog::async_overflow_policy::block);
        gSpdlogAsync->set_pattern(kSpdlogPattern);
        gSpdlogAsync->set_level(spdlog::level::trace);
        gSpdlogAsync->flush_on(spdlog::level::trace);
    }
    for (auto _ : state) {
        gSpdlogAsync->log(spdlog::source_loc{"C:/src/Foo.cpp", kLine, kMethod},
                          static_cast<spdlog::level::level_enum>(3), std::string_view("hi"));
    }
    if (state.thread_index() == 0) {
        gSpdlogAsync.reset();
        gSpdlogPool.reset();
        checkLines(state, path);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SpdlogAsyncFileSinkFlushEachLine)->UseRealTime();
BENCHMARK(BM_SpdlogAsyncFileSinkFlushEachLine)->Threads(8)->UseRealTime();

void spdlogFile(benchmark::State& state, bool flushEachLine) {
    const std::filesystem::path path = folder() / "Logs" / "spdlog.log";
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove(path);
    {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(path.string());
        spdlog::logger logger("bench", sink);
        logger.set_pattern(kSpdlogPattern);
        logger.set_level(spdlog::level::trace);
        if (flushEachLine) {
            logger.flush_on(spdlog::level::trace);
        }
        for (auto _ : state) {
            logger.log(spdlog::source_loc{"C:/src/Foo.cpp", kLine, kMethod},
                       static_cast<spdlog::level::level_enum>(3), std::string_view("hi"));
        }
        logger.flush();
    }
    checkLines(state, path);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_SpdlogBasicFileSinkFlushEachLine(benchmark::State& state) {
    spdlogFile(state, true);
}
BENCHMARK(BM_SpdlogBasicFileSinkFlushEachLine);

void BM_SpdlogBasicFileSinkBuffered(benchmark::State& state) {
    spdlogFile(state, false);
}
BENCHMARK(BM_SpdlogBasicFileSinkBuffered);

} // namespace

BENCHMARK_MAIN();
