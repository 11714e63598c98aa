// CPStringUtils: moving text between UTF-8 (CPString, std::string, char
// pointers) and UTF-16 (char16_t, std::u16string) or UTF-32 (char32_t,
// std::u32string); validating and repairing UTF-8 without throwing; ASCII
// tests, case changes on the logging path and C-string copies within a size.
//
// Two families of conversion:
//   - The standard ones validate strictly. narrowToStdString and widenTo_wstring
//     go through the Windows conversions (code page 65001, invalid characters
//     refused) and, when Windows refuses, through the validating UTF-8 layer,
//     which raises the utf8 exception of the offending unit or byte; the other
//     standard ones use the UTF-8 layer directly. A text of more than
//     0x7FFFFFFF units or bytes (more than a Windows call takes) raises
//     utf8::CPExceptionNotEnoughRoom.
//   - The ...ForLowLevelUtilities ones, for code on the logging path, never
//     raise for malformed or over-long text: Windows substitutes U+FFFD, and
//     when Windows fails the unchecked UTF-8 layer takes over.
// A failed Windows call is reported through
// DebugUtilities::reportErrorForLowLevelUtilities, which throws
// std::runtime_error inside a unit-test scope and does nothing otherwise.
//
// Pointers may be null wherever a text is read; null reads as the empty text.
// A counted text of 0 units is empty, whatever the pointer.
#pragma once

#include "CorvaneExport.h"
#include "text/CPString.h"

#include <cstdint>
#include <string>

namespace InternalKelvoCP {
template <std::uint32_t N>
class FormatStringBuffer;
} // namespace InternalKelvoCP

