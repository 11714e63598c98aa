/*
 * Finds the user's nation in two steps: a number in the user's hive wins, and without a usable one
 * the country part of the default locale name decides. The nation table serves both directions,
 * from a country code to a GeoID and from a GeoID to its names. setUserGeoNation changes the
 * registry value that GetUserGeoID reads afresh on each call, so nothing is cached here and a new
 * choice shows at the next query. The exported calls are noexcept, so they turn exceptions into
 * their failure results.
 */
#include "platform/text/GeographicalLocation.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/GeoLocationControl.h"
#include "platform/registry/RegistryFacts.h"
#include "platform/text/LocaleInformation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace win {
namespace {

// The views point at string literals, so entries and the pointers the searches return stay valid
// for the whole run. iso2 has to be in capitals because nationWithIso2 compares exactly.
struct Nation {
    GEOID id;
    std::u16string_view iso2;
    std::u16string_view iso3;
    std::u16string_view friendlyName;
};

// The nations of the driver family's markets, with the GeoIDs Windows gives them.
constexpr std::array<Nation, 40> kNations = {{
    {12, u"AU", u"AUS", u"Australia"},       {14, u"AT", u"AUT", u"Austria"},
    {21, u"BE", u"BEL", u"Belgium"},         {32, u"BR", u"BRA", u"Brazil"},
    {35, u"BG", u"BGR", u"Bulgaria"},        {39, u"CA", u"CAN", u"Canada"},
    {45, u"CN", u"CHN", u"China"},           {61, u"DK", u"DNK", u"Denmark"},
    {68, u"IE", u"IRL", u"Ireland"},         {75, u"CZ", u"CZE", u"Czechia"},
    {77, u"FI", u"FIN", u"Finland"},         {84, u"FR", u"FRA", u"France"},
    {94, u"DE", u"DEU", u"Germany"},         {98, u"GR", u"GRC", u"Greece"},
    {104, u"HK", u"HKG", u"Hong Kong SAR"},  {108, u"HR", u"HRV", u"Croatia"},
    {109, u"HU", u"HUN", u"Hungary"},        {113, u"IN", u"IND", u"India"},
    {117, u"IL", u"ISR", u"Israel"},         {118, u"IT", u"ITA", u"Italy"},
    {122, u"JP", u"JPN", u"Japan"},          {134, u"KR", u"KOR", u"Korea"},
    {166, u"MX", u"MEX", u"Mexico"},         {176, u"NL", u"NLD", u"Netherlands"},
    {177, u"NO", u"NOR", u"Norway"},         {183, u"NZ", u"NZL", u"New Zealand"},
    {191, u"PL", u"POL", u"Poland"},         {193, u"PT", u"PRT", u"Portugal"},
    {200, u"RO", u"ROU", u"Romania"},        {203, u"RU", u"RUS", u"Russia"},
    {205, u"SA", u"SAU", u"Saudi Arabia"},   {209, u"ZA", u"ZAF", u"South Africa"},
    {217, u"ES", u"ESP", u"Spain"},          {221, u"SE", u"SWE", u"Sweden"},
    {223, u"CH", u"CHE", u"Switzerland"},    {235, u"TR", u"TUR", u"Turkey"},
    {237, u"TW", u"TWN", u"Taiwan"},         {241, u"UA", u"UKR", u"Ukraine"},
    {242, u"GB", u"GBR", u"United Kingdom"}, {244, u"US", u"USA", u"United States"},
}};

constexpr std::u16string_view kGeoKey = u"Control Panel\\International\\Geo";
constexpr std::u16string_view kNationValue = u"Nation";

// Takes the first match from the front, so ids must stay unique in the table. Null means the id
// has no entry.
const Nation* nationWithId(GEOID id) {
    const auto found = std::find_if(kNations.begin(), kNations.end(),
                                    [id](const Nation& nation) { return nation.id == id; });
    return found != kNations.end() ? &*found : nullptr;
}

// Case is not folded: "US" finds the entry with id 244, "us" finds none.
const Nation* nationWithIso2(std::u16string_view code) {
    const auto found = std::find_if(kNations.begin(), kNations.end(),
                                    [code](const Nation& nation) { return nation.iso2 == code; });
    return found != kNations.end() ? &*found : nullptr;
}

// to_chars writes plain ASCII digits independent of any locale and adds no terminator, so the
// returned end pointer bounds the string: 244 gives three units.
std::u16string decimal(GEOID value) {
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return std::u16string(digits.data(), end);
}

// The user's own choice, when the hive holds a number.
bool chosenNation(GEOID& nation) {
    std::u16string text;
    // Ten characters are enough for 2147483647, the largest signed 32-bit number; an empty or
    // longer text counts as no choice.
    if (!registry::readFactText(registry::FactHive::CurrentUser, kGeoKey, kNationValue, text) ||
        text.empty() || text.size() > 10) {
        return false;
    }
    const std::string digits(text.begin(), text.end());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), nation);
    // The whole text must be the number. "244x" stops at the x and is refused although nation
    // already holds 244, so the caller must not use nation after false.
    return error == std::errc() && end == digits.data() + digits.size();
}

