// The state, the derivation and the AES primitives of CorvaneEncryption; the
// whole operations are in CorvaneEncryptionOperations.cpp.
#include "protection/CorvaneEncryption.h"

#include "errors/ReportAndProcessCurrentException.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/kernel/LastError.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr win::DWORD kSha256Size = 32;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kIvSize = 16;
constexpr win::DWORD kBlock = 16;
constexpr char kHeaderMagic[] = "Salted__";
constexpr std::size_t kHeaderSize = 16;

// PLAINTEXTKEYBLOB of an AES-256 key: BLOBHEADER (type, version, reserved,
// algorithm), the key length, the key.
ByteBuffer plainTextKeyBlob(const ByteBuffer& key) {
    ByteBuffer blob;
    // Four single bytes, a four-byte algorithm and a four-byte length make 12, so a 32-byte key
    // gives a blob of 44 bytes.
    blob.reserve(12 + key.size());
    blob.push_back(win::PLAINTEXTKEYBLOB);
    blob.push_back(win::CUR_BLOB_VERSION);
    blob.push_back(0);
    blob.push_back(0);
    blob.append(ByteBuffer::createFromLongValue(static_cast<win::LONG>(win::CALG_AES_256)));
    blob.append(ByteBuffer::createFromLongValue(static_cast<win::LONG>(key.size())));
    blob.append(key);
    return blob;
}

} // namespace

// No salt is drawn here. AES_Initialize calls GetRandomSalt later because m_saltPresent is still
// false.
CorvaneEncryption::CorvaneEncryption(bool randomSalt, int iterationCount)
    : m_randomSaltRequested(randomSalt), m_renewSaltAfterOperation(true),
      m_iterationCount(iterationCount) {
    m_provider = GetCryptContext();
}

// The salt counts as present even when it is null or empty, so the derivation does not draw a
// random one in its place.
CorvaneEncryption::CorvaneEncryption(const unsigned char* salt, int length, int iterationCount)
    : m_saltPresent(true), m_iterationCount(iterationCount) {
    if (salt != nullptr && length >= 1) {
        std::memcpy(m_salt, salt, static_cast<std::size_t>(std::min(length, kSaltSize)));
    }
    m_provider = GetCryptContext();
}

CorvaneEncryption::CorvaneEncryption(int iterationCount, const win::WCHAR*)
    : m_randomSaltRequested(true), m_iterationCount(iterationCount) {
    m_provider = GetCryptContext();
    GetRandomSalt();
}

CorvaneEncryption::CorvaneEncryption(const CorvaneEncryption& other) {
    CopyStateFrom(other);
}

// The old handles must be released before CopyStateFrom overwrites them, or they would leak.
// Self-assignment is skipped because it would release the provider and then find none to copy.
CorvaneEncryption& CorvaneEncryption::operator=(const CorvaneEncryption& other) {
    if (this != &other) {
        DestroyHash();
        DestroyKey();
        DestroyProvider();
        CopyStateFrom(other);
    }
    return *this;
}

// Hash and key belong to the provider, so they are destroyed before it is released.
CorvaneEncryption::~CorvaneEncryption() {
    DestroyHash();
    DestroyKey();
    DestroyProvider();
}

// Key, IV and pending plaintext travel with m_initialized, so a copy made between two pieces can
// continue the operation on its own.
void CorvaneEncryption::CopyStateFrom(const CorvaneEncryption& other) {
    m_initialized = other.m_initialized;
    m_randomSaltRequested = other.m_randomSaltRequested;
    m_saltPresent = other.m_saltPresent;
    m_error = other.m_error;
    m_renewSaltAfterOperation = other.m_renewSaltAfterOperation;
    m_discardSaltAppend = other.m_discardSaltAppend;
    std::memcpy(m_salt, other.m_salt, sizeof m_salt);
    m_recordedSalt = other.m_recordedSalt;
    m_keyBytes = other.m_keyBytes;
    m_ivBytes = other.m_ivBytes;
    m_pendingPlaintext = other.m_pendingPlaintext;
    m_iterationCount = other.m_iterationCount;
    // Handles are never shared: the copy has a provider of its own when the
    // original has one; keys and hashes exist only within one call.
    m_provider = other.m_provider != 0 ? GetCryptContext() : 0;
    m_key = 0;
    m_hash = 0;
}

// A null or empty argument leaves m_randomSaltRequested as it was, so an object that wanted a
// random salt still draws one. Three bytes give a salt of those three and five zeros.
void CorvaneEncryption::SetSalt(void* bytes, int length) {
    std::memset(m_salt, 0, sizeof m_salt);
    m_saltPresent = false;
    if (bytes != nullptr && length >= 1) {
        std::memcpy(m_salt, bytes, static_cast<std::size_t>(std::min(length, kSaltSize)));
        m_saltPresent = true;
        m_randomSaltRequested = false;
    }
}

