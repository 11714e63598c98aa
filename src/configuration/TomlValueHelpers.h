// Typed readers of values in cpptoml tables, under the configuration policy:
// a value of the wrong form is reported as a format error (thrown only inside
// a unit-test scope of the calling thread, see TomlFormatErrors.h) and then
// treated as absent. A key the table does not hold is absent without a report.
//
// Value lists may be exclusive: a string written with the prefix '!' names a
// value that is excluded rather than allowed. The array readers remove the
// prefix, answer through `inclusive` which kind the list was, drop repeats
// (keeping the first position) and refuse a list that mixes both kinds (empty
// result, inclusive). Single string and enum options refuse the prefix.
#pragma once

#include "CorvaneExport.h"
#include "configuration/TomlFormatErrors.h"
#include "errors/DebugContextReference.h"
#include "text/format/XOptional.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cpptoml {
class table;
} // namespace cpptoml

// The key's array of strings, in array order without repeats. Elements that
// are not strings, or are empty, are reported and skipped.
KELVO_API std::vector<std::string>
tryGetTomlArrayAsStrings(const cpptoml::table& table, const std::string& key, bool& inclusive);

namespace TomlValueHelpersDetail {
// Walks the key's array of enum names for tryGetTomlArrayAsEnums: classifies
// each name, reports the faults, and hands every name (prefix removed) to
// take, which answers false when the name is not in the map. Answers true when
// the array mixed excluded and allowed names (already reported).
KELVO_API bool walkTomlEnumNameArray(const cpptoml::table& table, const std::string& key,
                                     bool& inclusive,
                                     const std::function<bool(const std::string&)>& take);
// The key's enum name for the single enum option, checked for type and prefix.
KELVO_API XOptional<std::string> tryGetTomlEnumName(const cpptoml::table& table,
                                                    const std::string& key);
} // namespace TomlValueHelpersDetail

// The key's array of enum names mapped through names (exact, case-sensitive),
// in array order without repeats; unknown names are reported and skipped.
template <class Enum>
std::vector<Enum> tryGetTomlArrayAsEnums(const cpptoml::table& table, const std::string& key,
                                         const std::map<std::string, Enum>& names,
                                         bool& inclusive) {
    std::vector<Enum> result;
    const auto take = [&names, &result](const std::string& name) {
        const auto found = names.find(name);
        if (found == names.end()) {
            return false;
        }
        if (std::find(result.begin(), result.end(), found->second) == result.end()) {
            result.push_back(found->second);
        }
        return true;
    };
    if (TomlValueHelpersDetail::walkTomlEnumNameArray(table, key, inclusive, take)) {
        result.clear();
    }
    return result;
}

// Single options: result becomes the key's value, or not present. A string
// option may be empty; a 64-bit integer is left for the caller to narrow.
KELVO_API void tryGetTomlOption(const cpptoml::table& table, const std::string& key,
                                XOptional<std::string>& result);
KELVO_API void tryGetTomlOption(const cpptoml::table& table, const std::string& key,
                                XOptional<bool>& result);
KELVO_API void tryGetTomlOption(const cpptoml::table& table, const std::string& key,
                                XOptional<std::int64_t>& result);

// An enum option given by its name in names.
template <class Enum>
void tryGetTomlOption(const cpptoml::table& table, const std::string& key,
                      const std::map<std::string, Enum>& names, XOptional<Enum>& result) {
    result = XOptional<Enum>();
    const XOptional<std::string> name = TomlValueHelpersDetail::tryGetTomlEnumName(table, key);
    if (!name.isPresent()) {
        return;
    }
    const auto found = names.find(name.getValue());
    if (found == names.end()) {
        reportTomlNoEnumMapping(key, name.getValue());
        return;
    }
    result.setValue(found->second);
}

// For a handler that caught an exception while TOML text was parsed: marks the
// site as one that must not throw, then applies the reporting rule.
KELVO_API void reportFormatErrorAtCatchSite(DebugContextReference& site, const std::string& message,
                                            const std::string& title);
