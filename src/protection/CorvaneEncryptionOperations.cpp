// The whole operations of CorvaneEncryption: strings, byte buffers in pieces
// and the self-test.
#include "errors/ReportAndProcessCurrentException.h"
#include "logging/DebugLoggingCategories.h"
#include "protection/AnsiText.h"
#include "protection/CorvaneEncryption.h"
#include "protection/ProtectionSettings.h"

#include <cstring>

namespace {

constexpr int kHeaderSize = 16;
constexpr win::DWORD kNoUnicodeTranslation = 1113; // ERROR_NO_UNICODE_TRANSLATION

bool beginsWithHeader(const unsigned char* data, int length) {
    // The length test comes before memcmp so that a short buffer is not read past its end. A bare
    // header of 16 bytes with nothing behind it counts too.
    return data != nullptr && length >= kHeaderSize && std::memcmp(data, "Salted__", 8) == 0;
}

// A pointer for a buffer's bytes that is never null, so an empty buffer reads
// as zero bytes of data rather than as no data at all.
unsigned char* bytesOf(ByteBuffer& buffer) {
    static unsigned char nothing = 0;
    return buffer.empty() ? &nothing : buffer.data();
}

void reportCaught(const char* function, int line) {
    DebugContextReference location(__FILE__, static_cast<std::uint32_t>(line), function,
                                   KC_UTILDLL);
    reportAndProcessCurrentException(location);
}

} // namespace

int CorvaneEncryption::TakeSaltFromHeader(const unsigned char* data, int length) {
    if (!beginsWithHeader(data, length)) {
        return 0;
    }
    // A salt fixed by the caller wins over the one in the container, yet the header is skipped
    // either way. Marking the salt present keeps AES_Initialize from drawing a random one over it,
    // so this method has to run first.
    if (m_randomSaltRequested) {
        std::memcpy(m_salt, data + 8, kSaltSize);
        m_randomSaltRequested = false;
        m_saltPresent = true;
    }
    return kHeaderSize;
}

ByteBuffer CorvaneEncryption::EncryptString(const CXString& passPhrase, CXString& text) {
    ByteBuffer result;
    try {
        ByteBuffer phrase;
        ByteBuffer plain;
        // Both conversions come before any salt or key is touched, so unrepresentable text leaves
        // the object ready for another try.
        if (!AnsiText::toBytes(passPhrase, phrase) || !AnsiText::toBytes(text, plain)) {
            m_error = kNoUnicodeTranslation;
            return result;
        }
        GetRandomSalt();
        if (AES_Initialize(phrase.data(), static_cast<int>(phrase.size()), false, false)) {
            // Header and final together give the whole container at once: 16 bytes of text become
            // 32 of ciphertext, 48 with the header.
            AES_Encrypt(bytesOf(plain), static_cast<int>(plain.size()), result, true, true, true);
            // Cleanup runs even when AES_Encrypt answered false, but not after a failed
            // derivation, which leaves the provider in place.
            Cleanup();
        }
    } catch (...) {
        reportCaught("CorvaneEncryption::EncryptString", __LINE__);
        result.clear();
    }
    return result;
}

ByteBuffer CorvaneEncryption::DecryptString(const CXString& passPhrase, ByteBuffer& data) {
    ByteBuffer result;
    try {
        ByteBuffer phrase;
        if (!AnsiText::toBytes(passPhrase, phrase)) {
            m_error = kNoUnicodeTranslation;
            return result;
        }
        const int length = static_cast<int>(data.size());
        const int skip = TakeSaltFromHeader(data.data(), length);
        if (AES_Initialize(phrase.data(), static_cast<int>(phrase.size()), false, false)) {
            // Data without a header has a skip of 0 and is taken whole as ciphertext under the
            // object's own salt. A 48-byte container passes on its last 32 bytes.
            AES_Decrypt(bytesOf(data) + skip, length - skip, result, false, true);
            Cleanup();
        }
    } catch (...) {
        reportCaught("CorvaneEncryption::DecryptString", __LINE__);
        result.clear();
    }
    return result;
}

