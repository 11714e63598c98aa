// The bidirectional channel of the spooler's queues for test harnesses: what
// a queue's device answers to a "Get" of a bidi schema path (such as
// "\Printer.DeviceInfo.NetworkingInfo:PresentationUrl"), read by the
// stand-in's IBidiSpl (platform/spooler/Bidi.h). A schema path holds one
// value; setting it again replaces it, also by one of another type. A schema
// nobody set is not answered (the request gets no item). The values go with
// their queue when it is deleted.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

namespace win::machine {

// The answer is a BIDI_STRING. 0, ERROR_INVALID_PRINTER_NAME when there is no
// local queue of that name (compared without regard to case),
// ERROR_INVALID_PARAMETER for an empty schema path, or the store's error.
KELVO_API DWORD setBidiString(const std::u16string& queueName, const std::u16string& schema,
                              const std::u16string& value);
// The answer is a BIDI_INT; errors as setBidiString.
KELVO_API DWORD setBidiInteger(const std::u16string& queueName, const std::u16string& schema,
                               std::int32_t value);

} // namespace win::machine
