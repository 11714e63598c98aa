// The flat assertion functions, for callers that cannot use the class.
#include "errors/AssertionFacility.h"

extern "C" {

bool IsAssertionFacilityEnabledExternImpl() {
    return false;
}

int DetermineActionForFailedAssertionExternImpl(const void*, const char*) {
    return KelvoAssertion::IGNORE_AND_CONTINUE;
}
}
