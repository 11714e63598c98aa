/*
 * Passes both questions on to a WindowsDesktopUtilities object created for that single call, so
 * calls share no state through the host.
 */
#include "hosting/CorvaneExceptionFacilityHost.h"

#include "system/desktop/WindowsDesktopUtilities.h"

// Constant initialization makes the host usable even by a throw from a static constructor in
// another source file.
constinit CorvaneExceptionFacilityHostHolder gCorvaneExceptionFacilityHostHolder;

CorvaneExceptionFacilityHost::~CorvaneExceptionFacilityHost() = default;

bool CorvaneExceptionFacilityHost::allowForExceptionDebugOnThrow(const char* title,
                                                                 const char* text) {
    return WindowsDesktopUtilities().allowForExceptionDebugOnThrow(title, text);
}

void CorvaneExceptionFacilityHost::reportAndProcessChoiceForCaughtException(const char* title,
                                                                            const char* text) {
    WindowsDesktopUtilities().reportAndProcessChoiceForCaughtException(title, text);
}
