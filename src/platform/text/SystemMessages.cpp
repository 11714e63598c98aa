/*
 * Builds a message text from the system table or from the caller's own string and delivers it in
 * the caller's buffer or a newly allocated one. FormatMessageW picks the source: a caller string
 * goes to formatCallerString, while a system code is looked up and given its line end by
 * messageText. Both routes meet in the two deliver functions, which add the terminating zero and
 * return the length without it.
 */
#include "platform/text/SystemMessages.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/text/MessageInserts.h"
#include "platform/text/SystemMessageTable.h"

#include <algorithm>
#include <new>
#include <string>

namespace win {
namespace {

DWORD fail(DWORD error) noexcept {
    SetLastError(error);
    return 0;
}

bool isServedLanguage(DWORD languageId) noexcept {
    return languageId == LANG_NEUTRAL || languageId == LANG_USER_DEFAULT ||
           languageId == LANG_SYSTEM_DEFAULT || languageId == LANG_EN_US;
}

// The table's text as Windows stores it (ending in a line break), or as one line
// when every line break is to become a blank.
std::u16string messageText(const char* text, bool breaksBecomeBlanks) {
    // Widens each char to one UTF-16 unit, which is right only for ASCII texts.
    std::u16string stored(text, text + std::char_traits<char>::length(text));
    stored += u"\r\n";
    if (!breaksBecomeBlanks) {
        return stored;
    }
    std::u16string oneLine;
    oneLine.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Only a CR LF pair counts as a break, and both units become one blank: "Access is
        // denied." comes out as 18 characters instead of 19.
        if (stored[i] == u'\r' && i + 1 < stored.size() && stored[i + 1] == u'\n') {
            oneLine += u' ';
            ++i;
        } else {
            oneLine += stored[i];
        }
    }
    return oneLine;
}

// The new block passes to the caller, and *target is written only on success.
DWORD deliverInNewBuffer(const std::u16string& text, LPWSTR* target, DWORD minimumSize) {
    // The size is a minimum here, not a limit: 19 characters with size 0 get a block of 20, with
    // size 64 one of 64.
    const std::size_t characters = std::max<std::size_t>(text.size() + 1, minimumSize);
    auto* block = reinterpret_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, characters * sizeof(WCHAR)));
    if (block == nullptr) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    std::copy(text.begin(), text.end(), block);
    block[text.size()] = u'\0';
    *target = block;
    return static_cast<DWORD>(text.size());
}

DWORD deliverInCallerBuffer(const std::u16string& text, LPWSTR buffer, DWORD size) {
    // The zero must fit too, so 19 characters need size 20. A text that does not fit leaves the
    // buffer untouched.
    if (text.size() + 1 > size) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return static_cast<DWORD>(text.size());
}

// A caller's message text, its inserts expanded (see MessageInserts.h).
DWORD formatCallerString(DWORD flags, LPCVOID source, LPWSTR buffer, DWORD size,
                         std::va_list* arguments) {
    // A caller string excludes the other two sources. The buffer is needed in both modes, being
    // either the destination or the place for the new pointer.
    if ((flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE)) != 0 ||
        buffer == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    try {
        std::u16string text;
        const DWORD error = messageinserts::formatMessageFromString(
            flags, static_cast<LPCWSTR>(source), arguments, text);
        if (error != ERROR_SUCCESS) {
            return fail(error);
        }
        if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
            return deliverInNewBuffer(text, reinterpret_cast<LPWSTR*>(buffer), size);
        }
        return deliverInCallerBuffer(text, buffer, size);
    } catch (const std::bad_alloc&) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, std::va_list* arguments) {
    // Comes before the argument checks, so an injected failure also hits calls that would be
    // refused.
    if (machine::failsByInjection(machine::FaultPoint::FormatMessageW)) {
        return 0;
    }
    // Branches off before the language check and the table lookup, so messageId and languageId
    // play no part for a caller string.
    if ((flags & FORMAT_MESSAGE_FROM_STRING) != 0) {
        return formatCallerString(flags, source, buffer, size, arguments);
    }
    const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 ||
        (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) != 0 ||
        (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) || buffer == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (!isServedLanguage(languageId)) {
        return fail(ERROR_RESOURCE_LANG_NOT_FOUND);
    }
    const char* stored = systemmessages::findSystemMessageText(messageId);
    if (stored == nullptr) {
        return fail(ERROR_MR_MID_NOT_FOUND);
    }
    try {
        const std::u16string text = messageText(stored, width == FORMAT_MESSAGE_MAX_WIDTH_MASK);
        if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
            return deliverInNewBuffer(text, reinterpret_cast<LPWSTR*>(buffer), size);
        }
        return deliverInCallerBuffer(text, buffer, size);
    } catch (const std::bad_alloc&) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
