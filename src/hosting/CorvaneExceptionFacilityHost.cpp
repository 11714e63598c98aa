#include "hosting/CorvaneExceptionFacilityHost.h"

constinit CorvaneExceptionFacilityHost gCorvaneExceptionFacilityHost;

CorvaneExceptionFacilityHost::~CorvaneExceptionFacilityHost() = default;

// The desktop asks only when a debugger is attached, and the headless
// desktop's answer to that question is No.
bool CorvaneExceptionFacilityHost::allowForExceptionDebugOnThrow(const char*, const char*) {
    return false;
}

// OK, the headless desktop's answer, continues after the catch block.
void CorvaneExceptionFacilityHost::reportAndProcessChoiceForCaughtException(const char*,
                                                                            const char*) {}
