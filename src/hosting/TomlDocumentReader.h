// Reads a configuration document as TOML 1.0 reads it, into cpptoml's tables.
// The text is checked against the whole TOML 1.0 grammar first (toml++), so
// input cpptoml would accept or read wrongly (raw control characters, invalid
// UTF-8, out-of-range dates, closed inline tables extended, 0b102 read as 2,
// ...) is refused with the line it fails on. The checked text is then brought
// into the forms cpptoml reads correctly (LF line ends, upper-case date-time
// letters, exponents without leading zeros, plain escaped strings) and parsed
// by cpptoml. Valid TOML that cpptoml's tables cannot hold (arrays mixing
// kinds of values) is refused by cpptoml with its own message and line.
#pragma once

#include "CorvaneExport.h"

#include <istream>
#include <memory>
#include <string_view>

namespace cpptoml {
class table;
} // namespace cpptoml

class KELVO_API TomlDocumentReader {
public:
    // The document's root table. Throws cpptoml::parse_exception, whose text
    // ends in " at line N", for text that is not TOML 1.0 or that cpptoml
    // cannot hold; a stream that fails to read is an empty document.
    static std::shared_ptr<cpptoml::table> parse(std::istream& stream);
    static std::shared_ptr<cpptoml::table> parse(std::string_view text);
};
