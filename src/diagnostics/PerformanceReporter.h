// PerformanceReporter: the performance report's entry point. The library
// produces no report: the report settings are only served to callers, and
// nothing is done when the library first becomes available.
#pragma once

#include "CorvaneExport.h"

class PerformanceScopes;

class KELVO_API PerformanceReporter {
public:
    static void ProcessFirstAvailabilityOfUtilitiesDll(PerformanceScopes&) noexcept {}
};
