/*
 * Turns each kind of format error into a fixed title and a message built from the key, then passes
 * both through one local function to DebugUtilities. The functions keep no state and may return
 * normally, so a reader that calls one must itself leave the value out and go on. Wording used by
 * more than one kind sits in shared titles and two message builders, which keeps the string and
 * enum variants alike.
 */
#include "configuration/TomlFormatErrors.h"

#include "errors/DebugUtilities.h"

namespace {

constexpr const char* kTypeMismatchTitle = "Format Error: Type Mismatch for TOML Value";
constexpr const char* kStringArrayTitle = "Format Error Found by tryGetTomlArrayAsStrings()";

// Takes the message first, although the thrown text puts the title in front.
void report(const std::string& message, const char* title) {
    DebugUtilities::reportErrorForLowLevelUtilities(message, title);
}

std::string mixedValuesMessage(const std::string& key) {
    // The leading std::string makes each + a string append. Without it, adding the char to the
    // literal would move the pointer by 33, the code of '!', instead of adding the character.
    return std::string("The set of values includes a mix of 'exclusive' (i.e., starts with '") +
           kTomlExclusivePrefix +
           "') and 'inclusive' values! The values for this key are being ignored: " + key;
}

// The value is shown with its prefix: key k with value !a gives "in the value, '!a', for this key,
// 'k'! Ignoring this value."
std::string exclusivePrefixMessage(const std::string& key, const std::string& value) {
    return std::string("Invalid use of the 'exclusive prefix' character, '") +
           kTomlExclusivePrefix + "', in the value, '" + value + "', for this key, '" + key +
           "'! Ignoring this value.";
}

} // namespace

void reportTomlValueIsNotAnArray(const std::string& key) {
    report("Wrong type. Expect this key's value to be an array: " + key +
               "'. Missing a set of braces (e.g., '" + key + "=[...]')?",
           kTypeMismatchTitle);
}

// Called once per bad element, so outside a unit-test scope one array can lead to several calls;
// inside one, the first call throws and ends the walk.
void reportTomlStringArrayElementIsNotAString(const std::string& key) {
    report("Wrong type. Expect this key's value to be an array of strings: " + key,
           kStringArrayTitle);
}

void reportTomlStringArrayElementIsEmpty(const std::string& key) {
    report("Empty string not allowed in this array of strings: " + key, kStringArrayTitle);
}

void reportTomlStringArrayMixesExclusiveAndInclusive(const std::string& key) {
    report(mixedValuesMessage(key), kStringArrayTitle);
}

void reportTomlEnumArrayElementIsNotAString(const std::string& key) {
    report("Wrong type. Expect this key's value to be an array of strings (representing enums): " +
               key,
           kTypeMismatchTitle);
}

void reportTomlEnumArrayElementIsEmpty(const std::string& key) {
    report("Empty string not allowed in this array of enum values: " + key,
           "Format Error: Invalid Empty TOML Value");
}

void reportTomlNoEnumMapping(const std::string& key, const std::string& value) {
    report("Unexpected string. No enum mapping. The value: '" + value +
               "' is not in the map associated with this key: " + key,
           "Format Error: No Enum Mapping for TOML Value");
}

void reportTomlEnumArrayMixesExclusiveAndInclusive(const std::string& key) {
    report(mixedValuesMessage(key), "Format Error: Invalid Use of Exclusive Prefix");
}

void reportTomlStringOptionHasExclusivePrefix(const std::string& key, const std::string& value) {
    report(exclusivePrefixMessage(key, value), "Format Error Found by tryGetTomlOption()");
}

// The title's spelling is the one configuration authors have always seen.
void reportTomlEnumOptionHasExclusivePrefix(const std::string& key, const std::string& value) {
    report(exclusivePrefixMessage(key, value), "Format Error: 'Exlusive' Prefix Not Allowed");
}

void reportTomlValueIsNotAString(const std::string& key) {
    report("Wrong type. Expect this key's value to be a string: " + key, kTypeMismatchTitle);
}

void reportTomlValueIsNotAnInteger(const std::string& key) {
    report("Wrong type. Expect this key's value to be an integer: " + key, kTypeMismatchTitle);
}

void reportTomlValueHasWrongType(const std::string& key) {
    report("Wrong type for this key's value: " + key, kTypeMismatchTitle);
}
