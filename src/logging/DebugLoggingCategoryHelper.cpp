/*
 * Translates category bits to names and back, and writes the names of a mask into a character
 * buffer. One constant table feeds everything: two lookup maps are filled from it once, on first
 * use and under a once flag each, while the buffer writer walks the table directly and needs
 * neither map. The lookups with and without prefix all end in the two exact lookups, which report
 * a miss and then answer with an empty name or KC_NONE. A new category therefore needs its table
 * entry as well as its enumerator, and the table size must follow.
 */
#include "logging/DebugLoggingCategoryHelper.h"

#include "errors/DebugUtilities.h"

#include <cstring>

namespace KelvoLogging {

// KC_NONE, KC_ALL, then the 59 bit names in bit order. The names are the
// enumerators written as text.
const std::array<DebugLoggingCategoryHelper::CategoryEntry,
                 DebugLoggingCategoryHelper::kCategoryCount>
    DebugLoggingCategoryHelper::ms_categoryTable = {{
        {"KC_NONE", KC_NONE},
        {"KC_ALL", KC_ALL},
        {"KC_ERR", KC_ERR},
        {"KC_TRACE", KC_TRACE},
        {"KC_PERFORMANCE", KC_PERFORMANCE},
        {"KC_UTILDLL", KC_UTILDLL},
        {"KC_BIDIQUERY", KC_BIDIQUERY},
        {"KC_JOB_EVENTAPP", KC_JOB_EVENTAPP},
        {"KC_ADV_KCPT_FILTERDLL", KC_ADV_KCPT_FILTERDLL},
        {"KC_COMMDLL", KC_COMMDLL},
        {"KC_FILTER_UTILDLL", KC_FILTER_UTILDLL},
        {"KC_ANNOTATION_FILTERDLL", KC_ANNOTATION_FILTERDLL},
        {"KC_PROXY_FILTERDLL", KC_PROXY_FILTERDLL},
        {"KC_CORE_INTEROPDLL", KC_CORE_INTEROPDLL},
        {"KC_COMM_INTEROPDLL", KC_COMM_INTEROPDLL},
        {"KC_PDL_FILTERDLL", KC_PDL_FILTERDLL},
        {"KC_TRANSFORM_FILTERDLL", KC_TRANSFORM_FILTERDLL},
        {"KC_INTEROP_CORE_WRTDLL", KC_INTEROP_CORE_WRTDLL},
        {"KC_INNER_CORE", KC_INNER_CORE},
        {"KC_OUTER_CORE", KC_OUTER_CORE},
        {"KC_FILTER_UTILITIES", KC_FILTER_UTILITIES},
        {"KC_UTILITIES", KC_UTILITIES},
        {"KC_CORE_FILTER", KC_CORE_FILTER},
        {"KC_FLOW", KC_FLOW},
        {"KC_DRIVER_ENTRY", KC_DRIVER_ENTRY},
        {"KC_TIMING", KC_TIMING},
        {"KC_COREDLLS", KC_COREDLLS},
        {"KC_ATTRADV", KC_ATTRADV},
        {"KC_ATTRDUMP", KC_ATTRDUMP},
        {"KC_ATTRIBUTES", KC_ATTRIBUTES},
        {"KC_CAPABILITIES", KC_CAPABILITIES},
        {"KC_CONSTRAINT", KC_CONSTRAINT},
        {"KC_CONSTRAINT_VERBOSE", KC_CONSTRAINT_VERBOSE},
        {"KC_DATAMODEL", KC_DATAMODEL},
        {"KC_DATAMODEL_INNERDLL", KC_DATAMODEL_INNERDLL},
        {"KC_DEFAULTSETTINGS", KC_DEFAULTSETTINGS},
        {"KC_FEATURE_CHANGE_DEBUGGER", KC_FEATURE_CHANGE_DEBUGGER},
        {"KC_FEATUREREF", KC_FEATUREREF},
        {"KC_OBSERVER", KC_OBSERVER},
        {"KC_SPECIALPAGES", KC_SPECIALPAGES},
        {"KC_TRANSACTIONS", KC_TRANSACTIONS},
        {"KC_TRANSACTORS", KC_TRANSACTORS},
        {"KC_TRANSLATORS", KC_TRANSLATORS},
        {"KC_XML_CONSTRAINT", KC_XML_CONSTRAINT},
        {"KC_INTEROP_OBSERVED_FEATURES", KC_INTEROP_OBSERVED_FEATURES},
        {"KC_MANAGED", KC_MANAGED},
        {"KC_PINVOKE", KC_PINVOKE},
        {"KC_CBRS", KC_CBRS},
        {"KC_DEVICESTATUS", KC_DEVICESTATUS},
        {"KC_HANDLERS", KC_HANDLERS},
        {"KC_NAMEDPAPER", KC_NAMEDPAPER},
        {"KC_PRINTTICKET", KC_PRINTTICKET},
        {"KC_THREAD", KC_THREAD},
        {"KC_ASYNCH_HTTP", KC_ASYNCH_HTTP},
        {"KC_ATTRBYTES", KC_ATTRBYTES},
        {"KC_COMPRESS", KC_COMPRESS},
        {"KC_DICTINFRA", KC_DICTINFRA},
        {"KC_PROCESS", KC_PROCESS},
        {"KC_REGISTRY", KC_REGISTRY},
        {"KC_XMLPARSE", KC_XMLPARSE},
        {"KC_PRINT_HELPER_UTILDLL", KC_PRINT_HELPER_UTILDLL},
    }};

// constinit makes the compiler prove that these start out without run-time code, so a lookup made
// from another static object's initialiser finds an empty optional and an unused flag, not storage
// that is initialised again later.
constinit std::optional<DebugLoggingCategoryHelper::EnumToStringMap>
    DebugLoggingCategoryHelper::ms_EnumToStringMap;
constinit std::once_flag DebugLoggingCategoryHelper::ms_onceFlagForEnumToStringMap;
constinit std::optional<DebugLoggingCategoryHelper::StringToEnumMap>
    DebugLoggingCategoryHelper::ms_StringToEnumMap;
constinit std::once_flag DebugLoggingCategoryHelper::ms_onceFlagForStringToEnumMap;

// getCategoryString returns a reference, so the answer for a miss needs an object that outlives
// the call.
const std::string& DebugLoggingCategoryHelper::emptyName() {
    static const std::string empty;
    return empty;
}

const DebugLoggingCategoryHelper::EnumToStringMap& DebugLoggingCategoryHelper::enumToStringMap() {
    // Threads that arrive during the filling wait in call_once until it is done; after that the
    // map is only read, so lookups take no lock.
    std::call_once(ms_onceFlagForEnumToStringMap, [] {
        EnumToStringMap filled;
        for (const CategoryEntry& entry : ms_categoryTable) {
            filled.emplace(entry.value, std::string(entry.name));
        }
        // The map is completed in a local first, so an exception halfway leaves the optional empty
        // and not partly filled.
        ms_EnumToStringMap.emplace(std::move(filled));
    });
    return *ms_EnumToStringMap;
}

const DebugLoggingCategoryHelper::StringToEnumMap& DebugLoggingCategoryHelper::stringToEnumMap() {
    std::call_once(ms_onceFlagForStringToEnumMap, [] {
        StringToEnumMap filled;
        for (const CategoryEntry& entry : ms_categoryTable) {
            filled.emplace(std::string(entry.name), entry.value);
        }
        ms_StringToEnumMap.emplace(std::move(filled));
    });
    return *ms_StringToEnumMap;
}

// Only exact table values match, so a combination fails: KC_ERR | KC_TRACE is 3, which has no
// entry, and is reported.
const std::string&
DebugLoggingCategoryHelper::getCategoryString(tagDebugLoggingCategoryEnumType value) {
    const EnumToStringMap& names = enumToStringMap();
    if (const auto found = names.find(value); found != names.end()) {
        return found->second;
    }
    DebugUtilities::reportErrorForLowLevelUtilities(
        "The specified DebugLoggingCategoryEnumType, " + std::to_string(std::uint64_t{value}) +
            ", does not have an enum-to-string mapping defined for it. Did you use the "
            "X_DEFINE_ENUM_IM() or X_DEFINE_ENUM_EX() macro to define it?",
        "Format Error: No String Mapping for Debug Logging Category");
    // Reached when the report returns instead of throwing; callers must be ready for an empty
    // name.
    return emptyName();
}

std::string
DebugLoggingCategoryHelper::getCategoryStringWithoutPrefix(tagDebugLoggingCategoryEnumType value) {
    const std::string& name = getCategoryString(value);
    // The empty name of an unknown value has size 0, below the prefix size of 3; substr(3) on it
    // would throw std::out_of_range.
    if (name.size() < ms_categoryPrefixSize) {
        return name;
    }
    return name.substr(ms_categoryPrefixSize);
}

tagDebugLoggingCategoryEnumType
DebugLoggingCategoryHelper::getCategoryFromString(const std::string& name) {
    const StringToEnumMap& values = stringToEnumMap();
    if (const auto found = values.find(name); found != values.end()) {
        return found->second;
    }
    DebugUtilities::reportErrorForLowLevelUtilities(
        "Invalid category name, '" + name +
            "'. Did you misspell it? Note that category strings are case-sensitive and generally "
            "all uppercase. This category will be ignored.",
        "Format Error: Invalid Debug Logging Category Name");
    // KC_NONE has no bits, so combining it into a mask with OR leaves the mask as it was.
    return KC_NONE;
}

tagDebugLoggingCategoryEnumType
DebugLoggingCategoryHelper::getCategoryFromStringWithoutPrefix(const std::string& name) {
    // The prefix test is case-sensitive too: "kc_ERR" is looked up as "KC_kc_ERR" and ends as an
    // unknown name.
    if (name.starts_with(ms_categoryPrefix)) {
        return getCategoryFromString(name);
    }
    return getCategoryFromString(std::string(ms_categoryPrefix) + name);
}

// The text in the buffer ends at its first zero byte within size. A buffer
// without one, or a piece that does not fit with its terminating zero, leaves
// the buffer holding the empty text.
void DebugLoggingCategoryHelper::appendPiece(std::string_view piece, char* buffer,
                                             std::size_t size) noexcept {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const void* end = std::memchr(buffer, '\0', size);
    if (end == nullptr) {
        buffer[0] = '\0';
        return;
    }
    const std::size_t used = static_cast<std::size_t>(static_cast<const char*>(end) - buffer);
    // The 1 is for the terminating zero. With size 8 and 5 bytes used, 3 are left: a piece of 2
    // fits, one of 3 does not. The zero was found within size, so used is below size and the
    // subtraction cannot wrap.
    if (piece.size() + 1 > size - used) {
        buffer[0] = '\0';
        return;
    }
    std::memcpy(buffer + used, piece.data(), piece.size());
    // Overwrites nothing but free room and restores the terminator that the next append searches
    // for.
    buffer[used + piece.size()] = '\0';
}

// Names are listed in table order, which is bit order; KC_NONE shares no bit
// with any mask and KC_ALL is never listed.
void DebugLoggingCategoryHelper::addCategoryStringsToBuffer(const std::uint64_t& mask, char* buffer,
                                                            std::size_t size) {
    // The buffer must already hold zero-terminated text, since the pieces are appended to it. A
    // mask of 3 adds "[ KC_ERR KC_TRACE ] " and a mask of 0 adds "[ ] ".
    if (buffer == nullptr || size == 0) {
        return;
    }
    appendPiece("[", buffer, size);
    for (const CategoryEntry& entry : ms_categoryTable) {
        // KC_ALL shares a bit with every mask but 0, so it has to be excluded by value. Bits 59 to
        // 63 have no entry and add nothing.
        if ((entry.value & mask) != 0 && entry.value != KC_ALL) {
            appendPiece(" ", buffer, size);
            appendPiece(entry.name, buffer, size);
        }
    }
    appendPiece(" ] ", buffer, size);
}

} // namespace KelvoLogging
