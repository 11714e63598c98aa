/*
 * Picks a telemetry mode and its key as a pair from one table row, so the two cannot disagree. The
 * version text sets the starting choice, and a recognised environment value then replaces it; both
 * outputs are written in every case.
 */
#include "protection/TelemetryModeChoice.h"

#include "protection/TelemetrySettings.h"

#include <algorithm>
#include <array>

namespace {

struct ModeKey {
    std::u16string_view mode;
    std::u16string_view key;
};

// In the order a value is compared with them.
constexpr std::array<ModeKey, 3> kModes = {{
    {u"Dev", telemetry_settings::kDeveloperKey},
    {u"Test", telemetry_settings::kTestKey},
    {u"Prod", telemetry_settings::kProductionKey},
}};

char16_t asciiLower(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool sameIgnoringCase(std::u16string_view left, std::u16string_view right) {
    // The sizes are compared first, so that std::equal cannot read past the end of the right text.
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char16_t a, char16_t b) { return asciiLower(a) == asciiLower(b); });
}

// The fourth dotted part; empty when there are fewer.
std::u16string_view fourthPart(std::u16string_view version) {
    for (int part = 0; part < 3; ++part) {
        const std::size_t dot = version.find(u'.');
        if (dot == std::u16string_view::npos) {
            return {};
        }
        version.remove_prefix(dot + 1);
    }
    return version.substr(0, version.find(u'.'));
}

} // namespace

void TelemetryModeChoice::Choose(std::u16string_view versionText,
                                 std::u16string_view environmentValue, std::u16string& key,
                                 std::u16string& mode) {
    // The digits may stand anywhere in the fourth part, so "1999" counts as well as "999".
    const bool developerBuild = fourthPart(versionText).find(u"999") != std::u16string_view::npos;
    // The rows are picked by position, first for "Dev" and third for "Prod", so reordering the
    // table would change the defaults.
    const ModeKey* chosen = developerBuild ? &kModes[0] : &kModes[2];
    for (const ModeKey& candidate : kModes) {
        if (!environmentValue.empty() && sameIgnoringCase(environmentValue, candidate.mode)) {
            chosen = &candidate;
            break;
        }
    }
    // The mode takes the table's spelling, not the environment's: "PROD" yields "Prod", which lets
    // callers compare it exactly.
    key = chosen->key;
    mode = chosen->mode;
}
