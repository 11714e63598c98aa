// The user's geographical location (the nation a user picks as "Country or
// region" in the control panel) and the facts of a small table of nations,
// as GetUserGeoID and GetGeoInfoW answer them. The user's choice lives in the
// user's hive ("Control Panel\\International\\Geo" "Nation", the decimal
// GeoID, where Windows keeps it); without one the country of the user's
// default locale is taken. Names are the English ones whatever language is
// asked for: the machine has no other.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/text/UserLanguage.h"

namespace win {

using GEOID = LONG;
using GEOCLASS = DWORD;
using GEOTYPE = DWORD;

inline constexpr GEOID GEOID_NOT_AVAILABLE = -1;

inline constexpr GEOCLASS GEOCLASS_REGION = 14;
inline constexpr GEOCLASS GEOCLASS_NATION = 16;

inline constexpr GEOTYPE GEO_NATION = 1;
inline constexpr GEOTYPE GEO_ISO2 = 4;
inline constexpr GEOTYPE GEO_ISO3 = 5;
inline constexpr GEOTYPE GEO_FRIENDLYNAME = 8;

// The user's nation for GEOCLASS_NATION; GEOID_NOT_AVAILABLE for another
// class, or when neither the user's choice nor the locale's country is a
// nation the machine knows.
KELVO_API GEOID GetUserGeoID(GEOCLASS geoClass) noexcept;

// Copies the fact (GEO_NATION as decimal digits, GEO_ISO2 "US", GEO_ISO3
// "USA", GEO_FRIENDLYNAME "United States") with its zero into data and returns
// the characters written, zero included; cchData 0 asks for that size. Fails
// with 0 and ERROR_INVALID_PARAMETER (a location the machine does not know, a
// negative size, a null buffer with a size), ERROR_INVALID_FLAGS (another
// type) or ERROR_INSUFFICIENT_BUFFER. The language is not used.
KELVO_API int GetGeoInfoW(GEOID location, GEOTYPE geoType, LPWSTR data, int cchData,
                          LANGID language) noexcept;

} // namespace win
