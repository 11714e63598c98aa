// The public questions of SimpleKcapParser, built on its walks and list reads.
#include "stores/SimpleKcapParser.h"

#include "values/Number.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace {

// Made per use: a CXString built at load would allocate before the library's
// allocator services exist.
CXString capabilitiesSection() {
    return CXString(u"capabilities-attributes");
}

// The attributes that stand for the printed job ticket's own content.
constexpr std::u16string_view kInsertsExceptions[] = {u"insert-sheet", u"page-overrides"};
constexpr std::u16string_view kCoversInsertsExceptions[] = {u"cover-back", u"cover-front",
                                                            u"insert-sheet", u"page-overrides"};
// Admitted beside the covers and inserts at the one level whose name ends in CAC;
// admittedInPrintedKpif compares them with the first path part alone.
constexpr std::u16string_view kAuthenticationAttributes[] = {
    u"hold-for-authentication", u"job-originating-user-domain", u"job-originating-user-name",
    u"requesting-user-name"};

std::u16string_view textOf(const CXString& value) {
    return KcapKeyLess::text(value);
}

template <std::size_t N>
bool isOneOf(const CXString& value, const std::u16string_view (&names)[N]) {
    for (const std::u16string_view name : names) {
        if (textOf(value) == name) {
            return true;
        }
    }
    return false;
}

// The size test stands first because it makes path[0] and path[1] valid to read. The match is on
// the whole path: media-col alone, or a third part after media-order-count, gives false.
bool isMediaOrderCount(const KcapPath& path) {
    return path.size() == 2 && textOf(path[0]) == u"media-col" &&
           textOf(path[1]) == u"media-order-count";
}

// The text read as a number and rounded, halves away from zero, to an int;
// beyond the 32-bit range the nearest end.
int roundedInteger(const CXString& text) {
    constexpr double kHalfUp = 0.499999;
    const Number number(text, false);
    const double rounded = number.GetDoubleValue(0, kHalfUp);
    // Both range tests work on the double, before GetIntValue is asked for an int that could not
    // hold the number: a text of 3000000000 returns 2147483647 here.
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return number.GetIntValue(kHalfUp);
}

// Puts one part before and one after the given ones, hence the reserve of two more. With parts
// {copies} and last lower-bound the result is capabilities-attributes, copies, lower-bound; with
// no parts it is just first and last.
KcapPath extended(const CXString& first, const KcapPath& parts, const CXString& last) {
    KcapPath path;
    path.reserve(parts.size() + 2);
    path.push_back(first);
    path.insert(path.end(), parts.begin(), parts.end());
    path.push_back(last);
    return path;
}

} // namespace

bool SimpleKcapParser::IsVrssFeatureInRequiredList(const CXString& listName, const CXString& value,
                                                   bool flag, CXString* miss) const {
    return IsVrssFeatureInRequiredList(KcapPath(), listName, value, flag, miss);
}

bool SimpleKcapParser::IsVrssFeatureInRequiredList(const KcapPath& parent, const CXString& listName,
                                                   const CXString& value, bool flag,
                                                   CXString* miss) const {
    CXString listMiss;
    const KcapValueSet& values = GetSetOfValuesForKcapParent(
        extended(capabilitiesSection(), parent, listName), flag, &listMiss);
    const bool found = values.find(value) != values.end();
    // The miss tells two failures apart: for an empty set it is whatever the list read reported,
    // for a filled set that lacks the value it is the value itself. supportedPath depends on this
    // difference. When the value is found, the caller's miss stays untouched.
    if (!found && miss != nullptr) {
        *miss = values.empty() ? listMiss : value;
    }
    return found;
}

bool SimpleKcapParser::IsVrssFeatureSupported(const CXString& attribute) const {
    // The pointer is null only for an attribute not stored yet, so a remembered false is answered
    // from here too and the list is not searched again.
    if (const bool* known = m_supported.find(attribute)) {
        return *known;
    }
    return m_supported.store(attribute,
                             IsVrssFeatureInSupportedList(u"job-creation-attributes-supported",
                                                          attribute, false, nullptr));
}

bool SimpleKcapParser::IsVrssFeatureSupported(const CXString& attribute,
                                              const CXString& value) const {
    // The lookup goes through pointers to the caller's strings, so a remembered answer costs no
    // KcapPath; one is built only after a miss, for the overload that works out and stores the
    // answer. Both use m_supportedPaths, so the view must compare equal to a path of the same
    // parts.
    const CXString* parts[] = {&attribute, &value};
    if (const bool* known = m_supportedPaths.find(KcapPathView(parts))) {
        return *known;
    }
    return IsVrssFeatureSupported(KcapPath{attribute, value});
}

