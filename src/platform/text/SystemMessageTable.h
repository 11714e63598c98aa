// The system's message table: the one-line text of each Windows error code and
// HRESULT that the stand-in knows, without its line end.
#pragma once

#include "platform/WinTypes.h"

namespace win::systemmessages {

// Null when the system has no text for the code.
const char* findSystemMessageText(DWORD messageId) noexcept;

} // namespace win::systemmessages
