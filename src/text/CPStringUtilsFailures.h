// The failure paths CPStringUtils shares: the report of a Windows conversion
// that failed, and the raise for a text longer than a Windows call takes.
#pragma once

#include <cstdint>

namespace CPStringUtils::internal {

// Windows calls take int lengths.
inline constexpr std::uint64_t kLongestConvertible = 0x7FFFFFFF;

inline constexpr const char* kNarrowingSummary = "Error converting wchar_t to char *";
inline constexpr const char* kWideningSummary = "Error converting char to wchar_t *";
inline constexpr const char* kNarrowingCall = "::WideCharToMultiByte()";
inline constexpr const char* kWideningCall = "::MultiByteToWideChar()";

// Reports, through DebugUtilities::reportErrorForLowLevelUtilities, the
// failure that the thread's last-error value describes: std::runtime_error
// inside a unit-test scope, nothing outside one.
void reportFailedConversion(const char* summary, const char* failedCall);

// utf8::CPExceptionNotEnoughRoom "Input string too long: ..." at function.
[[noreturn]] void raiseTooLong(const char* function);

} // namespace CPStringUtils::internal
