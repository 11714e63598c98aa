/*
 * Scrambles texts no longer than a fixed key by exclusive-or, and hands other texts to
 * LowerCaseUtf8Digest for hashing. Both scrambling forms go through one helper, the first
 * returning the raw bytes and the second their Base64 text. The two public hash variants differ
 * only in the provider flags they pass on. Nothing is kept between calls, so their order does not
 * matter.
 */
#include "protection/DataEncrypter.h"

#include "hosting/utilities/KelvoUtilities.h"
#include "platform/crypto/Crypt.h"
#include "protection/LowerCaseUtf8Digest.h"
#include "protection/ProtectionSettings.h"
#include "text/CPStringUtils.h"

#include <string_view>

namespace {

// The subtraction leaves out the terminating zero of the key string. The size is also the longest
// text that can be scrambled.
constexpr std::size_t kSimple1Size = sizeof protection_settings::kSimple1Key - 1;
constexpr std::size_t kSecurePrintSize = sizeof protection_settings::kSecurePrintKey - 1;
// Base64 of 20 bytes is 28 characters; the buffer has the original's room.
constexpr int kSecurePrintTextRoom = 30;
constexpr win::DWORD kBase64NoLineBreaks = 2;

// The text's UTF-8 bytes, each exclusive-or the key's byte at its index;
// empty when the text is longer than the key.
ByteBuffer scramble(const CXString& text, std::string_view key) {
    // The limit below counts UTF-8 bytes, not characters: an é uses up two bytes of the key.
    const std::string bytes = CPStringUtils::narrowToStdString(static_cast<const char16_t*>(text));
    ByteBuffer scrambled;
    if (bytes.size() > key.size()) {
        return scrambled;
    }
    scrambled.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        scrambled[i] = static_cast<unsigned char>(bytes[i] ^ key[i]);
    }
    return scrambled;
}

} // namespace

ByteBuffer DataEncrypter::EncryptStringWithKelvoSimple1(const CXString& text,
                                                        DataEncrypterDebugMode) {
    return scramble(text, std::string_view(protection_settings::kSimple1Key, kSimple1Size));
}

ByteBuffer DataEncrypter::DecryptStringWithKelvoSimple1(const CXString& text,
                                                        DataEncrypterDebugMode mode) {
    // Exclusive-or with the same key undoes itself: with a key byte of 0x13, 0x41 becomes 0x52 and
    // 0x52 becomes 0x41 again. The scrambled text passes through UTF-8 once more, so a character
    // stands for one byte only below 128.
    return EncryptStringWithKelvoSimple1(text, mode);
}

CXString
DataEncrypter::EncryptStringWithHazelControllerSecurePrintRequirements(const CXString& text) {
    if (text.IsEmpty()) {
        return {};
    }
    const ByteBuffer scrambled =
        scramble(text, std::string_view(protection_settings::kSecurePrintKey, kSecurePrintSize));
    win::WCHAR encoded[kSecurePrintTextRoom + 1] = {};
    int length = kSecurePrintTextRoom;
    // Empty text has already returned above, so an empty buffer here means that the text was
    // longer than the key.
    if (scrambled.empty() ||
        KelvoUtilities::Base64Encode(scrambled.data(), static_cast<int>(scrambled.size()), encoded,
                                     &length, kBase64NoLineBreaks) == 0) {
        return {};
    }
    return CXString(encoded, length);
}

ByteBuffer DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForTelemetry(
    const std::u16string& text) {
    return Get32ByteHashOfLowerCaseUtf8FromUnicodeString(text, win::CRYPT_VERIFYCONTEXT |
                                                                   win::CRYPT_MACHINE_KEYSET);
}

ByteBuffer DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForSecurePrint(
    const std::u16string& text) {
    return Get32ByteHashOfLowerCaseUtf8FromUnicodeString(text, win::CRYPT_VERIFYCONTEXT);
}

ByteBuffer DataEncrypter::Get32ByteHashOfLowerCaseUtf8FromUnicodeString(const std::u16string& text,
                                                                        win::DWORD providerFlags) {
    return LowerCaseUtf8Digest::compute(text, providerFlags);
}
