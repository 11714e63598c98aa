/*
 * Turns the user's default locale name into a language identifier by searching a small table, with
 * English (United States) as the fallback when the name cannot be read or is not listed.
 */
#include "platform/text/UserLanguage.h"

#include "platform/text/LocaleInformation.h"

#include <array>
#include <string_view>

namespace win {
namespace {

struct LanguageOfLocale {
    std::u16string_view name;
    LANGID language;
};

// The locales the emulated machine knows (LocaleInformation.cpp) and theirs.
constexpr std::array<LanguageOfLocale, 3> kLanguages{{
    {u"", 0x007F},
    {u"en-US", 0x0409},
    {u"de-DE", 0x0407},
}};

constexpr LANGID kEnglishUnitedStates = 0x0409;

} // namespace

LANGID GetUserDefaultLangID() noexcept {
    WCHAR name[85] = {};
    if (GetUserDefaultLocaleName(name, 85) == 0) {
        return kEnglishUnitedStates;
    }
    for (const LanguageOfLocale& known : kLanguages) {
        // Compares the characters, not the pointers, and is case-sensitive.
        if (known.name == name) {
            return known.language;
        }
    }
    return kEnglishUnitedStates;
}

} // namespace win
