// What a resource reader found wrong with its input: where (a byte offset in
// the input) and what.
#pragma once

#include <cstddef>
#include <optional>

namespace win {

struct ResourceFormatError {
    std::size_t offset;
    const char* problem;
};

// The readers answer nothing when the input was read whole, else the fault.
using ResourceReadResult = std::optional<ResourceFormatError>;

} // namespace win
