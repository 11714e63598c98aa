#include "platform/text/CrtLocaleCase.h"

#include "platform/text/CrtLocale.h"

#include <clocale>
#include <locale.h>
#include <wctype.h>

namespace win {
namespace {

// Unicode case mapping and classification come from fixed locale objects,
// made once and never freed; C.UTF-8 holds the full Unicode tables, "C" the
// classification the runtime's "C" locale has. Without C.UTF-8 the Unicode
// mapping falls back to the "C" one (ASCII only).
locale_t classicLocale() noexcept {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

locale_t unicodeLocale() noexcept {
    static const locale_t locale = [] {
        const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return made != nullptr ? made : classicLocale();
    }();
    return locale;
}

bool isSurrogate(WCHAR unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

template <class Mapper>
WCHAR mapUnicode(WCHAR unit, Mapper mapper) noexcept {
    const locale_t locale = unicodeLocale();
    if (isSurrogate(unit) || locale == nullptr) {
        return unit;
    }
    const wint_t mapped = mapper(static_cast<wint_t>(unit), locale);
    if (mapped > 0xFFFF || isSurrogate(static_cast<WCHAR>(mapped))) {
        return unit;
    }
    return static_cast<WCHAR>(mapped);
}

WCHAR unicodeUpper(WCHAR unit) noexcept {
    return mapUnicode(unit, [](wint_t c, locale_t l) { return towupper_l(c, l); });
}

WCHAR unicodeLower(WCHAR unit) noexcept {
    return mapUnicode(unit, [](wint_t c, locale_t l) { return towlower_l(c, l); });
}

bool runtimeCaseIsClassic() noexcept {
    try {
        return currentCrtCtypeLocaleName().empty();
    } catch (...) {
        return true; // no memory to read the name: the runtime's first locale
    }
}

WCHAR asciiUpper(WCHAR unit) noexcept {
    return unit >= u'a' && unit <= u'z' ? static_cast<WCHAR>(unit - 0x20) : unit;
}

WCHAR asciiLower(WCHAR unit) noexcept {
    return unit >= u'A' && unit <= u'Z' ? static_cast<WCHAR>(unit + 0x20) : unit;
}

} // namespace

const CrtCaseTable& CrtCaseTable::classic() noexcept {
    static const CrtCaseTable table = [] {
        CrtCaseTable made;
        for (unsigned value = 0; value < 256; ++value) {
            made.upper_[value] = static_cast<unsigned char>(asciiUpper(static_cast<WCHAR>(value)));
            made.lower_[value] = static_cast<unsigned char>(asciiLower(static_cast<WCHAR>(value)));
        }
        return made;
    }();
    return table;
}

// The sharp s has no capital in the range, nor the y with diaeresis one.
const CrtCaseTable& CrtCaseTable::latin1() noexcept {
    static const CrtCaseTable table = [] {
        auto within = [](WCHAR mapped, unsigned value) {
            return static_cast<unsigned char>(mapped <= 0xFF ? mapped : value);
        };
        CrtCaseTable made;
        for (unsigned value = 0; value < 256; ++value) {
            made.upper_[value] = within(unicodeUpper(static_cast<WCHAR>(value)), value);
            made.lower_[value] = within(unicodeLower(static_cast<WCHAR>(value)), value);
        }
        return made;
    }();
    return table;
}

const CrtCaseTable& currentCrtCaseTable() noexcept {
    return runtimeCaseIsClassic() ? CrtCaseTable::classic() : CrtCaseTable::latin1();
}

WCHAR crtWideToUpper(WCHAR unit) noexcept {
    if (unit < 0x80) {
        return asciiUpper(unit);
    }
    return runtimeCaseIsClassic() ? unit : unicodeUpper(unit);
}

WCHAR crtWideToLower(WCHAR unit) noexcept {
    if (unit < 0x80) {
        return asciiLower(unit);
    }
    return runtimeCaseIsClassic() ? unit : unicodeLower(unit);
}

bool crtWideIsSpace(WCHAR unit) noexcept {
    const locale_t locale = classicLocale();
    if (isSurrogate(unit) || locale == nullptr) {
        return false;
    }
    return iswspace_l(static_cast<wint_t>(unit), locale) != 0;
}

} // namespace win
