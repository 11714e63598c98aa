// The spdlog peer of our null destination: the line is formatted, as ours is,
// and then dropped; locked, as every spdlog _mt sink is and our destinations
// always are. kFactoryLayoutPattern is our factory-default line in spdlog's
// pattern language (time, process name, file, method and line, level, text).
#pragma once

#include <benchmark/benchmark.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>

namespace corvane::bench {

inline constexpr const char* kFactoryLayoutPattern =
    "%H:%M:%S  spoolsv  %24!s %40!!().%4#> [%L]     %v";

class FormattingNullSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t line;
        formatter_->format(message, line);
        benchmark::DoNotOptimize(line.data());
    }
    void flush_() override {}
};

} // namespace corvane::bench
