/*
 * Reads values from a cpptoml table in steps that separate three cases: key absent, value of the
 * wrong form, value usable. The array readers share the local helpers and drop a mixed list only
 * after the whole array has been seen. The tryGetTomlOption functions first clear the result, then
 * check presence, type and, for text, the prefix. Since a report can return normally, the code
 * after it must still leave the value out.
 */
#include "configuration/TomlValueHelpers.h"

#include "errors/DebugUtilities.h"

#include "platform/toml/CppToml.h"

namespace {

// Which kinds of value a list has shown so far.
struct ListKinds {
    bool exclusive = false;
    bool inclusive = false;

    // Removes the prefix from text and notes its kind.
    void classify(std::string& text) {
        // Needs non-empty text, because front() on an empty string is undefined; both array
        // readers skip empty elements first. "!a" becomes "a" and sets exclusive, while "a" stays
        // as it is and sets inclusive.
        if (text.front() == kTomlExclusivePrefix) {
            text.erase(0, 1);
            exclusive = true;
        } else {
            inclusive = true;
        }
    }
    bool mixed() const { return exclusive && inclusive; }
};

// The key's array; null (row 1 reported when the key holds something else)
// when there is none.
std::shared_ptr<cpptoml::array> getArrayOrReport(const cpptoml::table& table,
                                                 const std::string& key) {
    std::shared_ptr<cpptoml::array> array = table.get_array(key);
    // get_array answers null both for a missing key and for another type, so contains tells the
    // silent case from the reported one.
    if (!array && table.contains(key)) {
        reportTomlValueIsNotAnArray(key);
    }
    return array;
}

// The element's text, or nothing when it is not a string value.
XOptional<std::string> stringOf(const std::shared_ptr<cpptoml::base>& element) {
    if (const auto text = element->as<std::string>()) {
        return XOptional<std::string>(text->get());
    }
    return XOptional<std::string>();
}

bool hasExclusivePrefix(const std::string& text) {
    return !text.empty() && text.front() == kTomlExclusivePrefix;
}

} // namespace

std::vector<std::string> tryGetTomlArrayAsStrings(const cpptoml::table& table,
                                                  const std::string& key, bool& inclusive) {
    std::vector<std::string> result;
    inclusive = true;
    const auto array = getArrayOrReport(table, key);
    if (!array) {
        return result;
    }
    ListKinds kinds;
    for (const auto& element : array->get()) {
        XOptional<std::string> text = stringOf(element);
        if (!text.isPresent()) {
            reportTomlStringArrayElementIsNotAString(key);
            continue;
        }
        if (text.getValue().empty()) {
            reportTomlStringArrayElementIsEmpty(key);
            continue;
        }
        // The prefix is removed before the search for repeats, so ["!a", "!a", "!b"] gives a, b
        // with inclusive false.
        kinds.classify(text.getValue());
        if (kinds.exclusive) {
            inclusive = false;
        }
        if (std::find(result.begin(), result.end(), text.getValue()) == result.end()) {
            result.push_back(std::move(text.getValue()));
        }
    }
    // Judged after the loop, since the last element can still change the kind: ["a", "!b"] ends as
    // an empty list with inclusive true, the same answer as for a missing key.
    if (kinds.mixed()) {
        reportTomlStringArrayMixesExclusiveAndInclusive(key);
        inclusive = true;
        result.clear();
    }
    return result;
}

namespace TomlValueHelpersDetail {

bool walkTomlEnumNameArray(const cpptoml::table& table, const std::string& key, bool& inclusive,
                           const std::function<bool(const std::string&)>& take) {
    inclusive = true;
    const auto array = getArrayOrReport(table, key);
    if (!array) {
        return false;
    }
    ListKinds kinds;
    for (const auto& element : array->get()) {
        XOptional<std::string> name = stringOf(element);
        if (!name.isPresent()) {
            reportTomlEnumArrayElementIsNotAString(key);
            continue;
        }
        if (name.getValue().empty()) {
            reportTomlEnumArrayElementIsEmpty(key);
            continue;
        }
        // Classified before the lookup, so an unknown name still counts in
        // the test for mixed kinds.
        kinds.classify(name.getValue());
        if (kinds.exclusive) {
            inclusive = false;
        }
        if (!take(name.getValue())) {
            reportTomlNoEnumMapping(key, name.getValue());
        }
    }
    if (kinds.mixed()) {
        reportTomlEnumArrayMixesExclusiveAndInclusive(key);
        inclusive = true;
        // take has already filled the caller's list during the walk, so true tells the caller to
        // discard it. False means no mixing, which also covers a missing array.
        return true;
    }
    return false;
}

XOptional<std::string> tryGetTomlEnumName(const cpptoml::table& table, const std::string& key) {
    if (!table.contains(key)) {
        return XOptional<std::string>();
    }
    const auto name = table.get_as<std::string>(key);
    // The key is present here, so an empty answer from get_as means another type.
    if (!name) {
        reportTomlValueHasWrongType(key);
        return XOptional<std::string>();
    }
    if (hasExclusivePrefix(*name)) {
        reportTomlEnumOptionHasExclusivePrefix(key, *name);
        return XOptional<std::string>();
    }
    return XOptional<std::string>(*name);
}

} // namespace TomlValueHelpersDetail

void tryGetTomlOption(const cpptoml::table& table, const std::string& key,
                      XOptional<std::string>& result) {
    // Cleared first, so the early returns below leave not present rather than a value from an
    // earlier call.
    result.reset();
    if (!table.contains(key)) {
        return;
    }
    const auto text = table.get_as<std::string>(key);
    if (!text) {
        reportTomlValueIsNotAString(key);
        return;
    }
    if (hasExclusivePrefix(*text)) {
        reportTomlStringOptionHasExclusivePrefix(key, *text);
        return;
    }
    result.setValue(*text);
}

void tryGetTomlOption(const cpptoml::table& table, const std::string& key,
                      XOptional<bool>& result) {
    result = XOptional<bool>();
    if (!table.contains(key)) {
        return;
    }
    const auto flag = table.get_as<bool>(key);
    if (!flag) {
        reportTomlValueHasWrongType(key);
        return;
    }
    result.setValue(*flag);
}

void tryGetTomlOption(const cpptoml::table& table, const std::string& key,
                      XOptional<std::int64_t>& result) {
    result = XOptional<std::int64_t>();
    if (!table.contains(key)) {
        return;
    }
    // A TOML float such as 3.0 is not converted and is reported as not an integer.
    const auto number = table.get_as<std::int64_t>(key);
    if (!number) {
        reportTomlValueIsNotAnInteger(key);
        return;
    }
    result.setValue(*number);
}

void reportFormatErrorAtCatchSite(DebugContextReference& site, const std::string& message,
                                  const std::string& title) {
    // Set before the report, because the report can throw and nothing after it would then run.
    site.isNoexcept = true;
    DebugUtilities::reportErrorForLowLevelUtilities(message, title);
}
