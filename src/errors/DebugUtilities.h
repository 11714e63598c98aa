// DebugUtilities: the diagnostic helpers of the library, as free functions.
// The sections below are independent; the lowest layers (the format engine,
// the log-line formatter) use only the first three, which neither allocate
// through the format engine nor report through the exception or logging
// facilities.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <ratio>
#include <string>

class DebugContextCopy;
class IPlatformUtilities;

namespace DebugUtilities {

// ---------------------------------------------------------------------------
// Low-level error reports
//
// The error report of code beneath the exception and logging facilities.
// Outside a unit-test scope of the calling thread it does nothing, and the
// caller carries on with its fallback; inside one it throws std::runtime_error
// with "<title>: <message>", so that a test sees the failure.
KELVO_API void reportErrorForLowLevelUtilities(const std::string& message,
                                               const std::string& title);
// Null texts count as empty.
KELVO_API void reportErrorForLowLevelUtilities(const char* message, const char* title);

// ---------------------------------------------------------------------------
// Date and time texts of log lines
//
// Every field is two zero-filled digits; a field outside 0 to 99 is written
// as "??".
using TickTimePoint =
    std::chrono::time_point<std::chrono::system_clock,
                            std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>;

// MM/DD/YY
KELVO_API std::string getDateAsFormattedString(struct tm time);
// YYYY-MM-DD
KELVO_API std::string getInternationalDateAsFormattedString(struct tm time);
// HH:MM:SS
KELVO_API std::string getTimeAsFormattedString(struct tm time);
// The milliseconds within the second, three digits ("000" to "999"); a time
// point before 1970 gives the milliseconds of the second it lies in.
KELVO_API std::string getMillisecondsFromTimeAsFormattedString(TickTimePoint time);

// ---------------------------------------------------------------------------
// Appenders into a caller's fixed buffer
//
// cursor points where the next character goes; remaining counts the bytes
// free from the cursor on, the one for the terminating NUL included. Each
// appender writes its characters and a NUL, leaves the cursor on that NUL (so
// the next append overwrites it) and lowers remaining by the characters
// written, the NUL not counted. When the characters and their NUL do not fit
// in remaining, an appender writes nothing and changes nothing.

// text holds length bytes followed by its NUL.
KELVO_API void appendSizedNullTerminatedStringToBuffer(const char* text,
                                                       const std::uint64_t& length, char*& cursor,
                                                       std::uint64_t& remaining);
// The text count times, back to back; a count of 0 writes nothing, not even a NUL.
KELVO_API void appendSizedNullTerminatedStringToBufferNTimes(const char* text,
                                                             const std::uint64_t& length,
                                                             unsigned int count, char*& cursor,
                                                             std::uint64_t& remaining);
// A null text writes only a NUL at the cursor.
KELVO_API void appendStringToBuffer(const char* text, char*& cursor, std::uint64_t& remaining);
// The text cut to maximumWidth bytes, right-aligned with blanks to
// minimumWidth bytes. Widths count bytes, not code points.
KELVO_API void appendToBufferWithMinimumAndMaximum(const std::string& text,
                                                   unsigned int minimumWidth,
                                                   unsigned int maximumWidth, char*& cursor,
                                                   std::uint64_t& remaining);
KELVO_API void appendToBufferWithMinimumAndMaximum(const char* text, std::uint64_t length,
                                                   unsigned int minimumWidth,
                                                   unsigned int maximumWidth, char*& cursor,
                                                   std::uint64_t& remaining);
// The date and time texts above, written at the cursor.
KELVO_API void appendDateToBuffer(const struct tm& time, char*& cursor, std::uint64_t& remaining);
KELVO_API void appendInternationalDateToBuffer(const struct tm& time, char*& cursor,
                                               std::uint64_t& remaining);
KELVO_API void appendTimeToBuffer(const struct tm& time, char*& cursor, std::uint64_t& remaining);

// ---------------------------------------------------------------------------
// Error and context descriptions
//
// Texts for log lines, exception reports and debugger prompts. Each keeps the
// thread's last-error value, and none lets a formatting fault escape.

// The system text of a Windows error code: "<text>" for 0 and
// "<text> (<code>/0x<hex>)" otherwise; with the label, "GetLastError(): " or
// "GetLastError() = " goes before it. "Unknown value" stands in for a code
// the system has no text for.
KELVO_API std::string formatLastErrorDisplayString(win::DWORD code, bool withLabel);

// Up to five lines: the build; process, thread and local time; computer,
// operating system and user; the printer; the product (the last without a
// line end). The printer and product come from the calling thread's context
// information, the system facts from gGlobalPlatformUtilitiesRef.
KELVO_API std::string getContextDescription();
// The same from the given platform object and context information (the UTF-8
// text of an identifier, empty when there is none); the form above passes
// gGlobalPlatformUtilitiesRef and the calling thread's context information.
using ContextInformationLookup = std::function<std::string(int contextInformationId)>;
KELVO_API std::string getContextDescription(const IPlatformUtilities& platform,
                                            const ContextInformationLookup& contextInformation);
// "From: <file>\n<function>().<line>\n" and the context description.
KELVO_API std::string getContextDescription(const DebugContextCopy& location);
// The thread's execution context, then the located description.
KELVO_API std::string getFullContextDescriptionForDebugging(const DebugContextCopy& location);
// The body of an exception report: the located description, the last-error
// text, what the program was doing (when given), the execution context and
// the message parts (those given).
KELVO_API std::string getErrorContextAndMessageDescription(const DebugContextCopy& location,
                                                           win::DWORD lastError,
                                                           const std::string& whileText,
                                                           std::string&& firstPart,
                                                           std::string&& secondPart);
// True for the context-information identifiers that the context description
// shows, so that a change of one of them is a change of context that matters.
KELVO_API bool doesGetContextDescriptionCareAboutThisContextInfo(int contextInformationId);

} // namespace DebugUtilities
