/*
 * Answers the two folder queries with fixed texts: an injected fault returns 0, otherwise both go
 * through one helper that applies the buffer rule.
 */
#include "platform/kernel/SystemDirectories.h"

#include "platform/machine/FaultInjection.h"

#include <algorithm>
#include <string_view>

namespace win {
namespace {

UINT answer(std::u16string_view text, LPWSTR buffer, UINT size) noexcept {
    // The >= leaves room for the NUL: C:\Windows has 10 characters, so a size of 10 returns 11,
    // while 11 copies it and returns 10.
    if (buffer == nullptr || text.size() >= size) {
        return static_cast<UINT>(text.size() + 1);
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return static_cast<UINT>(text.size());
}

} // namespace

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetWindowsDirectoryW)) {
        return 0;
    }
    return answer(u"C:\\Windows", buffer, size);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetSystemDirectoryW)) {
        return 0;
    }
    return answer(u"C:\\Windows\\System32", buffer, size);
}

} // namespace win
