// PerformanceScopeDataType: the record of one timing scope, created when the
// scope starts (completed false, end values 0) and completed when it ends.
// KelvoPerformanceTimer: the start and end counts of one scope.
#pragma once

#include "platform/kernel/TimeZoneInformation.h"
#include "text/CPString.h"

#include <cstdint>

struct PerformanceScopeDataType {
    bool completed = false;
    win::SYSTEMTIME startTime{};
    win::SYSTEMTIME endTime{};
    std::uint64_t categories = 0;
    CPString message;
    CPString functionName;
    std::uint32_t sourceLine = 0;
    std::int32_t callerValue = 0; // stored unchanged
    std::int32_t levelAtStart = 0;
    bool started = true;
    bool raisesLevel = false;
    std::uint32_t threadId = 0;
    bool onMainThread = false;
    std::int64_t startCount = 0;
    std::int64_t endCount = 0;
    std::int64_t elapsedCount = 0;
    double elapsedMicroseconds = 0.0;
    // The number of records added to the list before this one.
    std::uint32_t index = 0;
    // The number of records in the list when the scope ended.
    std::uint32_t scopeCountAtEnd = 0;
};

struct KelvoPerformanceTimer {
    std::int64_t startCount = 0;
    std::int64_t endCount = 0;
};
