// The format errors that the TOML value readers report, one function per kind.
// Each builds its title and message from the key (and the value, where the
// message shows it) and applies the configuration reporting rule: inside a
// unit-test scope of the calling thread it throws
// std::runtime_error("<title>: <message>"), outside one it does nothing and
// the reader goes on as if the value were absent.
#pragma once

#include "CorvaneExport.h"

#include <string>

// The character that marks an excluded value in a TOML value list.
inline constexpr char kTomlExclusivePrefix = '!';

// An array reader's key holds something other than an array.
KELVO_API void reportTomlValueIsNotAnArray(const std::string& key);
// An element of a string array is not a string, or is empty.
KELVO_API void reportTomlStringArrayElementIsNotAString(const std::string& key);
KELVO_API void reportTomlStringArrayElementIsEmpty(const std::string& key);
// A string array mixes excluded and allowed values.
KELVO_API void reportTomlStringArrayMixesExclusiveAndInclusive(const std::string& key);
// An element of an enum array is not a string, or is empty.
KELVO_API void reportTomlEnumArrayElementIsNotAString(const std::string& key);
KELVO_API void reportTomlEnumArrayElementIsEmpty(const std::string& key);
// An enum name (given without its prefix) is not in the key's name map.
KELVO_API void reportTomlNoEnumMapping(const std::string& key, const std::string& value);
// An enum array mixes excluded and allowed values.
KELVO_API void reportTomlEnumArrayMixesExclusiveAndInclusive(const std::string& key);
// A single string or enum option starts with the prefix; value is the whole text.
KELVO_API void reportTomlStringOptionHasExclusivePrefix(const std::string& key,
                                                        const std::string& value);
KELVO_API void reportTomlEnumOptionHasExclusivePrefix(const std::string& key,
                                                      const std::string& value);
// A single option holds another type than a string, an integer, or the
// expected one (a bool, an enum name or another single value).
KELVO_API void reportTomlValueIsNotAString(const std::string& key);
KELVO_API void reportTomlValueIsNotAnInteger(const std::string& key);
KELVO_API void reportTomlValueHasWrongType(const std::string& key);
