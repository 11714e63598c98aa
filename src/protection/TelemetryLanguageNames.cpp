/*
 * Looks up a language code in a fixed table and returns a copy of its reporting name, or empty
 * text when the code is absent.
 */
#include "protection/TelemetryLanguageNames.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The lookup compares codes one by one, so the order of the rows carries no meaning. The array's
// size is written out and must grow with a new row, or the table does not compile.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 28> kLanguageNames = {{
    {u"ar", u"Arabic"},
    {u"bg", u"Bulgarian"},
    {u"ca-es", u"Catalan"},
    {u"hr", u"Croation"},
    {u"cs", u"Czech"},
    {u"da", u"Danish"},
    {u"de", u"German"},
    {u"el", u"Greek"},
    {u"en-us", u"English (United States)"},
    {u"es", u"Spanish (Castilian)"},
    {u"fi", u"Finnish"},
    {u"fr", u"French (Parisian)"},
    {u"he", u"Hebrew"},
    {u"hu", u"Hungarian"},
    {u"it", u"Italian"},
    {u"ja", u"Japanese"},
    {u"ko", u"Korean"},
    {u"nl", u"Netherlands"},
    {u"no", u"Norwegian"},
    {u"pl", u"Polish"},
    {u"pt-br", u"Portugese (Brazilian)"},
    {u"ro", u"Romanian"},
    {u"ru", u"Russian"},
    {u"sv", u"Swedish"},
    {u"tr", u"Turkish"},
    {u"uk", u"Ukranian"},
    {u"zh-chs", u"Simplified Chinese"},
    {u"zh-cht", u"Tradiational Chinese"},
}};

} // namespace

// Letter case counts: "en-us" finds "English (United States)", while "en-US" gives empty text.
std::u16string TelemetryLanguageNames::NameOf(std::u16string_view code) {
    const auto found = std::find_if(kLanguageNames.begin(), kLanguageNames.end(),
                                    [code](const auto& entry) { return entry.first == code; });
    return found != kLanguageNames.end() ? std::u16string(found->second) : std::u16string();
}