// The country of the user's locale ("en-US" gives "US").
GEOID nationOfUserLocale() {
    std::array<WCHAR, LOCALE_NAME_MAX_LENGTH> name{};
    if (GetUserDefaultLocaleName(name.data(), static_cast<int>(name.size())) == 0) {
        return GEOID_NOT_AVAILABLE;
    }
    const std::u16string_view locale(name.data());
    // The country is what follows the last hyphen: in "de-DE" the hyphen is at 2, substr(3) is
    // "DE" and the result is 94. A name without a hyphen gives no nation.
    const std::size_t hyphen = locale.rfind(u'-');
    const Nation* nation =
        hyphen != std::u16string_view::npos ? nationWithIso2(locale.substr(hyphen + 1)) : nullptr;
    return nation != nullptr ? nation->id : GEOID_NOT_AVAILABLE;
}

int failWith(DWORD error) {
    SetLastError(error);
    return 0;
}

} // namespace

GEOID GetUserGeoID(GEOCLASS geoClass) noexcept {
    if (geoClass != GEOCLASS_NATION) {
        return GEOID_NOT_AVAILABLE;
    }
    try {
        GEOID nation = GEOID_NOT_AVAILABLE;
        // chosenNation may have changed nation before it failed, so the fallback's result is
        // returned directly instead of nation.
        return chosenNation(nation) ? nation : nationOfUserLocale();
    } catch (...) {
        return GEOID_NOT_AVAILABLE;
    }
}

int GetGeoInfoW(GEOID location, GEOTYPE geoType, LPWSTR data, int cchData,
                LANGID /*language*/) noexcept {
    const Nation* nation = nationWithId(location);
    if (nation == nullptr || cchData < 0 || (data == nullptr && cchData > 0)) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    std::u16string fact;
    try {
        switch (geoType) {
        case GEO_NATION:
            fact = decimal(nation->id);
            break;
        case GEO_ISO2:
            fact = nation->iso2;
            break;
        case GEO_ISO3:
            fact = nation->iso3;
            break;
        case GEO_FRIENDLYNAME:
            fact = nation->friendlyName;
            break;
        default:
            return failWith(ERROR_INVALID_FLAGS);
        }
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
    // The terminating zero counts: "US" needs 3, and a buffer of 2 fails below with nothing
    // written, as a fact is not cut short.
    const int needed = static_cast<int>(fact.size()) + 1;
    if (cchData == 0) {
        return needed;
    }
    if (cchData < needed) {
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(fact.begin(), fact.end(), data);
    data[fact.size()] = u'\0';
    return needed;
}

namespace machine {

// GEOID_NOT_AVAILABLE removes the stored choice, which brings GetUserGeoID back to the locale's
// country. Another value is stored as the decimal text that chosenNation parses.
BOOL setUserGeoNation(GEOID nation) noexcept {
    try {
        const DWORD error =
            nation == GEOID_NOT_AVAILABLE
                ? registry::deleteFact(registry::FactHive::CurrentUser, kGeoKey, kNationValue)
                : registry::writeFactText(registry::FactHive::CurrentUser, kGeoKey, kNationValue,
                                          decimal(nation));
        return error == 0 ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

} // namespace machine
} // namespace win