bool SimpleKcapParser::IsVrssFeatureSupported(const CXString& attribute, const CXString& value,
                                              const CXString& subValue) const {
    const CXString* parts[] = {&attribute, &value, &subValue};
    if (const bool* known = m_supportedPaths.find(KcapPathView(parts))) {
        return *known;
    }
    return IsVrssFeatureSupported(KcapPath{attribute, value, subValue});
}

bool SimpleKcapParser::IsVrssFeatureSupported(const KcapPath& path) const {
    if (const bool* known = m_supportedPaths.find(path)) {
        return *known;
    }
    return m_supportedPaths.store(path, supportedPath(path));
}

// Checks one level per part and stops at the first that fails. For {media-col, media-type, x}:
// media-col must be in job-creation-attributes-supported, media-type in media-col-supported, and x
// in media-type-supported, looked up first under media-col-context and then at the top level.
// Empty paths and paths of more than three parts are unsupported.
bool SimpleKcapParser::supportedPath(const KcapPath& path) const {
    if (path.empty() || path.size() > 3) {
        return false;
    }
    // Passing the single string picks the overload that reads m_supported. Passing the path
    // instead would come straight back to this method without end.
    if (!IsVrssFeatureSupported(path[0])) {
        return false;
    }
    if (path.size() == 1) {
        return true;
    }
    if (!IsVrssFeatureInSupportedList(path[0] + u"-supported", path[1], false, nullptr)) {
        return false;
    }
    if (path.size() == 2) {
        return true;
    }
    const CXString valueList = path[1] + u"-supported";
    CXString contextMiss;
    // The list inside the attribute's context decides when it has values, since it can be narrower
    // than the general list of the same name. contextMiss is kept to learn why the answer was
    // false.
    if (IsVrssFeatureInSupportedList(KcapPath{path[0] + u"-context"}, valueList, path[2], false,
                                     &contextMiss)) {
        return true;
    }
    if (textOf(contextMiss) == textOf(path[2])) {
        return false; // the context list exists and leaves the sub-value out
    }
    // Reached when the context gave no list to judge by; the general list then has the last word.
    return IsVrssFeatureInSupportedList(valueList, path[2], false, nullptr);
}

bool SimpleKcapParser::IsVrssFeatureRequired(const CXString& attribute) const {
    if (const bool* known = m_required.find(attribute)) {
        return *known;
    }
    return m_required.store(
        attribute, IsVrssFeatureInRequiredList(u"attributes-required", attribute, false, nullptr));
}

bool SimpleKcapParser::IsVrssFeatureSupportedAndAllowedInPrintedKpif(
    const CXString& attribute) const {
    return IsVrssFeatureSupportedAndAllowedInPrintedKpif(KcapPath{attribute});
}

bool SimpleKcapParser::IsVrssFeatureSupportedAndAllowedInPrintedKpif(const CXString& attribute,
                                                                     const CXString& value) const {
    return IsVrssFeatureSupportedAndAllowedInPrintedKpif(KcapPath{attribute, value});
}

bool SimpleKcapParser::IsVrssFeatureSupportedAndAllowedInPrintedKpif(
    const CXString& attribute, const CXString& value, const CXString& subValue) const {
    return IsVrssFeatureSupportedAndAllowedInPrintedKpif(KcapPath{attribute, value, subValue});
}

// The answer is remembered per path, while the level in m_printedKpif that shaped it is no part of
// the key. Code that changes the level has to consider the answers already stored.
bool SimpleKcapParser::IsVrssFeatureSupportedAndAllowedInPrintedKpif(const KcapPath& path) const {
    if (const bool* known = m_printedKpifPaths.find(path)) {
        return *known;
    }
    // The order matters: the device must support kdrv-print-kpif at all, then the path itself, and
    // only then is the level asked. An empty path fails the second test, which keeps
    // admittedInPrintedKpif from reading a first part that is not there.
    const bool allowed = IsVrssFeatureSupported(CXString(u"kdrv-print-kpif")) &&
                         IsVrssFeatureSupported(path) && admittedInPrintedKpif(path);
    return m_printedKpifPaths.store(path, allowed);
}