bool CorvaneEncryption::SetSalt(ByteBuffer& salt) {
    m_recordedSalt = salt;
    return !m_recordedSalt.empty();
}

bool CorvaneEncryption::GetSalt(ByteBuffer& salt) {
    salt = m_recordedSalt;
    return !salt.empty();
}

void CorvaneEncryption::GetSaltValueUsedForEncryption(ByteBuffer& out) {
    out.assign(m_salt, m_salt + kSaltSize);
}

void CorvaneEncryption::SetToDiscardSaltAppendIfOptionalSaltSpecified(bool discard) {
    m_discardSaltAppend = discard;
}

win::DWORD CorvaneEncryption::GetError(bool reset) {
    const win::DWORD error = m_error;
    if (reset) {
        m_error = 0;
    }
    return error;
}

// Clearing m_initialized makes the next operation derive its key again. A renewal touches only
// m_salt, so GetSalt still answers the salt of the finished operation while
// GetSaltValueUsedForEncryption gives zeros.
void CorvaneEncryption::Cleanup() {
    DestroyHash();
    DestroyKey();
    DestroyProvider();
    m_initialized = false;
    if (m_renewSaltAfterOperation) {
        std::memset(m_salt, 0, sizeof m_salt);
        m_randomSaltRequested = true;
        m_saltPresent = false;
    }
}

// A successful draw cancels the request, so calling this again before Cleanup keeps the same salt.
// After a failure the request stands and the next call tries again.
void CorvaneEncryption::GetRandomSalt() {
    if (!m_randomSaltRequested) {
        return;
    }
    std::memset(m_salt, 0, sizeof m_salt);
    if (win::CryptGenRandom(m_provider, kSaltSize, m_salt) != win::FALSE) {
        m_randomSaltRequested = false;
        m_saltPresent = true;
    } else {
        m_saltPresent = false;
    }
}

void CorvaneEncryption::DestroyKey() {
    std::uint64_t key = m_key;
    DestroyKey(key);
    m_key = static_cast<win::HCRYPTKEY>(key);
}

void CorvaneEncryption::DestroyKey(std::uint64_t& key) {
    if (key != 0) {
        win::CryptDestroyKey(static_cast<win::HCRYPTKEY>(key));
        key = 0;
    }
}

void CorvaneEncryption::DestroyHash() {
    if (m_hash != 0) {
        win::CryptDestroyHash(m_hash);
        m_hash = 0;
    }
}

void CorvaneEncryption::DestroyProvider() {
    if (m_provider != 0) {
        win::CryptReleaseContext(m_provider, 0);
        m_provider = 0;
    }
}

// CRYPT_VERIFYCONTEXT asks for a temporary context without a stored key container, which is enough
// because the keys are imported from bytes. The other methods take a result of 0 to mean that
// there is no provider.
win::HCRYPTPROV CorvaneEncryption::GetCryptContext() {
    win::HCRYPTPROV provider = 0;
    if (win::CryptAcquireContextW(&provider, nullptr, win::MS_ENH_RSA_AES_PROV_W, win::PROV_RSA_AES,
                                  win::CRYPT_VERIFYCONTEXT) == win::FALSE) {
        return 0;
    }
    return provider;
}

bool CorvaneEncryption::GenerateKeyAndIV(ByteBuffer& passPhrase, ByteBuffer& salt,
                                         int iterationCount) {
    // The loop below runs on the sizes of these two, so full values left from an earlier
    // derivation would end it before anything was hashed.
    m_keyBytes.clear();
    m_ivBytes.clear();
    DestroyHash();
    m_error = 0;
    // This failure leaves m_error at 0, since no platform call was made, and keeps the previously
    // recorded salt.
    if (m_provider == 0 || passPhrase.empty()) {
        return false;
    }
    m_recordedSalt = salt;
    ByteBuffer phraseAndSalt = passPhrase;
    phraseAndSalt.append(salt);

    ByteBuffer digest;
    // The first pass has an empty digest, so it hashes phrase and salt alone and its 32 bytes fill
    // the whole key. The second pass puts that digest in front and supplies the 16 IV bytes, so a
    // successful derivation takes exactly two passes.
    while (m_keyBytes.size() < kKeySize || m_ivBytes.size() < kIvSize) {
        ByteBuffer data = digest;
        data.append(phraseAndSalt);
        win::DWORD size = kSha256Size;
        digest.assign(kSha256Size, 0);
        bool hashed =
            win::CryptCreateHash(m_provider, win::CALG_SHA_256, 0, 0, &m_hash) != win::FALSE &&
            win::CryptHashData(m_hash, data.data(), data.getDword(), 0) != win::FALSE &&
            win::CryptGetHashParam(m_hash, win::HP_HASHVAL, digest.data(), &size, 0) != win::FALSE;
        // Further rounds go to the block's hash after its value was read, which
        // the provider refuses: counts above 1 fail with NTE_BAD_HASH_STATE.
        for (int round = 1; hashed && round < iterationCount; ++round) {
            hashed = win::CryptHashData(m_hash, digest.data(), size, 0) != win::FALSE &&
                     win::CryptHashData(m_hash, phraseAndSalt.data(), phraseAndSalt.getDword(),
                                        0) != win::FALSE;
        }
        if (!hashed) {
            // The error is read before DestroyHash, whose own platform call may overwrite it.
            m_error = win::GetLastError();
            DestroyHash();
            return false;
        }
        DestroyHash();
        if (m_keyBytes.empty()) {
            m_keyBytes = digest;
        } else {
            m_ivBytes.assign(digest.begin(), digest.begin() + kIvSize);
        }
    }
    return true;
}

