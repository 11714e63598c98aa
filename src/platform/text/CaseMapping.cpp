/*
 * Lower-cases UTF-16 text unit by unit into the caller's buffer, or tells how many units that
 * takes. Checks come first and the loop last, so a call that fails has written nothing to the
 * destination. The order of the checks also settles which error a call with several mistakes
 * reports: arguments, locale, flags, overlap, then size.
 */
#include "platform/text/CaseMapping.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/text/LocaleInformation.h"
#include "platform/text/LowerCaseTable.h"

namespace win {
namespace {

int fail(DWORD error) noexcept {
    SetLastError(error);
    return 0;
}

// The terminator is counted and so gets mapped and copied too: u"Ab" gives 3.
int lengthWithTerminator(LPCWSTR text) noexcept {
    int length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length + 1;
}

// Both ranges are half-open, so buffers that merely touch do not overlap: with 10 source units, a
// destination at source + 10 passes and one at source + 4 does not.
bool overlaps(LPCWSTR source, int sourceCount, LPCWSTR destination, int destinationCount) noexcept {
    return destination < source + sourceCount && source < destination + destinationCount;
}

} // namespace

int LCMapStringEx(LPCWSTR localeName, DWORD mapFlags, LPCWSTR source, int sourceCount,
                  LPWSTR destination, int destinationCount, LPVOID versionInformation,
                  LPVOID reserved, std::intptr_t sortHandle) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::LCMapStringEx)) {
        return 0;
    }
    if (source == nullptr || sourceCount == 0 || sourceCount < -1 || destinationCount < 0 ||
        (destination == nullptr && destinationCount != 0) || versionInformation != nullptr ||
        reserved != nullptr || sortHandle != 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // The null test must come first, as the user's locale is a null pointer and localeName[0]
    // would read through it.
    if (localeName != LOCALE_NAME_USER_DEFAULT && localeName[0] != 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (mapFlags != LCMAP_LOWERCASE) {
        return fail(ERROR_INVALID_FLAGS);
    }
    const int count = sourceCount == -1 ? lengthWithTerminator(source) : sourceCount;
    // A size query ends here, before the checks that concern a real destination.
    if (destinationCount == 0) {
        return count;
    }
    // Mapping in place is allowed (case mappings never change the length);
    // a partial overlap would read units already mapped.
    if (destination != source && overlaps(source, count, destination, destinationCount)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // The text is not cut to fit: u"ABC" with a count of -1 needs 4 units, and a destination of 3
    // fails.
    if (destinationCount < count) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    for (int i = 0; i < count; ++i) {
        destination[i] = text::simpleLowerCase(source[i]);
    }
    return count;
}

} // namespace win
