// CPStringUtils: narrowing UTF-16 and UTF-32 to UTF-8.
#include "text/CPStringUtils.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/text/CodePage.h"
#include "text/CPStringUtilsFailures.h"
#include "text/format/FormatStringBuffer.h"
#include "text/utf8/Checked.h"
#include "text/utf8/Unchecked.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>

namespace CPStringUtils {
namespace {

using internal::kLongestConvertible;

using Buffer = InternalKelvoCP::FormatStringBuffer<1024>;

std::size_t lengthOf(const char16_t* text) {
    return text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
}

std::size_t lengthOf(const char32_t* text) {
    return text == nullptr ? 0 : std::char_traits<char32_t>::length(text);
}

// Nothing to convert: no text, no units, or a first unit of zero. The first
// unit is read only when the count says it is there.
bool isEmptyInput(const char16_t* text, std::uint64_t count) {
    return text == nullptr || count == 0 || text[0] == u'\0';
}

std::string utf16ToUtf8(const char16_t* text, std::uint64_t count) {
    std::string bytes;
    bytes.reserve(count);
    utf8::utf16to8(text, text + count, std::back_inserter(bytes));
    return bytes;
}

template <class Out>
Out appendUtf32(const char32_t* values, std::size_t count, Out out) {
    for (std::size_t i = 0; i < count; ++i) {
        out = utf8::append(values[i], out);
    }
    return out;
}

std::string utf32ToUtf8(const char32_t* values, std::size_t count) {
    std::string bytes;
    bytes.reserve(count);
    appendUtf32(values, count, std::back_inserter(bytes));
    return bytes;
}

std::string utf32ToUtf8Unchecked(const char32_t* values, std::size_t count) {
    std::string bytes;
    bytes.reserve(count);
    auto out = std::back_inserter(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        out = utf8::unchecked::append(values[i], out);
    }
    return bytes;
}

// A UTF-16 unit never gives more than three UTF-8 bytes, so a text up to
// this many units is narrowed in one call into an array on the stack and
// copied into its result: no size query, and no zero fill of a resized result.
constexpr std::uint64_t kOneCallUnits = 1024;

// One Windows narrowing call, or the two of a longer text (size, then the
// conversion into a result of exactly that size); false when a call fails.
bool narrowThroughWindows(const char16_t* text, std::uint64_t count, win::DWORD flags,
                          std::string& result) {
    const int units = static_cast<int>(count);
    if (count <= kOneCallUnits) {
        char bytes[3 * kOneCallUnits];
        const int written =
            win::WideCharToMultiByte(win::CP_UTF8, flags, text, units, bytes,
                                     static_cast<int>(sizeof bytes), nullptr, nullptr);
        if (written == 0) {
            return false;
        }
        result.assign(bytes, static_cast<std::size_t>(written));
        return true;
    }
    const int size =
        win::WideCharToMultiByte(win::CP_UTF8, flags, text, units, nullptr, 0, nullptr, nullptr);
    if (size == 0) {
        return false;
    }
    result.resize(static_cast<std::size_t>(size));
    return win::WideCharToMultiByte(win::CP_UTF8, flags, text, units, result.data(), size, nullptr,
                                    nullptr) != 0;
}

// The unit-by-unit fallback of the lenient narrowing: a lead surrogate takes
// the unit after it as its trail, whatever that unit is; a lead surrogate that
// is the last unit, and every other unit, stands for itself.
std::string narrowUnitByUnit(const char16_t* text, std::uint64_t count) {
    std::string bytes;
    bytes.reserve(count);
    auto out = std::back_inserter(bytes);
    for (std::uint64_t i = 0; i < count; ++i) {
        char32_t value = text[i];
        if (utf8::internal::is_lead_surrogate(value) && i + 1 < count) {
            value = (value << 10) + text[i + 1] - 0x35FDC00;
            ++i;
        }
        out = utf8::unchecked::append(value, out);
    }
    return bytes;
}

// Narrows into the buffer's write space. The conversion is offered the space
// less the byte for the terminating zero, since a counted conversion writes
// none and the buffer needs it. A space found too small is retried once with
// the exact size; false when Windows refuses the text.
bool narrowIntoWriteSpace(Buffer& buffer, const char16_t* text, std::uint64_t count,
                          win::DWORD flags) {
    const int units = static_cast<int>(count);
    std::uint32_t wanted = static_cast<std::uint32_t>(count);
    for (int attempt = 0; attempt < 2; ++attempt) {
        char* space = buffer.getWriteSpace(wanted);
        const std::uint32_t spaceSize = buffer.getWriteSpaceSize();
        const std::uint32_t room =
            spaceSize == 0 ? 0 : std::min<std::uint32_t>(spaceSize - 1, INT_MAX);
        // A room of 0 would turn the call into a size query.
        if (room > 0) {
            const int written = win::WideCharToMultiByte(win::CP_UTF8, flags, text, units, space,
                                                         static_cast<int>(room), nullptr, nullptr);
            if (written > 0) {
                buffer.commitWriteSpace(static_cast<std::uint32_t>(written));
                return true;
            }
            if (win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER) {
                break;
            }
        }
        const int exact = win::WideCharToMultiByte(win::CP_UTF8, flags, text, units, nullptr, 0,
                                                   nullptr, nullptr);
        if (exact == 0) {
            break;
        }
        wanted = static_cast<std::uint32_t>(exact) + 1;
    }
    buffer.commitWriteSpace(0); // gives up the space, so what follows joins the text
    return false;
}

std::string narrowStrictly(const char16_t* text, std::uint64_t count) {
    if (isEmptyInput(text, count)) {
        return {};
    }
    if (count > kLongestConvertible) {
        internal::raiseTooLong("CPStringUtils::narrowToStdString");
    }
    std::string result;
    if (narrowThroughWindows(text, count, win::WC_ERR_INVALID_CHARS, result)) {
        return result;
    }
    internal::reportFailedConversion(internal::kNarrowingSummary, internal::kNarrowingCall);
    return utf16ToUtf8(text, count);
}

std::string narrowLeniently(const char16_t* text, std::uint64_t count) {
    if (isEmptyInput(text, count) || count > kLongestConvertible) {
        return {};
    }
    std::string result;
    if (narrowThroughWindows(text, count, 0, result)) {
        return result;
    }
    internal::reportFailedConversion(internal::kNarrowingSummary, internal::kNarrowingCall);
    return narrowUnitByUnit(text, count);
}

} // namespace

CPString narrow(const char16_t* text) {
    return CPString(utf16ToUtf8(text, lengthOf(text)));
}

CPString narrow(const std::u16string& text) {
    return CPString(utf16ToUtf8(text.data(), text.size()));
}

CPString narrow(const char32_t* text) {
    return CPString(utf32ToUtf8(text, lengthOf(text)));
}

CPString narrow(const std::u32string& text) {
    return CPString(utf32ToUtf8(text.data(), text.size()));
}

CPString narrow(char32_t codePoint) {
    return CPString(utf32ToUtf8(&codePoint, 1));
}

std::string narrowToStdString(const char32_t* text) {
    return utf32ToUtf8(text, lengthOf(text));
}

std::string narrowToStdString(const std::u32string& text) {
    return utf32ToUtf8(text.data(), text.size());
}

std::string narrowToStdString(char32_t codePoint) {
    return utf32ToUtf8(&codePoint, 1);
}

std::string narrowToStdString(const char16_t* text) {
    return narrowStrictly(text, lengthOf(text));
}

std::string narrowToStdString(const char16_t* text, std::uint64_t count) {
    return narrowStrictly(text, count);
}

std::string narrowToStdString(const std::u16string& text) {
    return narrowStrictly(text.data(), text.size());
}

void narrowAndAppend(Buffer& buffer, const char16_t* text) {
    narrowAndAppend(buffer, text, lengthOf(text));
}

void narrowAndAppend(Buffer& buffer, const char16_t* text, std::uint64_t count) {
    if (isEmptyInput(text, count)) {
        return;
    }
    if (count > kLongestConvertible) {
        internal::raiseTooLong("CPStringUtils::narrowAndAppend");
    }
    if (narrowIntoWriteSpace(buffer, text, count, win::WC_ERR_INVALID_CHARS)) {
        return;
    }
    internal::reportFailedConversion(internal::kNarrowingSummary, internal::kNarrowingCall);
    buffer.append(utf16ToUtf8(text, count));
}

std::string narrowToStdStringForLowLevelUtilities(const char16_t* text) {
    return narrowLeniently(text, lengthOf(text));
}

std::string narrowToStdStringForLowLevelUtilities(const char16_t* text, std::uint64_t count) {
    return narrowLeniently(text, count);
}

std::string narrowToStdStringForLowLevelUtilities(const std::u16string& text) {
    return narrowLeniently(text.data(), text.size());
}

void narrowAndAppendForLowLevelUtilities(Buffer& buffer, const char16_t* text) {
    narrowAndAppendForLowLevelUtilities(buffer, text, lengthOf(text));
}

void narrowAndAppendForLowLevelUtilities(Buffer& buffer, const char16_t* text,
                                         std::uint64_t count) {
    if (isEmptyInput(text, count) || count > kLongestConvertible) {
        return;
    }
    if (narrowIntoWriteSpace(buffer, text, count, 0)) {
        return;
    }
    internal::reportFailedConversion(internal::kNarrowingSummary, internal::kNarrowingCall);
    buffer.append(narrowUnitByUnit(text, count));
}

std::string narrowToStdStringForLowLevelUtilities(char32_t codePoint) {
    return utf32ToUtf8Unchecked(&codePoint, 1);
}

std::string narrowToStdStringForLowLevelUtilities(const char32_t* text) {
    return utf32ToUtf8Unchecked(text, lengthOf(text));
}

std::string narrowToStdStringForLowLevelUtilities(const std::u32string& text) {
    return utf32ToUtf8Unchecked(text.data(), text.size());
}

} // namespace CPStringUtils
