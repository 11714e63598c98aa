// The caller-string half of FormatMessageW (FORMAT_MESSAGE_FROM_STRING): the
// message text with its inserts and escapes expanded.
//
//   %1 .. %99        insert n, as a wide string, or as %n!spec! with a printf
//                    conversion specification of the wide dialect ('*' takes the next inserts)
//   %0               ends the text (no line break after it)
//   %n               a hard line break (CR LF)
//   %r  %t           a bare carriage return, a tab
//   %%  %space  %.  %!   the character itself
//   %c (any other)   c without the percent sign
//
// Inserts come from the va_list, one pointer-sized slot each (insert n is slot
// n); floating-point inserts are not supported. With
// FORMAT_MESSAGE_IGNORE_INSERTS inserts are copied as they stand. Width 0
// keeps the text's own line breaks; FORMAT_MESSAGE_MAX_WIDTH_MASK turns each
// of them into one blank (hard breaks stay). Other widths are not supported.
#pragma once

#include "platform/WinTypes.h"

#include <cstdarg>
#include <string>

namespace win::messageinserts {

// Returns ERROR_SUCCESS with the expanded text, or the error FormatMessageW
// fails with (ERROR_INVALID_PARAMETER for a bad insert, a missing argument
// list or an unsupported width; ERROR_NOT_ENOUGH_MEMORY).
DWORD formatMessageFromString(DWORD flags, LPCWSTR source, std::va_list* arguments,
                              std::u16string& text);

} // namespace win::messageinserts
