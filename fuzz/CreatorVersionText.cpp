// Feeds arbitrary UTF-16 text to the creator-version line reader, as a stored
// settings value would hold it. Reading never fails; the line it writes must
// read back to a value that writes the same line again.
#include "attributes/CreatorVersionAttributesValue.h"
#include "text/CXString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool sameText(const CXString& a, const CXString& b) {
    if (a.GetLength() != b.GetLength()) {
        return false;
    }
    for (int i = 0; i < a.GetLength(); ++i) {
        if (a.GetAt(i) != b.GetAt(i)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char16_t> units(size / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    const CXString text(units.data(), static_cast<int>(units.size()));
    const CreatorVersionAttributesValue read(text);
    const CXString line = read.GetCreatorVersionAttributesString();
    const CreatorVersionAttributesValue again(line);
    check(sameText(again.GetCreatorVersionAttributesString(), line));
    return 0;
}
