// The key tables of the TOML configuration readers and the reports they share.
// A reader names each key of a TOML table by its index in a constant
// VectorStringEnumPair and takes the text from there, checks each table it
// reads for keys it does not know, and reports a key of the wrong kind. Every
// report is a configuration format error: inside a unit-test scope of the
// calling thread it throws std::runtime_error("<title>: <message>"), outside
// one it does nothing and the reader carries on without the offending key.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cpptoml {
class table;
} // namespace cpptoml

// Entry i holds the key text of the reader's enumerated value i and i itself.
using VectorStringEnumPair = std::vector<std::pair<std::string, std::uint32_t>>;

namespace KelvoConfiguration {

// The key text at index value. An index past the end is reported and gives an
// empty text that lives as long as the process; an entry whose stored value is
// not its index is reported and its text is still the answer.
KELVO_API const std::string& getStringFromVectorStringEnumPair(std::uint32_t value,
                                                               const VectorStringEnumPair& table);

// Reports every key of the TOML table that no entry of known names exactly
// (same bytes, case included), in the TOML table's own iteration order.
// tableName only goes into the message. The check changes nothing.
KELVO_API void reportUnexpectedKeysInTomlTable(const VectorStringEnumPair& known,
                                               const cpptoml::table& table,
                                               const std::string& tableName);

// For a key that is present but holds no table, or no array of tables.
KELVO_API void reportTomlKeyIsNotATable(const std::string& key);
KELVO_API void reportTomlKeyIsNotAnArrayOfTables(const std::string& key);

} // namespace KelvoConfiguration
