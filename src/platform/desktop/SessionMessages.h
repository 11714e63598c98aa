// Boxes sent to a terminal-services session of the headless desktop
// (WTSSendMessageW). The session's user is the desktop's scripted user: the
// box is answered as a local one is (a scripted answer, else its default
// button) and recorded in "desktop.log" with the session it went to.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr DWORD IDTIMEOUT = 32000;
inline constexpr DWORD IDASYNC = 32001;

// The title and the message are counted in bytes (an odd count drops the last
// byte). With wait, response is the answer, given at once whatever the
// time-out (IDTIMEOUT for a session that is not active, where no one
// answers); without, IDASYNC. FALSE with ERROR_INVALID_HANDLE
// for another server, ERROR_INVALID_PARAMETER for a null response or texts,
// ERROR_CTX_WINSTATION_NOT_FOUND for a session the table lacks.
KELVO_API BOOL WTSSendMessageW(HANDLE server, DWORD sessionId, LPWSTR title, DWORD titleLength,
                               LPWSTR message, DWORD messageLength, DWORD style, DWORD timeout,
                               DWORD* response, BOOL wait) noexcept;

} // namespace win