bool CorvaneEncryption::EncryptByteBuffer(unsigned char* data, int length, ByteBuffer& out,
                                          CXString& passPhrase, bool final) {
    out.clear();
    if (data == nullptr) {
        return false;
    }
    // This is read before AES_Initialize sets m_initialized, because the same flag later asks for
    // the header. Two pieces of 10 bytes thus give 16 header bytes first, then 32 bytes of
    // ciphertext for all 20.
    const bool first = !m_initialized;
    if (first) {
        ByteBuffer phrase;
        if (!AnsiText::toBytes(passPhrase, phrase)) {
            m_error = kNoUnicodeTranslation;
            return false;
        }
        GetRandomSalt();
        if (!AES_Initialize(phrase.data(), static_cast<int>(phrase.size()), false, false)) {
            return false;
        }
    }
    const bool encrypted = AES_Encrypt(data, length, out, first, final, false);
    if (final) {
        Cleanup();
    }
    return encrypted;
}

bool CorvaneEncryption::EncryptByteBuffer(ByteBuffer& in, ByteBuffer& out, CXString& passPhrase,
                                          bool final) {
    // bytesOf keeps an empty buffer from being refused as null, so an empty final piece can flush
    // the plaintext still pending.
    return EncryptByteBuffer(bytesOf(in), static_cast<int>(in.size()), out, passPhrase, final);
}

bool CorvaneEncryption::DecryptWithPassPhraseBytes(unsigned char* data, int length, ByteBuffer& out,
                                                   ByteBuffer& passPhrase, bool final) {
    bool decrypted = false;
    try {
        if (!m_initialized) {
            // The header is looked for only in the piece that starts an operation, so that piece
            // must hold all 16 bytes; a shorter one is handed on as ciphertext.
            const int skip = TakeSaltFromHeader(data, length);
            data += skip;
            length -= skip;
            if (!AES_Initialize(passPhrase.data(), static_cast<int>(passPhrase.size()), false,
                                false)) {
                return false;
            }
        }
        decrypted = AES_Decrypt(data, length, out, false, final);
        if (final) {
            Cleanup();
        }
    } catch (...) {
        reportCaught("CorvaneEncryption::DecryptByteBuffer", __LINE__);
    }
    return decrypted;
}

// The phrase bytes go to the derivation as they are, without the code page conversion of the text
// form.
bool CorvaneEncryption::DecryptByteBuffer(unsigned char* data, int length, ByteBuffer& out,
                                          ByteBuffer& passPhraseBytes, bool final) {
    out.clear();
    if (data == nullptr || length < 0) {
        return false;
    }
    return DecryptWithPassPhraseBytes(data, length, out, passPhraseBytes, final);
}

bool CorvaneEncryption::DecryptByteBuffer(unsigned char* data, int length, ByteBuffer& out,
                                          CXString& passPhrase, bool final) {
    out.clear();
    if (data == nullptr || length < 0) {
        return false;
    }
    ByteBuffer phrase;
    try {
        // The phrase is converted on each call although only the first one uses it, so a later
        // piece fails too when its phrase cannot be represented.
        if (!AnsiText::toBytes(passPhrase, phrase)) {
            m_error = kNoUnicodeTranslation;
            return false;
        }
    } catch (...) {
        reportCaught("CorvaneEncryption::DecryptByteBuffer", __LINE__);
        return false;
    }
    return DecryptWithPassPhraseBytes(data, length, out, phrase, final);
}

bool CorvaneEncryption::DecryptByteBuffer(ByteBuffer& in, ByteBuffer& out, CXString& passPhrase,
                                          bool final) {
    return DecryptByteBuffer(bytesOf(in), static_cast<int>(in.size()), out, passPhrase, final);
}

bool CorvaneEncryption::SelfTest() {
    using protection_settings::kSelfTestContainer;
    ByteBuffer container(kSelfTestContainer, sizeof kSelfTestContainer);
    CXString passPhrase(protection_settings::kSelfTestPassPhrase);

    // Whatever operation the object was in, the test starts afresh with the
    // container's salt and a provider of its own.
    Cleanup();
    m_provider = GetCryptContext();
    if (m_provider == 0) {
        return false;
    }
    // A given salt cancels the random one, which makes the encryption below repeatable and lets
    // its output be compared byte for byte.
    SetSalt(container.data() + 8, kSaltSize);
    const ByteBuffer plain = DecryptString(passPhrase, container);
    if (plain.empty()) {
        return false;
    }
    // DecryptString ended with Cleanup, which released the provider and may have zeroed the salt,
    // so both are set up again. The closing encryption releases this provider too, so the object
    // cannot perform a further operation after the test.
    SetSalt(container.data() + 8, kSaltSize);
    m_provider = GetCryptContext();
    if (m_provider == 0) {
        return false;
    }
    ByteBuffer plainCopy = plain;
    ByteBuffer out;
    const bool encrypted = EncryptByteBuffer(plainCopy, out, passPhrase, true);
    return encrypted && out == container;
}