namespace CPStringUtils {

// Narrowing to UTF-8 with the UTF-8 layer.
KELVO_API CPString narrow(const char16_t* text);
KELVO_API CPString narrow(const std::u16string& text);
KELVO_API CPString narrow(const char32_t* text);
KELVO_API CPString narrow(const std::u32string& text); // zero values included
KELVO_API CPString narrow(char32_t codePoint);
KELVO_API std::string narrowToStdString(const char32_t* text);
KELVO_API std::string narrowToStdString(const std::u32string& text);
KELVO_API std::string narrowToStdString(char32_t codePoint);

// Narrowing to UTF-8 through Windows. The pointer forms read up to the first
// zero unit; a text whose first unit is zero is empty, also when counted.
KELVO_API std::string narrowToStdString(const char16_t* text);
KELVO_API std::string narrowToStdString(const char16_t* text, std::uint64_t count);
KELVO_API std::string narrowToStdString(const std::u16string& text);
// Appends the UTF-8 text straight into the buffer's write space.
KELVO_API void narrowAndAppend(InternalKelvoCP::FormatStringBuffer<1024>& buffer,
                               const char16_t* text);
KELVO_API void narrowAndAppend(InternalKelvoCP::FormatStringBuffer<1024>& buffer,
                               const char16_t* text, std::uint64_t count);

// Lenient narrowing: unpaired surrogates become U+FFFD; an over-long text is
// nothing to convert.
KELVO_API std::string narrowToStdStringForLowLevelUtilities(const char16_t* text);
KELVO_API std::string narrowToStdStringForLowLevelUtilities(const char16_t* text,
                                                            std::uint64_t count);
KELVO_API std::string narrowToStdStringForLowLevelUtilities(const std::u16string& text);
KELVO_API void
narrowAndAppendForLowLevelUtilities(InternalKelvoCP::FormatStringBuffer<1024>& buffer,
                                    const char16_t* text);
KELVO_API void
narrowAndAppendForLowLevelUtilities(InternalKelvoCP::FormatStringBuffer<1024>& buffer,
                                    const char16_t* text, std::uint64_t count);
// UTF-32 written with the unchecked encoder: invalid values are encoded as
// their bit patterns.
KELVO_API std::string narrowToStdStringForLowLevelUtilities(char32_t codePoint);
KELVO_API std::string narrowToStdStringForLowLevelUtilities(const char32_t* text);
KELVO_API std::string narrowToStdStringForLowLevelUtilities(const std::u32string& text);

// Widening from UTF-8 with the UTF-8 layer; malformed UTF-8 raises.
KELVO_API std::u16string widenTo_u16string(const CPString& text);
KELVO_API std::u16string widenTo_u16string(const std::string& text);
KELVO_API std::u16string widenTo_u16string(const char* text);
KELVO_API std::u32string widenTo_u32string(const CPString& text);
KELVO_API std::u32string widenTo_u32string(const std::string& text);
KELVO_API std::u32string widenTo_u32string(const char* text);
KELVO_API std::u32string widenTo_u32string(const char* text, std::uint64_t count);
// Unchecked: a byte that starts no sequence stands for its own value.
KELVO_API std::u32string widenTo_u32stringForLowLevelUtilities(const char* text);
KELVO_API std::u32string widenTo_u32stringForLowLevelUtilities(const char* text,
                                                               std::uint64_t count);
KELVO_API std::u32string widenTo_u32stringForLowLevelUtilities(const std::string& text);

// Widening from UTF-8 through Windows; a text whose first byte is zero is
// empty, also when counted.
KELVO_API std::u16string widenTo_wstring(const CPString& text);
KELVO_API std::u16string widenTo_wstring(const std::string& text);
KELVO_API std::u16string widenTo_wstring(const char* text);
KELVO_API std::u16string widenTo_wstring(const char* text, std::uint64_t count);
// Lenient widening: each maximal malformed subpart becomes U+FFFD.
KELVO_API std::u16string widenTo_wstringForLowLevelUtilities(const char* text);
KELVO_API std::u16string widenTo_wstringForLowLevelUtilities(const char* text, std::uint64_t count);
KELVO_API std::u16string widenTo_wstringForLowLevelUtilities(const std::string& text);

// Validation without exceptions: valid is true when the whole text converted;
// otherwise the result holds what was converted before the offending unit or
// value.
KELVO_API CPString validateAndCreateCPStringWithoutThrowing(const char16_t* text, bool& valid);
KELVO_API CPString validateAndCreateCPStringWithoutThrowing(const std::u16string& text,
                                                            bool& valid);
KELVO_API CPString validateAndCreateCPStringWithoutThrowing(const char32_t* text, bool& valid);
KELVO_API CPString validateAndCreateCPStringWithoutThrowing(const std::u32string& text,
                                                            bool& valid);

// Repair without exceptions: malformed sequences are replaced (by '?' unless a
// replacement is given) and valid says whether nothing needed replacing. A text
// that ends inside a sequence, or an invalid replacement that is needed, gives
// the empty text and false.
KELVO_API std::string validateFixAndCreateStdStringWithoutThrowing(const char* text, bool& valid);
KELVO_API std::string validateFixAndCreateStdStringWithoutThrowing(const std::string& text,
                                                                   bool& valid);
KELVO_API std::string
validateFixAndCreateStdStringWithoutThrowing(const char* text, char32_t replacement, bool& valid);
KELVO_API std::string validateFixAndCreateStdStringWithoutThrowing(const std::string& text,
                                                                   char32_t replacement,
                                                                   bool& valid);
KELVO_API CPString validateFixAndCreateCPStringWithoutThrowing(const char* text, bool& valid);
KELVO_API CPString validateFixAndCreateCPStringWithoutThrowing(const std::string& text,
                                                               bool& valid);
KELVO_API CPString validateFixAndCreateCPStringWithoutThrowing(const char* text,
                                                               char32_t replacement, bool& valid);
KELVO_API CPString validateFixAndCreateCPStringWithoutThrowing(const std::string& text,
                                                               char32_t replacement, bool& valid);

// True when every byte up to the first zero byte is below 0x80.
KELVO_API bool isAsciiOnly(const char* text) noexcept;

// Each code point through the stand-in runtime's tolower or toupper, in its
// runtime locale (win::setlocale; in the "C" locale only A to Z, a to z
// change), never the host's; decoding and encoding are unchecked.
KELVO_API std::string tolower_ForLowLevelUtilities(const std::string& text);
KELVO_API std::string toupper_ForLowLevelUtilities(const std::string& text);

// Copies source into a destination of size bytes: returns the length copied,
// or 0 with an empty destination when it does not fit (never a cut copy).
KELVO_API std::uint64_t strcpy_with_size(char* destination, std::uint64_t size,
                                         const char* source) noexcept;
// Appends source to the text in a destination of size bytes: returns the new
// length, or 0 with an empty destination when it does not fit.
KELVO_API std::uint64_t strcat_with_size(char* destination, std::uint64_t size,
                                         const char* source) noexcept;

} // namespace CPStringUtils
