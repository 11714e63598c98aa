// The location texts of the exception facility's reports: where a failure
// happened, the saved last-error value, what the program was doing and the
// message, one item per line:
//   From: <file>
//   <function>().<line>
//
//   Last err (might be unrelated): <value>
//   While:\t<what the program was doing>      (only when given)
//   Execution context:\t<unavailable>
//
//   Message> <extra> <message>                 (only the parts given)
// These are the short forms; the process-wide facts (build, time, thread,
// computer, user, printer), the Windows text of the last-error value and the
// thread's execution context come with DebugUtilities' full descriptions.
#pragma once

#include "errors/DebugContextCopy.h"
#include "platform/WinTypes.h"

#include <string>

namespace ErrorContextDescription {

// "From: <file>\n<function>().<line>\n".
std::string describeContext(const DebugContextCopy& context);

// The whole description above. Keeps the thread's last-error value.
std::string describeErrorContextAndMessage(const DebugContextCopy& context, win::DWORD lastError,
                                           const std::string& whileText, std::string&& extra,
                                           std::string&& message);

} // namespace ErrorContextDescription
