/*
 * Exchanges the two halves of each byte and mixes in a key by exclusive-or, so one call both hides
 * and restores. The text operation applies the wide-character rule in place, with a key that
 * changes with the index.
 */
#include "protection/DataObscurer.h"

namespace {

constexpr unsigned kQuote = 0x22;

unsigned lowBitsOfKey(int key) {
    return static_cast<unsigned>(key) & 0xFu;
}

// The image of c, or c itself where the image would be one of the two
// characters the rule must never produce.
unsigned keepOrTake(unsigned c, unsigned image) {
    // A character kept here is kept again on the way back, because its image is the same forbidden
    // value; this keeps the rule self-inverse.
    return image == 0 || image == kQuote ? c : image;
}

} // namespace

DataObscurer::DataObscurer() = default;
DataObscurer::~DataObscurer() = default;

char DataObscurer::ObscureUnobscureChar(char c, int key) {
    const unsigned byte = static_cast<unsigned char>(c);
    if (byte == 0 || byte == kQuote) {
        return c;
    }
    const unsigned swapped = ((byte << 4) | (byte >> 4)) & 0xFFu;
    // Multiplying by 0x11 copies the key into both halves: 0x41 with key 3 becomes 0x14 ^ 0x33 =
    // 0x27, and 0x27 becomes 0x72 ^ 0x33 = 0x41.
    const unsigned image = swapped ^ (lowBitsOfKey(key) * 0x11u);
    return static_cast<char>(keepOrTake(byte, image));
}

win::WCHAR DataObscurer::ObscureUnobscureWchar(win::WCHAR c, int key) {
    const unsigned unit = c;
    if (unit == 0 || unit == kQuote) {
        return c;
    }
    const unsigned swapped = ((unit & 0x0F0Fu) << 4) | ((unit & 0xF0F0u) >> 4);
    const unsigned image = swapped ^ (lowBitsOfKey(key) * 0x1111u);
    return static_cast<win::WCHAR>(keepOrTake(unit, image));
}

CXString DataObscurer::ObscureUnobscureCXString(CXString text) {
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        text.SetAt(i, ObscureUnobscureWchar(text.GetAt(i), (i + 5) % 16));
    }
    return text;
}