// Only reached for a supported path, which has one part at least.
bool SimpleKcapParser::admittedInPrintedKpif(const KcapPath& path) const {
    const CXString& attribute = path[0];
    switch (m_printedKpif) {
    case DriverProductData::E_PRINT_KPIF_ALL_ATTRIBUTES:
        return true;
    case DriverProductData::E_PRINT_KPIF_INSERTS_EXCEPTIONS:
        return isOneOf(attribute, kInsertsExceptions);
    case DriverProductData::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS:
        return isOneOf(attribute, kCoversInsertsExceptions);
    case DriverProductData::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_JOBORDERCOUNT:
        // The lists look at the first part only, so {cover-front, x} passes whatever x is. The
        // order count needs its full path, so that other members of media-col stay out.
        return isOneOf(attribute, kCoversInsertsExceptions) || isMediaOrderCount(path);
    case DriverProductData::E_PRINT_KPIF_INSERTS_EXCEPTIONS_JOBORDERCOUNT:
        return isOneOf(attribute, kInsertsExceptions) || isMediaOrderCount(path);
    case DriverProductData::E_PRINT_KPIF_COVERS_INSERTS_EXCEPTIONS_CAC:
        return isOneOf(attribute, kCoversInsertsExceptions) ||
               isOneOf(attribute, kAuthenticationAttributes);
    case DriverProductData::E_PRINT_KPIF_NO_ATTRIBUTES:
        return false;
    }
    return true; // any other level leaves the answer to the document
}

bool SimpleKcapParser::GetRangeOfIntegerCapabilities(const CXString& attribute, int& lower,
                                                     int& upper) const {
    return GetRangeOfIntegerCapabilities(KcapPath{attribute}, lower, upper);
}

bool SimpleKcapParser::GetRangeOfIntegerCapabilities(const KcapPath& path, int& lower,
                                                     int& upper) const {
    CXString lowerText;
    CXString upperText;
    // Both bounds must be present and filled before either output is written; on false, lower and
    // upper keep what the caller had in them.
    if (!textAt(extended(capabilitiesSection(), path, u"lower-bound"), false, lowerText) ||
        !textAt(extended(capabilitiesSection(), path, u"upper-bound"), false, upperText) ||
        lowerText.IsEmpty() || upperText.IsEmpty()) {
        return false;
    }
    lower = roundedInteger(lowerText);
    upper = roundedInteger(upperText);
    return true;
}

CXString SimpleKcapParser::GetFactoryDefaultValueAsString(const CXString& attribute,
                                                          bool& fromDefaults, bool flag) const {
    CXString text;
    // fromDefaults speaks of the first section only. A value found in supplemental-defaults is
    // returned with fromDefaults false, just as when neither section has one, so callers can't
    // take false to mean that there is no value.
    fromDefaults =
        textAt(KcapPath{CXString(u"default-settings-attributes"), attribute}, flag, text);
    if (!fromDefaults) {
        textAt(KcapPath{CXString(u"supplemental-defaults"), attribute}, flag, text);
    }
    return text;
}

int SimpleKcapParser::GetFactoryDefaultValueAsInteger(const CXString& attribute, bool& fromDefaults,
                                                      bool flag) const {
    return roundedInteger(GetFactoryDefaultValueAsString(attribute, fromDefaults, flag));
}

CXString
SimpleKcapParser::GetCharactersSupportedCapabiltyForVrssAttribute(const CXString& attribute) const {
    constexpr std::u16string_view kSuffix = u"-characters-supported";
    // An attribute that already names a characters list has none of its own; without this test the
    // suffix would be appended twice. The suffix is searched for anywhere in the name, not just at
    // its end.
    if (textOf(attribute).find(kSuffix) != std::u16string_view::npos) {
        return CXString();
    }
    CXString characters = GetSimpleCapabilityAsString(attribute + u"-characters-supported", false);
    constexpr std::u16string_view kJobNameLike[] = {u"job-name-override-api", u"save-name",
                                                    u"save-location"};
    // These three fall back on the job name's characters only when their own list is empty:
    // save-name tries save-name-characters-supported first, then job-name-characters-supported.
    if (characters.IsEmpty() && isOneOf(attribute, kJobNameLike)) {
        characters = GetSimpleCapabilityAsString(u"job-name-characters-supported", false);
    }
    return characters;
}

std::vector<CXString> SimpleKcapParser::GetSupportedInstallableOptionFeaturesFromKcap() const {
    return GetListOfValuesForKcapParent(
        KcapPath{capabilitiesSection(), CXString(u"installable-options-actual-col-supported")},
        true, nullptr);
}

// The caller's flag has no effect: the list is read with true in any case. The suffix is added
// here, so the attribute comes without it: sides reads sides-supported.
std::vector<CXString>
SimpleKcapParser::GetSupportedFeatureOrValuesFromKcap(const CXString& attribute, bool /*flag*/,
                                                      CXString* miss) const {
    return GetListOfValuesForKcapParent(KcapPath{capabilitiesSection(), attribute + u"-supported"},
                                        true, miss);
}

// Unlike the query by attribute, this one uses listName as it stands, so the caller gives the full
// name with any suffix. The flag is ignored here too.
std::vector<CXString> SimpleKcapParser::GetSupportedFeatureOrValuesFromNamedxxxSupportedListInKcap(
    const CXString& listName, bool /*flag*/, CXString* miss) const {
    return GetListOfValuesForKcapParent(KcapPath{capabilitiesSection(), listName}, true, miss);
}
