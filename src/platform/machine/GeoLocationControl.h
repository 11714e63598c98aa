// Test control of the calling user's geographical location (the answer of
// GetUserGeoID, platform/text/GeographicalLocation.h), as a user would choose
// "Country or region" in the control panel. Part of the control interface
// (namespace win::machine).
#pragma once

#include "CorvaneExport.h"
#include "platform/text/GeographicalLocation.h"

namespace win::machine {

// Sets the calling user's nation; GEOID_NOT_AVAILABLE goes back to the
// country of the user's locale. Any number is stored, known or not, as a
// user's registry may hold one. FALSE when the user's hive cannot be written.
KELVO_API BOOL setUserGeoNation(GEOID nation) noexcept;

} // namespace win::machine
