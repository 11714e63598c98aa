// Feeds arbitrary UTF-16 text to the number and hex readers. Nothing may crash
// or overflow; hex text that parses must write back as the same digits, and any
// number read must format without fault in every mode. The input's first bytes
// taken as a double must, when whole, round to 0 decimals as themselves.
#include "values/ByteBuffer.h"
#include "values/Number.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

char16_t upper(char16_t ch) {
    return ch >= u'a' && ch <= u'f' ? ch - u'a' + u'A' : ch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    std::u16string units;
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    const CXString text(units.data(), static_cast<int>(units.size()));

    ByteBuffer bytes;
    if (ByteBuffer::ConvertHexBinaryStringToByteBuffer(text, bytes, false)) {
        const CXString back = bytes.getAsHexBinaryString();
        const std::size_t padding = units.size() % 2;
        check(static_cast<std::size_t>(back.GetLength()) == units.size() + padding);
        for (std::size_t i = 0; i < units.size(); ++i) {
            check(back[static_cast<int>(i + padding)] == upper(units[i]));
        }
    } else {
        check(bytes.empty());
    }

    Number::ConvertHexStringToDecimalInt64(text);
    const Number number(text, (mode & 1) != 0);
    const unsigned decimals = (mode >> 1) % 12;
    const double threshold = ((mode >> 5) % 4) * 0.25;
    number.GetWideStringValue(decimals, threshold, (mode & 0x40) != 0, (mode & 0x80) != 0,
                              (mode & 1) != 0);
    Number::Round(number.GetDoubleValue(), decimals, threshold);
    number.GetIntValue(threshold);

    if (size > sizeof(double)) {
        double raw = 0;
        std::memcpy(&raw, data + 1, sizeof raw);
        const double whole = std::trunc(raw);
        if (std::fabs(whole) < 0x1p62) {
            const double sign = whole < 0 ? -1.0 : 1.0;
            check(Number::Round(whole, 0, threshold) == (std::fabs(whole) + 1e-7) * sign);
        }
    }
    return 0;
}
