// Feeds arbitrary bytes to the ByteBuffer walk readers in an order the input
// itself chooses: each step reads a selector byte, then the selected value.
// Shortages must surface as the typed exception, the cursor must never leave
// the region, and a failing fixed-width reader must consume nothing.
#include "errors/ExceptionClasses.h"
#include "values/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Returns false once the region is exhausted or a reader ran short.
bool readOneValue(unsigned char selector, const unsigned char*& cursor, unsigned int& remaining) {
    const unsigned char* cursorBefore = cursor;
    const unsigned int remainingBefore = remaining;
    const bool fixedWidth = selector % 10 < 8;
    try {
        ByteBuffer out;
        switch (selector % 10) {
        case 0:
            ByteBuffer::WalkBufferToGetLong(cursor, remaining);
            break;
        case 1:
            ByteBuffer::WalkBufferToGetInt(cursor, remaining);
            break;
        case 2:
            ByteBuffer::WalkBufferToGetLong64(cursor, remaining);
            break;
        case 3:
            ByteBuffer::WalkBufferToGetTime64(cursor, remaining);
            break;
        case 4:
            ByteBuffer::WalkBufferToGetShort(cursor, remaining);
            break;
        case 5:
            ByteBuffer::WalkBufferToGetWord(cursor, remaining);
            break;
        case 6:
            ByteBuffer::WalkBufferToGetByte(cursor, remaining);
            break;
        case 7:
            ByteBuffer::WalkBufferToGetBool(cursor, remaining);
            break;
        case 8:
            ByteBuffer::WalkBufferToGetCountedString(cursor, remaining);
            break;
        default:
            ByteBuffer::WalkBufferToGetCountedBytes(cursor, remaining, out);
            break;
        }
    } catch (const CPExceptionNotEnoughBytesForDesiredDataType&) {
        if (fixedWidth) {
            check(cursor == cursorBefore && remaining == remainingBefore);
        }
        return false;
    }
    return remaining > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A heap copy of exactly the input's size, so that any over-read is caught.
    const std::vector<unsigned char> region(data, data + size);
    const unsigned char* const end = region.data() + region.size();
    const unsigned char* cursor = region.empty() ? nullptr : region.data();
    auto remaining = static_cast<unsigned int>(region.size());

    bool more = remaining > 0;
    while (more) {
        const unsigned char selector = ByteBuffer::WalkBufferToGetByte(cursor, remaining);
        more = remaining > 0 && readOneValue(selector, cursor, remaining);
        check(cursor + remaining == end);
    }
    return 0;
}
