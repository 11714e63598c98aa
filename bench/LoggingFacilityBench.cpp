// The logging facility's two costs a caller meets most, beside spdlog's in
// the same run: a message the early filter rejects (its level is above every
// destination's), and a message accepted and written to the null destination
// (early test, text copied into the message buffer, line formatted once for
// the destination group, the null destination's write). The peers are
// spdlog's level check (a trace call on a logger at info) and an info call to
// a locked sink that formats the line in our factory layout and drops it, as
// our null destination does. spdlog's own null sink, which formats nothing,
// is measured too, named so: it is the floor of spdlog's call, not a peer.
#include "configuration/ProcessContextInfo.h"
#include "hosting/IPlatformUtilities.h"
#include "logging/ILoggingConfigurationHost.h"
#include "logging/LoggingConfiguration.h"
#include "logging/LoggingFacility.h"

#include "SpdlogFormattingNullSink.h"

#include <benchmark/benchmark.h>
#include <cpptoml.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

class BenchHost final : public KelvoConfiguration::ILoggingConfigurationHost {
public:
    std::string getUserConfigurationHomeDirectoryPath() const override { return "C:\\Home"; }
};

const char* const kNullDestination = "[logging.destination.null]\n type = \"null\"\n"
                                     "[logging.destination.null.options]\n"
                                     " enable-logging = true\n max-verbosity-level = 2\n";

// One facility over a configuration with the null destination alone.
struct NullFacility {
    NullFacility()
        : configuration(
              host, context,
              *[] {
                  std::istringstream text(kNullDestination);
                  return cpptoml::parser(text).parse();
              }()),
          facility(gGlobalPlatformUtilitiesRef, configuration, context) {}

    BenchHost host;
    ProcessContextInfo context{"spoolsv", 0x12c, "PRINTSERVER01"};
    KelvoConfiguration::LoggingConfiguration configuration;
    KelvoLogging::LoggingFacility facility;
};

NullFacility& ours() {
    static NullFacility instance;
    return instance;
}

std::shared_ptr<spdlog::logger> spdlogNull() {
    static const auto logger = [] {
        auto made = std::make_shared<spdlog::logger>(
            "null", std::make_shared<spdlog::sinks::null_sink_mt>());
        made->set_level(spdlog::level::info);
        return made;
    }();
    return logger;
}

std::shared_ptr<spdlog::logger> spdlogFormattingNull() {
    static const auto logger = [] {
        auto made = std::make_shared<spdlog::logger>(
            "null", std::make_shared<corvane::bench::FormattingNullSink>());
        made->set_pattern(corvane::bench::kFactoryLayoutPattern);
        made->set_level(spdlog::level::info);
        return made;
    }();
    return logger;
}

void logOurs(KelvoLogging::LoggingFacility& facility, signed char level, int value) {
    if (!facility.isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(level,
                                                                                            0)) {
        return;
    }
    InternalKelvoCP::FormatStringBuffer<1024> buffer;
    buffer.append(std::string("job ") + std::to_string(value) + " printed");
    facility.addLogMessageWorker(level, DebugContextReference("C:\\src\\Job.cpp", 42, "Run", 0),
                                 std::move(buffer));
}

void RejectedOurs(benchmark::State& state) {
    KelvoLogging::LoggingFacility& facility = ours().facility;
    int value = 0;
    for (auto _ : state) {
        logOurs(facility, 5, ++value);
        benchmark::DoNotOptimize(value);
    }
}

void RejectedSpdlog(benchmark::State& state) {
    const auto logger = spdlogNull();
    int value = 0;
    for (auto _ : state) {
        logger->trace("job {} printed", ++value);
        benchmark::DoNotOptimize(value);
    }
}

void AcceptedNullOurs(benchmark::State& state) {
    KelvoLogging::LoggingFacility& facility = ours().facility;
    int value = 0;
    for (auto _ : state) {
        logOurs(facility, 1, ++value);
    }
}

void AcceptedFormattingNullSpdlog(benchmark::State& state) {
    const auto logger = spdlogFormattingNull();
    int value = 0;
    for (auto _ : state) {
        logger->log(spdlog::source_loc{"C:/src/Job.cpp", 42, "Run"}, spdlog::level::info,
                    "job {} printed", ++value);
    }
}

void AcceptedNullSpdlogNotFormatting(benchmark::State& state) {
    const auto logger = spdlogNull();
    int value = 0;
    for (auto _ : state) {
        logger->info("job {} printed", ++value);
    }
}

BENCHMARK(RejectedOurs);
BENCHMARK(RejectedSpdlog);
BENCHMARK(RejectedOurs)->Threads(8)->UseRealTime();
BENCHMARK(RejectedSpdlog)->Threads(8)->UseRealTime();
BENCHMARK(AcceptedNullOurs);
BENCHMARK(AcceptedFormattingNullSpdlog);
BENCHMARK(AcceptedNullSpdlogNotFormatting);

} // namespace

BENCHMARK_MAIN();
