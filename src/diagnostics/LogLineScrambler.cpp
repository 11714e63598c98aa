/*
 * Scrambles a line by escaping, XOR with a repeating key and Base64, and undoes the three steps in
 * reverse order. Both directions read the one process-wide key held by key(), so a line comes back
 * only under the key that scrambled it.
 */
#include "diagnostics/LogLineScrambler.h"

#include "diagnostics/LogFileText.h"
#include "hosting/utilities/KelvoUtilities.h"

#include <vector>

namespace {

// 44 printable ASCII characters; the default of the setting.
constexpr const char16_t* kBuiltInKey = u"Kv7#qLp2!Zr9@Xw4$Tn8%Bm1^Hc6&Jd3*Fs5(Gy0)Qe+";

} // namespace

CXString& LogLineScrambler::key() {
    // Built on the first call; returning a reference lets the setters replace the key in place.
    static CXString current(kBuiltInKey);
    return current;
}

bool LogLineScrambler::SetScrambleKey(const CXString& newKey) {
    if (newKey.IsEmpty()) {
        return false;
    }
    // The whole key is checked before it is stored. Being non-empty keeps the modulo by its length
    // valid, and staying below 0x80 keeps each XOR result within one byte.
    for (int i = 0; i < newKey.GetLength(); ++i) {
        if (newKey[i] < 0x20 || newKey[i] > 0x7E) {
            return false;
        }
    }
    key() = newKey;
    return true;
}

void LogLineScrambler::ResetScrambleKey() {
    key() = CXString(kBuiltInKey);
}

CXString LogLineScrambler::GetScrambleKey() {
    return key();
}

CXString LogLineScrambler::Scramble(const CXString& line) {
    if (line.IsEmpty()) {
        return CXString();
    }
    // Escaping must come first, since the mask below keeps only the low byte of a unit.
    const CXString escaped = LogFileText::EscapeAboveLatin1(line);
    const CXString scrambleKey = key();
    const int keyLength = scrambleKey.GetLength();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(escaped.GetLength()));
    for (int i = 0; i < escaped.GetLength(); ++i) {
        // XOR is its own inverse: 0x41 with key character 0x4B gives 0x0A, and 0x0A with 0x4B
        // gives 0x41 again.
        bytes[static_cast<std::size_t>(i)] =
            static_cast<unsigned char>((escaped[i] ^ scrambleKey[i % keyLength]) & 0xFF);
    }
    const int sourceLength = static_cast<int>(bytes.size());
    int capacity = KelvoUtilities::Base64EncodeGetRequiredLength(sourceLength, 0);
    CXString encoded;
    win::WCHAR* buffer = encoded.GetBuffer(capacity);
    if (KelvoUtilities::Base64Encode(bytes.data(), sourceLength, buffer, &capacity, 0) == 0) {
        // A failed encoding ends as an empty text instead of unset buffer contents.
        capacity = 0;
    }
    encoded.ReleaseBuffer(capacity);
    return encoded;
}

CXString LogLineScrambler::Unscramble(const CXString& scrambled) {
    const int sourceLength = scrambled.GetLength();
    int capacity = KelvoUtilities::Base64DecodeGetRequiredLength(sourceLength);
    if (capacity <= 0) {
        return CXString();
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(capacity));
    if (KelvoUtilities::Base64Decode(scrambled, sourceLength, bytes.data(), &capacity) == 0) {
        return CXString();
    }
    const CXString scrambleKey = key();
    const int keyLength = scrambleKey.GetLength();
    CXString units;
    win::WCHAR* buffer = units.GetBuffer(capacity);
    // The loop runs to the capacity as Base64Decode left it, not to the size first reserved.
    for (int i = 0; i < capacity; ++i) {
        buffer[i] = static_cast<win::WCHAR>(
            (bytes[static_cast<std::size_t>(i)] ^ scrambleKey[i % keyLength]) & 0xFF);
    }
    units.ReleaseBuffer(capacity);
    return LogFileText::UnescapeAboveLatin1(units);
}