bool CorvaneEncryption::AES_Initialize(unsigned char* passPhrase, int length, bool, bool) {
    try {
        // Once the object is initialised, the pass phrase given is ignored and the derived key
        // stays in force until Cleanup.
        if (m_initialized) {
            return true;
        }
        if (!m_saltPresent) {
            GetRandomSalt();
        }
        ByteBuffer phrase;
        if (passPhrase != nullptr && length > 0) {
            phrase.assign(passPhrase, passPhrase + length);
        }
        ByteBuffer salt(m_salt, kSaltSize);
        m_initialized = GenerateKeyAndIV(phrase, salt, m_iterationCount);
        return m_initialized;
    } catch (...) {
        DebugContextReference location(__FILE__, __LINE__, "CorvaneEncryption::AES_Initialize",
                                       KC_UTILDLL);
        reportAndProcessCurrentException(location);
        return m_initialized;
    }
}

// Each call imports afresh because a CryptoAPI key handle carries the CBC chaining state from one
// use to the next; a new handle starts from the derived IV.
win::HCRYPTKEY CorvaneEncryption::ImportDerivedKey() {
    const ByteBuffer blob = plainTextKeyBlob(m_keyBytes);
    const win::DWORD mode = win::CRYPT_MODE_CBC;
    const win::DWORD padding = win::PKCS5_PADDING;
    win::HCRYPTKEY key = 0;
    if (win::CryptImportKey(m_provider, blob.data(), blob.getDword(), 0, 0, &key) == win::FALSE) {
        return 0;
    }
    m_error = 0;
    if (win::CryptSetKeyParam(key, win::KP_MODE, reinterpret_cast<const win::BYTE*>(&mode), 0) ==
            win::FALSE ||
        win::CryptSetKeyParam(key, win::KP_PADDING, reinterpret_cast<const win::BYTE*>(&padding),
                              0) == win::FALSE ||
        win::CryptSetKeyParam(key, win::KP_IV, m_ivBytes.data(), 0) == win::FALSE) {
        // AES_Decrypt reads the last error after this returns, so the value is saved across the
        // destruction of the key and then set again.
        const win::DWORD error = win::GetLastError();
        win::CryptDestroyKey(key);
        win::SetLastError(error);
        return 0;
    }
    return key;
}

bool CorvaneEncryption::AES_Encrypt(ByteBuffer& in, ByteBuffer& out, bool header, bool final,
                                    bool reserve) {
    return AES_Encrypt(in.data(), static_cast<int>(in.size()), out, header, final, reserve);
}

// The success flag is dropped here. An empty result can mean a failure, but also a non-final piece
// accepted without a header.
ByteBuffer CorvaneEncryption::AES_Encrypt(ByteBuffer& in, bool header, bool final, bool reserve) {
    ByteBuffer out;
    AES_Encrypt(in, out, header, final, reserve);
    return out;
}

