// Feeds arbitrary bytes to the attribute value and identifier readers, one
// state after another, as a list body would hold them. A bad state must
// surface as the library's typed exception, the cursor must never leave the
// region, and a state that reads must write back to a state that reads back
// equal.
#include "attributes/AttributeBytesId.h"
#include "attributes/AttributeBytesValue.h"
#include "errors/CPException.h"
#include "values/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void checkRoundTrip(const AttributeBytesValue& value) {
    const ByteBuffer state = value.GetTypeAndValueState();
    const unsigned char* position = state.data();
    unsigned int remaining = state.getDword();
    const auto back = AttributeBytesValue::WalkBufferToGetTypeAndCreateValue(position, remaining);
    check(remaining == 0);
    check(back->GetTypeAndValueState() == state);
}

// Returns false once the region is exhausted or a reader failed.
bool readOne(bool identifier, const unsigned char*& cursor, unsigned int& remaining,
             const unsigned char* end) {
    try {
        if (identifier) {
            const auto id =
                AttributeBytesId::WalkBufferToGetTypeAndCreateIdentifier(cursor, remaining);
            check(id->IsEqual(*id->Clone()));
        } else {
            const auto value =
                AttributeBytesValue::WalkBufferToGetTypeAndCreateValue(cursor, remaining);
            checkRoundTrip(*value);
            check(!value->LessThan(*value));
        }
    } catch (const CPException&) {
        check(cursor + remaining == end);
        return false;
    }
    check(cursor + remaining == end);
    return remaining > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // An exact-size copy, so a read past the end is caught by ASan.
    const bool identifiers = (data[0] & 1) != 0;
    const std::vector<unsigned char> copy(data + 1, data + size);
    const unsigned char* cursor = copy.data();
    const unsigned int length = static_cast<unsigned int>(copy.size());
    unsigned int remaining = length;
    const unsigned char* end = copy.data() + length;
    while (remaining > 0 && readOne(identifiers, cursor, remaining, end)) {
    }
    return 0;
}
