// The user's nation and the facts of the machine's nations.
#include "platform/text/GeographicalLocation.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/GeoLocationControl.h"
#include "platform/machine/MachineLocale.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

class GeographicalLocation : public corvane::testing::FreshMachineTest {};

// A positive result counts the terminator, which is cut off here. A failure gives a text that
// equals no expected fact, so it shows up in the comparison.
std::u16string fact(GEOID nation, GEOTYPE type) {
    WCHAR buffer[64];
    const int written = GetGeoInfoW(nation, type, buffer, 64, 0x0409);
    return written > 0 ? std::u16string(buffer, static_cast<std::size_t>(written - 1))
                       : u"<failed>";
}

TEST_F(GeographicalLocation, TheNationFollowsTheLocaleUntilTheUserChoosesOne) {
    EXPECT_EQ(GetUserGeoID(GEOCLASS_NATION), 244) << "en-US gives the United States";
    ASSERT_EQ(machine::setUserDefaultLocale(u"de-DE"), TRUE);
    EXPECT_EQ(GetUserGeoID(GEOCLASS_NATION), 94);
    // The locale is still de-DE, which would give 94, so 242 can only come from the stored choice.
    ASSERT_EQ(machine::setUserGeoNation(242), TRUE);
    EXPECT_EQ(GetUserGeoID(GEOCLASS_NATION), 242) << "the user's choice wins";
    EXPECT_EQ(GetUserGeoID(GEOCLASS_REGION), GEOID_NOT_AVAILABLE);
    // Storing GEOID_NOT_AVAILABLE removes the choice, and the nation of the locale, 94, is
    // answered again.
    ASSERT_EQ(machine::setUserGeoNation(GEOID_NOT_AVAILABLE), TRUE);
    EXPECT_EQ(GetUserGeoID(GEOCLASS_NATION), 94);
    machine::setUserDefaultLocale(nullptr);
}

TEST_F(GeographicalLocation, NationsAnswerTheirFacts) {
    struct Case {
        GEOID nation;
        GEOTYPE type;
        std::u16string expected;
    };
    // GEO_NATION answers the identifier itself as decimal text, so 84 comes back as "84".
    const std::vector<Case> cases = {
        {244, GEO_FRIENDLYNAME, u"United States"},
        {94, GEO_FRIENDLYNAME, u"Germany"},
        {242, GEO_FRIENDLYNAME, u"United Kingdom"},
        {122, GEO_FRIENDLYNAME, u"Japan"},
        {244, GEO_ISO2, u"US"},
        {94, GEO_ISO3, u"DEU"},
        {84, GEO_NATION, u"84"},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(fact(entry.nation, entry.type), entry.expected) << entry.nation;
    }
}

TEST_F(GeographicalLocation, FailuresSayWhy) {
    // Four units are too few for "United States", which the row expecting
    // ERROR_INSUFFICIENT_BUFFER relies on.
    WCHAR buffer[4];
    struct Case {
        GEOID nation;
        GEOTYPE type;
        WCHAR* data;
        int size;
        DWORD error;
    };
    // Each row has one thing wrong. A null buffer is an error only when a size comes with it; null
    // with size 0 is the size query checked after the loop.
    const std::vector<Case> cases = {
        {999, GEO_FRIENDLYNAME, buffer, 4, ERROR_INVALID_PARAMETER},
        {GEOID_NOT_AVAILABLE, GEO_FRIENDLYNAME, buffer, 4, ERROR_INVALID_PARAMETER},
        {244, 2 /* latitude */, buffer, 4, ERROR_INVALID_FLAGS},
        {244, GEO_FRIENDLYNAME, buffer, 4, ERROR_INSUFFICIENT_BUFFER},
        {244, GEO_FRIENDLYNAME, nullptr, 4, ERROR_INVALID_PARAMETER},
        {244, GEO_FRIENDLYNAME, buffer, -1, ERROR_INVALID_PARAMETER},
    };
    for (const Case& entry : cases) {
        // Cleared for each row, so an error left by the row before cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(GetGeoInfoW(entry.nation, entry.type, entry.data, entry.size, 0), 0);
        EXPECT_EQ(GetLastError(), entry.error) << entry.nation << " " << entry.type;
    }
    // Thirteen characters and the terminator.
    EXPECT_EQ(GetGeoInfoW(244, GEO_FRIENDLYNAME, nullptr, 0, 0), 14) << "the size with its zero";
}

} // namespace
