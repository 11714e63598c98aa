// The name of the user the calling thread acts as: the account of its
// impersonation token when it has one, else the Linux account of the
// process's effective user id.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr DWORD UNLEN = 256;

// size: in, the buffer's size in characters; out, on success the characters
// stored with the terminating zero. A buffer that is null or too small fails
// with ERROR_INSUFFICIENT_BUFFER and sets size to the characters needed with the
// terminating zero; a null size fails with ERROR_INVALID_PARAMETER. A user id
// without an account is named by its number.
KELVO_API BOOL GetUserNameW(LPWSTR buffer, DWORD* size) noexcept;

} // namespace win
