// The runtime's invalid-parameter handlers of the stand-in. A runtime function
// that is handed an invalid argument (a bad format, a buffer too small) calls
// the calling thread's handler, else the process's, and then fails with its
// documented result; with neither installed the process ends, as on Windows.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>

namespace win {

using _invalid_parameter_handler = void (*)(const WCHAR* expression, const WCHAR* function,
                                            const WCHAR* file, unsigned int line,
                                            std::uintptr_t reserved);

// Each returns the handler it replaces (null when none was installed).
KELVO_API _invalid_parameter_handler
_set_thread_local_invalid_parameter_handler(_invalid_parameter_handler handler) noexcept;
KELVO_API _invalid_parameter_handler
_set_invalid_parameter_handler(_invalid_parameter_handler handler) noexcept;

// Called by the stand-in's runtime functions; returns only when a handler
// returned.
KELVO_API void invokeInvalidParameterHandler() noexcept;

} // namespace win
