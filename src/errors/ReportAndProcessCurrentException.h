// The shared catch-all of functions that must not throw:
//
//   catch (...) {
//       DebugContextReference location(__FILE__, __LINE__, "Cls::fn", KC_UTILDLL);
//       reportAndProcessCurrentException(location);
//       return FALSE;
//   }
//
// It marks the location as a no-throw site and reports the exception being
// handled to the exception facility, with an empty text for what the function
// was doing. Inside a unit-test scope the report itself may throw
// std::runtime_error (a caught std::bad_alloc, or an object that is not a
// std::exception); otherwise it returns and the handler goes on.
#pragma once

#include "CorvaneExport.h"
#include "errors/DebugContextReference.h"

// Outside a handler there is nothing to report and it returns at once.
KELVO_API void reportAndProcessCurrentException(DebugContextReference& location);
