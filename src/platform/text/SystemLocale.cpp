/*
 * Answers the system locale's name by reading a hexadecimal identifier from the registry, having
 * GetLocaleInfoW name it and copying the name to the caller. A lookup that yields nothing usable
 * ends in the installed name, so the call fails only for an unusable buffer or an exception.
 * Nothing is cached: each call reads the registry again.
 */
#include "platform/text/SystemLocale.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/registry/RegistryFacts.h"
#include "platform/text/LocaleInformation.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace win {
namespace {

constexpr std::u16string_view kNlsLocaleKey = u"SYSTEM\\CurrentControlSet\\Control\\Nls\\Locale";
constexpr std::u16string_view kInstalledLocaleName = u"en-US";

// The locale identifier of the machine's registry; 0 when there is none.
LCID storedSystemLocale() {
    std::u16string text;
    // Eight hexadecimal digits fill a 32-bit LCID, so longer text is rejected before parsing.
    if (!registry::readFactText(registry::FactHive::LocalMachine, kNlsLocaleKey, u"", text) ||
        text.empty() || text.size() > 8) {
        return 0;
    }
    const std::string digits(text.begin(), text.end());
    LCID locale = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), locale, 16);
    // The whole text must parse: "00000407" gives 0x0407, while "0407x" stops at the x and gives
    // 0.
    return error == std::errc() && end == digits.data() + digits.size() ? locale : 0;
}

std::u16string systemLocaleName() {
    const LCID locale = storedSystemLocale();
    std::array<WCHAR, LOCALE_NAME_MAX_LENGTH> name{};
    // The neutral identifiers (user, system, invariant) name no locale here.
    if (locale != 0 && locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT &&
        locale != LOCALE_INVARIANT &&
        GetLocaleInfoW(locale, LOCALE_SNAME, name.data(), static_cast<int>(name.size())) > 1) {
        return std::u16string(name.data());
    }
    return std::u16string(kInstalledLocaleName);
}

} // namespace

int GetSystemDefaultLocaleName(LPWSTR name, int cchName) noexcept {
    try {
        // The lookup may change the last error, so it is put back and a successful call leaves it
        // as it was.
        const DWORD saved = GetLastError();
        const std::u16string locale = systemLocaleName();
        SetLastError(saved);
        const int needed = static_cast<int>(locale.size()) + 1;
        if (name == nullptr || cchName < needed) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        locale.copy(name, locale.size());
        name[locale.size()] = u'\0';
        return needed;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

} // namespace win
