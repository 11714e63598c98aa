/*
 * Finds out whether the exception being handled is a std::exception and passes it, with the
 * caller's location, to the matching report of gGlobalExceptionFacility.
 */
#include "errors/ReportAndProcessCurrentException.h"

#include "errors/ExceptionFacility.h"

#include <exception>
#include <string>

void reportAndProcessCurrentException(DebugContextReference& location) {
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        return;
    }
    location.isNoexcept = true;
    // Rethrown only to learn its kind; the facility writes KC_ERR into the
    // caller's own location.
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& caught) {
        // If this report throws, the exception leaves the function, because the catch (...) below
        // does not cover its sibling handler.
        gGlobalExceptionFacility.reportAndProcessCaughtException(caught, std::move(location),
                                                                 std::string());
    } catch (...) {
        gGlobalExceptionFacility.reportAndProcessUnknownCaughtException(std::move(location),
                                                                        std::string());
    }
}
