// A host for the exception facility whose answers a test scripts, and a guard
// that puts it behind gGlobalExceptionFacility for the guard's life.
#pragma once

#include "errors/ExceptionFacility.h"
#include "hosting/CorvaneExceptionFacilityHost.h"
#include "hosting/IPlatformUtilities.h"

#include <gmock/gmock.h>

namespace corvane::testing {

class MockExceptionFacilityHost : public IExceptionFacilityHost {
public:
    MOCK_METHOD(bool, allowForExceptionDebugOnThrow, (const char* title, const char* text),
                (override));
    MOCK_METHOD(void, reportAndProcessChoiceForCaughtException,
                (const char* title, const char* text), (override));
};

class ScopedGlobalExceptionFacilityHost {
public:
    explicit ScopedGlobalExceptionFacilityHost(IExceptionFacilityHost& host) {
        saved_ = std::move(gGlobalExceptionFacility);
        gGlobalExceptionFacility = ExceptionFacility(gGlobalPlatformUtilitiesRef, host);
    }
    ~ScopedGlobalExceptionFacilityHost() { gGlobalExceptionFacility = std::move(saved_); }
    ScopedGlobalExceptionFacilityHost(const ScopedGlobalExceptionFacilityHost&) = delete;
    ScopedGlobalExceptionFacilityHost& operator=(const ScopedGlobalExceptionFacilityHost&) = delete;

private:
    ExceptionFacility saved_{gGlobalPlatformUtilitiesRef, gCorvaneExceptionFacilityHostHolder.host};
};

} // namespace corvane::testing
