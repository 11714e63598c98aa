// Decodes arbitrary UTF-16 text as Base64, through KelvoUtilities and through
// CXString: no crash and no over-read, the two agree, a measuring call reports
// the same size, and the bytes survive encoding and decoding again.
#include "hosting/utilities/KelvoUtilities.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

std::vector<unsigned char> decode(const char16_t* text, int length) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    int size = length;
    const int result = KelvoUtilities::Base64Decode(text, length, bytes.data(), &size);
    check(result == 1 && size <= length);
    bytes.resize(static_cast<std::size_t>(size));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the input's units on the heap, no terminator, so any over-read shows.
    if (size < 2) {
        return 0;
    }
    std::vector<char16_t> units(size / 2);
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    const int length = static_cast<int>(units.size());

    const std::vector<unsigned char> bytes = decode(units.data(), length);
    int measured = 0;
    check(KelvoUtilities::Base64Decode(units.data(), length, nullptr, &measured) == 0);
    check(measured == static_cast<int>(bytes.size()));

    CXString text(units.data(), length);
    const ByteBuffer binary = text.Base64DecodeAsBinaryData();
    check(std::vector<unsigned char>(binary.begin(), binary.end()) == bytes);
    const CXString asText = text.Base64DecodeAsUnicodeString();
    check(asText.GetLength() <= static_cast<int>((bytes.size() + 1) / 2));

    CXString encoded = CXString::Base64EncodeBinaryData(binary, 0);
    check(encoded.Base64DecodeAsBinaryData() == binary);
    return 0;
}