bool CorvaneEncryption::AES_Encrypt(unsigned char* data, int length, ByteBuffer& out, bool header,
                                    bool final, bool reserve) {
    // out is emptied before data is read, so data must not point into it.
    out.clear();
    DestroyHash();
    DestroyKey();
    const std::size_t count = data != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0;
    // A one-piece operation encrypts the caller's data straight into out; the
    // pieces of a longer one wait in the pending plaintext.
    const bool direct = final && m_pendingPlaintext.empty();
    if (!direct) {
        m_pendingPlaintext.insert(m_pendingPlaintext.end(), data, data + count);
    }
    const unsigned char* plain = direct ? data : m_pendingPlaintext.data();
    const std::size_t plainSize = direct ? count : m_pendingPlaintext.size();
    // Failures before the real encryption keep the data: a direct call's bytes move into the
    // pending plaintext, where other calls have already put theirs. A repeated final call must
    // therefore not pass the same bytes again.
    const auto keepPending = [&] {
        if (direct) {
            m_pendingPlaintext.insert(m_pendingPlaintext.end(), data, data + count);
        }
        return false;
    };
    // Padding adds up to 16 bytes and the rounding below up to 15 more, so 32 bytes of headroom
    // keep the 32-bit sizes from wrapping.
    if (m_keyBytes.empty() || plainSize > UINT32_MAX - 2 * kBlock) {
        return keepPending();
    }
    m_key = ImportDerivedKey();
    if (m_key == 0) {
        return keepPending();
    }
    // With a null buffer CryptEncrypt only reports the size needed. For a final call that includes
    // the padding: 20 bytes need 32, and 16 bytes also need 32 because a full block of padding is
    // added.
    win::DWORD cipherSize = static_cast<win::DWORD>(plainSize);
    if (win::CryptEncrypt(m_key, 0, final ? win::TRUE : win::FALSE, 0, nullptr, &cipherSize, 0) ==
        win::FALSE) {
        DestroyKey();
        return keepPending();
    }
    cipherSize = (cipherSize + kBlock - 1) / kBlock * kBlock;
    const std::size_t offset = header ? kHeaderSize : 0;
    if (header) {
        out.reserve(kHeaderSize + cipherSize);
        out.insert(out.end(), kHeaderMagic, kHeaderMagic + 8);
        // The salt field is zero-filled first, so a recorded salt shorter than eight bytes still
        // gives a header of 16.
        out.resize(kHeaderSize, 0);
        std::memcpy(out.data() + 8, m_recordedSalt.data(),
                    std::min<std::size_t>(8, m_recordedSalt.size()));
        // The reserved bytes are zeros that hold the place of the ciphertext: a first piece of 20
        // bytes gives 16 + 32 = 48 bytes.
        if (!final && reserve) {
            out.resize(kHeaderSize + cipherSize, 0);
        }
    }
    if (!final) {
        DestroyKey();
        return true;
    }
    out.reserve(offset + cipherSize);
    // CryptEncrypt works in place, so the plaintext goes behind the header and the buffer is then
    // stretched to the ciphertext size. With 20 bytes and a header, the plaintext fills offsets 16
    // to 35 of a 48-byte buffer.
    out.insert(out.end(), plain, plain + plainSize);
    out.resize(offset + cipherSize, 0);
    win::DWORD produced = static_cast<win::DWORD>(plainSize);
    const bool encrypted = win::CryptEncrypt(m_key, 0, win::TRUE, 0, out.data() + offset, &produced,
                                             cipherSize) != win::FALSE;
    // From here on the pending data is dropped even when the encryption failed, and plain may no
    // longer be used.
    m_pendingPlaintext.clear();
    DestroyKey();
    if (!encrypted) {
        out.clear();
    }
    return !out.empty();
}

bool CorvaneEncryption::AES_Decrypt(unsigned char* data, int length, ByteBuffer& out, bool,
                                    bool final) {
    out.clear();
    if (m_keyBytes.empty()) {
        return false;
    }
    DestroyKey();
    m_key = ImportDerivedKey();
    if (m_key == 0) {
        m_error = win::GetLastError();
        return false;
    }
    if (data != nullptr && length > 0) {
        out.assign(data, data + length);
    }
    // size goes in as the ciphertext length and comes back as the plaintext length, which the last
    // resize applies: 32 bytes holding a 20-byte message shrink to 20.
    win::DWORD size = out.getDword();
    // An empty message still goes to the provider, which refuses a final one.
    unsigned char nothing = 0;
    unsigned char* start = out.empty() ? &nothing : out.data();
    const bool decrypted =
        win::CryptDecrypt(m_key, 0, final ? win::TRUE : win::FALSE, 0, start, &size) != win::FALSE;
    DestroyKey();
    // ImportDerivedKey has set m_error to 0, so GetError does not report a refused decryption such
    // as one with bad padding.
    if (!decrypted) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

bool CorvaneEncryption::AES_Decrypt(ByteBuffer& in, ByteBuffer& out, bool flag, bool final) {
    return AES_Decrypt(in.data(), static_cast<int>(in.size()), out, flag, final);
}

ByteBuffer CorvaneEncryption::AES_Decrypt(ByteBuffer& in, bool flag, bool final) {
    ByteBuffer out;
    AES_Decrypt(in, out, flag, final);
    return out;
}
