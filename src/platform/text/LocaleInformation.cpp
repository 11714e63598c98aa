/*
 * Answers locale questions from a constant table, with the user's hive deciding which entry is the
 * user's and which facts are overridden. Both GetLocaleInfo calls first resolve their locale to a
 * table entry, then share localeFact, which checks the arguments, looks the fact up, applies
 * overrides and copies the text out. The hive is read anew on each such query, so a change made by
 * setUserDefaultLocale is seen by the next one. That setter also removes the overrides, because
 * they would otherwise outlive the locale they were made for.
 */
#include "platform/text/LocaleInformation.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/MachineLocale.h"
#include "platform/registry/RegistryFacts.h"

#include <array>
#include <string_view>

namespace win {
namespace {

using Text = std::u16string_view;

// Every fact is text, numbers included, because the callers receive text. The views refer to
// string literals, so an entry can be handed out by pointer or reference without a question of
// ownership.
struct LocaleFacts {
    Text name;
    LCID identifier;
    Text englishLanguage;
    Text englishCountry;
    Text ansiCodePage;
    Text country;     // the international dialling code
    Text measurement; // 0 metric, 1 U.S.
    Text decimal;
    Text thousand;
    Text negativeSign;
    Text shortDate;
    Text longDate;
    Text timeFormat;
    Text am;
    Text pm;
    std::array<Text, 7> dayNames; // Monday first, as the facts are numbered
    std::array<Text, 7> abbreviatedDayNames;
    std::array<Text, 12> monthNames;
    std::array<Text, 12> abbreviatedMonthNames;
};

constexpr std::array<Text, 7> kEnglishDays = {u"Monday", u"Tuesday",  u"Wednesday", u"Thursday",
                                              u"Friday", u"Saturday", u"Sunday"};
constexpr std::array<Text, 7> kEnglishShortDays = {u"Mon", u"Tue", u"Wed", u"Thu",
                                                   u"Fri", u"Sat", u"Sun"};
constexpr std::array<Text, 12> kEnglishMonths = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr std::array<Text, 12> kEnglishShortMonths = {
    u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// The searches take the first match, so names must differ even when ASCII case is ignored, and
// identifiers must differ too. The order of the entries carries no meaning, since the default is
// found by its name.
constexpr std::array<LocaleFacts, 3> kKnownLocales = {{
    {u"", LOCALE_INVARIANT, u"Invariant Language", u"Invariant Country", u"1252", u"1", u"0", u".",
     u",", u"-", u"MM/dd/yyyy", u"dddd, dd MMMM yyyy", u"HH:mm:ss", u"AM", u"PM", kEnglishDays,
     kEnglishShortDays, kEnglishMonths, kEnglishShortMonths},
    {u"en-US", 0x0409, u"English", u"United States", u"1252", u"1", u"1", u".", u",", u"-",
     u"M/d/yyyy", u"dddd, MMMM d, yyyy", u"h:mm:ss tt", u"AM", u"PM", kEnglishDays,
     kEnglishShortDays, kEnglishMonths, kEnglishShortMonths},
    {u"de-DE",
     0x0407,
     u"German",
     u"Germany",
     u"1252",
     u"49",
     u"0",
     u",",
     u".",
     u"-",
     u"dd.MM.yyyy",
     u"dddd, d. MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u"",
     {u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag", u"Sonntag"},
     {u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa", u"So"},
     {u"Januar", u"Februar", u"M\u00e4rz", u"April", u"Mai", u"Juni", u"Juli", u"August",
      u"September", u"Oktober", u"November", u"Dezember"},
     {u"Jan", u"Feb", u"M\u00e4r", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov",
      u"Dez"}},
}};

// The emulated machine's user locale when nobody has changed it.
constexpr Text kDefaultUserLocaleName = u"en-US";

// Runs at compile time and gives the table's size when the name is not there. The comparison is
// exact, unlike findLocale's, so the default name must be spelled as in the table.
constexpr std::size_t indexOfKnownLocale(Text name) {
    for (std::size_t i = 0; i < kKnownLocales.size(); ++i) {
        if (kKnownLocales[i].name == name) {
            return i;
        }
    }
    return kKnownLocales.size();
}
constexpr std::size_t kDefaultUserLocaleIndex = indexOfKnownLocale(kDefaultUserLocaleName);
// Without this check a misspelled default would leave an index one past the last entry, which
// userLocale and others use unchecked.
static_assert(kDefaultUserLocaleIndex < kKnownLocales.size(), "the default locale is known");

// Shifts A to Z by 32 and leaves all other units alone, so the result does not depend on the
// process's C locale.
char16_t asciiLower(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') ? ch + (u'a' - u'A') : ch;
}

bool equalIgnoringAsciiCase(Text left, Text right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (asciiLower(left[i]) != asciiLower(right[i])) {
            return false;
        }
    }
    return true;
}

// "EN-us" finds the en-US entry. Callers that store or return a name take it from the entry, which
// restores the table's spelling.
const LocaleFacts* findLocale(Text name) {
    for (const LocaleFacts& facts : kKnownLocales) {
        if (equalIgnoringAsciiCase(facts.name, name)) {
            return &facts;
        }
    }
    return nullptr;
}

// The user's locale from the user's hive ("LocaleName"); the default when it
// is missing or names a locale the machine does not know.
const LocaleFacts& userLocale() {
    std::u16string name;
    if (registry::readFactText(registry::FactHive::CurrentUser, registry::kInternationalKey,
                               u"LocaleName", name)) {
        // The stored text comes from the registry and may be anything, so it counts only if the
        // table has it. An entry with an empty name is not accepted as the user's locale and leads
        // to the default as well.
        if (const LocaleFacts* facts = findLocale(name); facts != nullptr && !facts->name.empty()) {
            return *facts;
        }
    }
    return kKnownLocales[kDefaultUserLocaleIndex];
}

// The scan ends after LOCALE_NAME_MAX_LENGTH + 1 units, so an unterminated or huge name is not
// followed further. Such a name comes out 86 units long and matches no entry, which makes it an
// unknown locale instead of a shortened one. The text must not be null.
Text lengthBounded(LPCWSTR text) {
    std::size_t length = 0;
    while (length <= static_cast<std::size_t>(LOCALE_NAME_MAX_LENGTH) && text[length] != 0) {
        ++length;
    }
    return Text(text, length);
}

// The upper bound is exclusive. The day and month types lie back to back, so the count must be
// exact: full day names end at 0x30 and short ones begin at 0x31.
bool inRange(LCTYPE type, LCTYPE first, std::size_t count) {
    return type >= first && type < first + count;
}

// The fact, or false for a type this stand-in does not answer.
bool lookUp(const LocaleFacts& facts, LCTYPE type, Text& value) {
    switch (type) {
    case LOCALE_SDECIMAL:
        value = facts.decimal;
        return true;
    case LOCALE_STHOUSAND:
        value = facts.thousand;
        return true;
    case LOCALE_SNEGATIVESIGN:
        value = facts.negativeSign;
        return true;
    case LOCALE_SSHORTDATE:
        value = facts.shortDate;
        return true;
    case LOCALE_SLONGDATE:
        value = facts.longDate;
        return true;
    case LOCALE_STIMEFORMAT:
        value = facts.timeFormat;
        return true;
    case LOCALE_S1159:
        value = facts.am;
        return true;
    case LOCALE_S2359:
        value = facts.pm;
        return true;
    case LOCALE_SNAME:
        value = facts.name;
        return true;
    case LOCALE_SENGLISHLANGUAGENAME:
        value = facts.englishLanguage;
        return true;
    case LOCALE_SENGLISHCOUNTRYNAME:
        value = facts.englishCountry;
        return true;
    case LOCALE_IDEFAULTANSICODEPAGE:
        value = facts.ansiCodePage;
        return true;
    case LOCALE_ICOUNTRY:
        value = facts.country;
        return true;
    case LOCALE_IMEASURE:
        value = facts.measurement;
        return true;
    default:
        break;
    }
    // Numbered facts become array indexes by subtracting the first type of their group: 0x2C -
    // 0x2A is 2, Wednesday, and 0x46 - 0x44 is 2, the short name of March.
    if (inRange(type, LOCALE_SDAYNAME1, 7)) {
        value = facts.dayNames[type - LOCALE_SDAYNAME1];
    } else if (inRange(type, LOCALE_SABBREVDAYNAME1, 7)) {
        value = facts.abbreviatedDayNames[type - LOCALE_SABBREVDAYNAME1];
    } else if (inRange(type, LOCALE_SMONTHNAME1, 12)) {
        value = facts.monthNames[type - LOCALE_SMONTHNAME1];
    } else if (inRange(type, LOCALE_SABBREVMONTHNAME1, 12)) {
        value = facts.abbreviatedMonthNames[type - LOCALE_SABBREVMONTHNAME1];
    } else {
        return false;
    }
    return true;
}

// The user's own settings in "Control Panel\\International", which override
// the user locale's facts as Windows' regional settings do.
struct UserOverride {
    LCTYPE type;
    std::u16string_view valueName;
};
// This list drives both sides: userOverride reads these values and setUserDefaultLocale deletes
// them. An entry added here is therefore also cleared on a change of locale.
constexpr std::array<UserOverride, 2> kUserOverrides = {{
    {LOCALE_ICOUNTRY, u"iCountry"},
    {LOCALE_IMEASURE, u"iMeasure"},
}};

// False covers both a fact that cannot be overridden and one without a readable value in the hive;
// either way the caller keeps the table's fact.
bool userOverride(LCTYPE type, std::u16string& value) {
    for (const UserOverride& entry : kUserOverrides) {
        if (entry.type == type) {
            return registry::readFactText(registry::FactHive::CurrentUser,
                                          registry::kInternationalKey, entry.valueName, value);
        }
    }
    return false;
}

const LocaleFacts* localeOfIdentifier(LCID locale) {
    switch (locale) {
    case LOCALE_USER_DEFAULT:
        return &userLocale();
    // The system default is fixed to the built-in default entry and ignores the user's hive.
    case LOCALE_SYSTEM_DEFAULT:
        return &kKnownLocales[kDefaultUserLocaleIndex];
    default:
        break;
    }
    // Reached only by explicit identifiers, so 0x0407 gives de-DE whatever the user's locale is.
    for (const LocaleFacts& facts : kKnownLocales) {
        if (facts.identifier == locale) {
            return &facts;
        }
    }
    return nullptr;
}

// Returns 0 so that a caller can set the error and leave in one statement.
int failWith(DWORD error) {
    SetLastError(error);
    return 0;
}

// The Windows buffer protocol: size query with 0, else copy with the NUL.
int copyOut(Text value, LPWSTR data, int cchData) {
    // "Monday" has 6 units and needs 7. A smaller buffer is refused untouched, and a size query
    // returns before data is used, so data may be null then.
    const int needed = static_cast<int>(value.size()) + 1;
    if (cchData == 0) {
        return needed;
    }
    if (cchData < needed) {
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    // string_view's copy adds no terminator, so the NUL is written separately.
    value.copy(data, value.size());
    data[value.size()] = 0;
    return needed;
}

// One fact of a locale, the user's overrides first when asked of the user's
// locale without LOCALE_NOUSEROVERRIDE.
int localeFact(const LocaleFacts* facts, bool isUserLocale, LCTYPE type, LPWSTR data, int cchData) {
    // An unknown locale arrives here as null facts, which lets both callers pass their search
    // result on unchecked. This test comes before the lookup, so a bad locale or buffer is
    // reported ahead of an unknown type.
    if (cchData < 0 || (cchData > 0 && data == nullptr) || facts == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    // LOCALE_NOUSEROVERRIDE is a flag bit on top of the fact's number: 0x8000000D asks for 0x0D,
    // the measurement system. It has to be cleared before the lookup, or no case would match.
    const LCTYPE fact = type & ~LOCALE_NOUSEROVERRIDE;
    Text value;
    // Done even if an override will replace the value, because it also decides whether the type is
    // known at all.
    if (!lookUp(*facts, fact, value)) {
        return failWith(ERROR_INVALID_FLAGS);
    }
    std::u16string overridden;
    if (isUserLocale && (type & LOCALE_NOUSEROVERRIDE) == 0 && userOverride(fact, overridden)) {
        return copyOut(overridden, data, cchData);
    }
    return copyOut(value, data, cchData);
}

} // namespace

int GetLocaleInfoEx(LPCWSTR localeName, LCTYPE type, LPWSTR data, int cchData) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetLocaleInfoEx)) {
        return 0;
    }
    try {
        const bool user = localeName == LOCALE_NAME_USER_DEFAULT;
        // The user default is the null pointer, so it must be sorted out before lengthBounded
        // reads the name. Asking for "en-US" by name gives the table's facts without overrides,
        // even when that is the user's locale.
        return localeFact(user ? &userLocale() : findLocale(lengthBounded(localeName)), user, type,
                          data, cchData);
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int cchData) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetLocaleInfoW)) {
        return 0;
    }
    try {
        // Only LOCALE_USER_DEFAULT turns the overrides on; the same locale asked for by its own
        // identifier is answered from the table.
        return localeFact(localeOfIdentifier(locale), locale == LOCALE_USER_DEFAULT, type, data,
                          cchData);
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

int GetUserDefaultLocaleName(LPWSTR name, int cchName) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetUserDefaultLocaleName)) {
        return 0;
    }
    // There is no size query here: a size of 0 fails, unlike in the two calls above.
    if (name == nullptr || cchName <= 0) {
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    return copyOut(userLocale().name, name, cchName);
}

} // namespace win

// The control of win::machine (platform/machine/MachineLocale.h) lives beside
// the state it changes.
namespace win::machine {

BOOL setUserDefaultLocale(LPCWSTR localeName) noexcept {
    // Null resets the user to the built-in default. Any other name must be in the table, or the
    // call returns FALSE before the hive is touched.
    const LocaleFacts* facts = localeName == nullptr ? &kKnownLocales[kDefaultUserLocaleIndex]
                                                     : findLocale(lengthBounded(localeName));
    if (facts == nullptr || facts->name.empty()) {
        return FALSE;
    }
    DWORD error = registry::writeFactText(registry::FactHive::CurrentUser,
                                          registry::kInternationalKey, u"LocaleName", facts->name);
    // A new locale brings its own settings: the user's overrides of the old one go.
    for (const UserOverride& entry : kUserOverrides) {
        // The first error is kept and stops further deletions. If writing the name failed, the
        // overrides stay, as the old locale is still in force.
        error = error != 0 ? error
                           : registry::deleteFact(registry::FactHive::CurrentUser,
                                                  registry::kInternationalKey, entry.valueName);
    }
    return error == 0 ? TRUE : FALSE;
}

} // namespace win::machine
