/*
 * Reads and writes the user's interface language as one registry value, with the installed
 * language as the answer when no usable value is stored.
 */
#include "platform/text/UserInterfaceLanguage.h"

#include "platform/machine/UiLanguageControl.h"
#include "platform/registry/RegistryFacts.h"

#include <string_view>

namespace win {
namespace {

constexpr std::u16string_view kDesktopKey = u"Control Panel\\Desktop";
constexpr std::u16string_view kLanguageValue = u"MultiUILanguageId";
constexpr LANGID kInstalledLanguage = 0x0409;

} // namespace

LANGID GetUserDefaultUILanguage() noexcept {
    DWORD language = 0;
    // Zero or a number beyond 16 bits counts as missing. The range test must precede the narrowing
    // cast, which would turn 0x10409 into 0x0409.
    if (!registry::readFactDword(registry::FactHive::CurrentUser, kDesktopKey, kLanguageValue,
                                 language) ||
        language == 0 || language > 0xFFFF) {
        return kInstalledLanguage;
    }
    return static_cast<LANGID>(language);
}

namespace machine {

BOOL setUserDefaultUILanguage(LANGID language) noexcept {
    // Zero deletes the value, which brings back the installed language.
    const DWORD error =
        language == 0
            ? registry::deleteFact(registry::FactHive::CurrentUser, kDesktopKey, kLanguageValue)
            : registry::writeFactDword(registry::FactHive::CurrentUser, kDesktopKey, kLanguageValue,
                                       language);
    return error == 0 ? TRUE : FALSE;
}

} // namespace machine
} // namespace win
