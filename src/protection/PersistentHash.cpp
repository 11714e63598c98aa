/*
 * Takes the first 16 bytes of a text's lower-case digest, writes them as a braced GUID, and has
 * the platform parse and print that GUID before the braces are dropped. The layout decides both
 * the byte order and the letter case of the result. A failure at the digest, the parsing or the
 * printing gives empty text.
 */
#include "protection/PersistentHash.h"

#include "platform/WinError.h"
#include "platform/com/Guids.h"
#include "platform/crypto/Crypt.h"
#include "protection/LowerCaseUtf8Digest.h"

#include <algorithm>
#include <array>

namespace {

// The order in which the digest's first 16 bytes are written: the compatible
// layout reads Data1, Data2 and Data3 little-endian, as a GUID's bytes are.
constexpr std::array<int, 16> kCompatibleOrder = {3, 2, 1,  0,  5,  4,  7,  6,
                                                  8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::array<int, 16> kNaturalOrder = {0, 1, 2,  3,  4,  5,  6,  7,
                                               8, 9, 10, 11, 12, 13, 14, 15};

// Each entry of the order names the digest byte to write next. A digest starting 12 34 56 78
// starts "{78563412-" in the compatible order and "{12345678-" in the natural one.
std::u16string bracedText(const ByteBuffer& digest, const std::array<int, 16>& order) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text = u"{";
    for (std::size_t i = 0; i < order.size(); ++i) {
        const unsigned char byte = digest[static_cast<std::size_t>(order[i])];
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
        // Hyphens after the 4th, 6th, 8th and 10th byte give the groups of 8, 4, 4, 4 and 12
        // digits that CLSIDFromString accepts.
        if (i == 3 || i == 5 || i == 7 || i == 9) {
            text += u'-';
        }
    }
    text += u'}';
    return text;
}

} // namespace

std::u16string
PersistentHash::ComputeCSharpCompatiblePersistentHashStringForString(const std::u16string& text) {
    return ComputePersistentHashStringForString(text, CSharpCompatible);
}

std::u16string PersistentHash::ComputePersistentHashStringForString(const std::u16string& text,
                                                                    HashCompatibility layout) {
    const ByteBuffer digest =
        LowerCaseUtf8Digest::compute(text, win::CRYPT_VERIFYCONTEXT | win::CRYPT_MACHINE_KEYSET);
    // The orders index bytes 0 to 15, so a shorter digest, such as the empty one of a failed hash,
    // must stop here.
    if (digest.size() < 16) {
        return {};
    }
    const std::u16string braced =
        bracedText(digest, layout == CSharpCompatible ? kCompatibleOrder : kNaturalOrder);
    win::GUID guid{};
    win::WCHAR printed[win::kGuidStringSize] = {};
    // StringFromGUID2 returns the number of characters written with the terminator, hence the
    // comparison with the full buffer size.
    if (win::CLSIDFromString(braced.c_str(), &guid) != win::S_OK ||
        win::StringFromGUID2(guid, printed, win::kGuidStringSize) != win::kGuidStringSize) {
        return {};
    }
    // The printed form is upper case; the other layouts keep lower case. Only
    // hexadecimal letters occur, so ASCII case suffices.
    std::u16string result;
    result.reserve(win::kGuidStringLength - 2);
    for (int i = 0; i < win::kGuidStringLength; ++i) {
        char16_t ch = printed[i];
        if (ch == u'{' || ch == u'}') {
            continue;
        }
        if (layout != CSharpCompatible && ch >= u'A' && ch <= u'F') {
            ch = static_cast<char16_t>(ch - u'A' + u'a');
        }
        result += ch;
    }
    return result;
}
