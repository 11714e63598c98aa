/*
 * Imports AES-256 keys from plain-text blobs and runs CBC encryption and decryption with them
 * through OpenSSL. CryptImportKey checks the blob, builds a KeyObject and puts it in the process
 * handle table, where the other calls find it by its handle. CryptEncrypt and CryptDecrypt pass
 * the caller's buffer to that object, which handles lengths and padding and lets run drive EVP.
 * The object carries the chaining state between calls, so the pieces of one message must come in
 * order; a successful final call ends the chain.
 */
#include "platform/WinError.h"
#include "platform/crypto/Crypt.h"
#include "platform/crypto/CryptObjects.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace win {
namespace crypto {
namespace {

constexpr DWORD kBlock = 16;
constexpr DWORD kKeySize = 32;
// BLOBHEADER (8 bytes), the key length (4), the key.
constexpr DWORD kBlobHeaderSize = 8;
constexpr DWORD kPlainTextBlobSize = kBlobHeaderSize + 4 + kKeySize;
// EVP takes int lengths: longer runs go in pieces of whole blocks.
constexpr DWORD kLargestPiece = 1u << 30;

// Fetched once, on the first call, and kept for the life of the process. A failed fetch is kept
// too, as null, so run has to check for it.
const EVP_CIPHER* aes256Cbc() noexcept {
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    return cipher;
}

// Little-endian and byte by byte, so the pointer need not be aligned: the hex bytes 20 00 00 00
// give 32.
DWORD readDword(const BYTE* bytes) noexcept {
    return DWORD{bytes[0]} | DWORD{bytes[1]} << 8 | DWORD{bytes[2]} << 16 | DWORD{bytes[3]} << 24;
}

// An AES-256 key in CBC mode. The padding is done here, not by EVP, so that
// every call works in place on whole blocks as CryptoAPI's does; EVP keeps the
// chaining between the calls of one message.
class KeyObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::CryptKey;

    explicit KeyObject(const BYTE* key) noexcept : HandleObject(kKind) {
        std::memcpy(key_, key, kKeySize);
    }
    // OPENSSL_cleanse, because a plain memset on memory about to be freed may be optimized away.
    // The context is null if start failed, which EVP_CIPHER_CTX_free accepts.
    ~KeyObject() override {
        EVP_CIPHER_CTX_free(context_);
        OPENSSL_cleanse(key_, sizeof key_);
    }

    // Kept out of the constructor, which could not report a failed allocation. Call it once,
    // before the first encrypt or decrypt.
    bool start() noexcept { return (context_ = EVP_CIPHER_CTX_new()) != nullptr; }

    // Reads 16 bytes from the caller. Without the restart, a context in mid-message would go on
    // from its old chaining block and ignore the new IV.
    void setIv(const BYTE* iv) noexcept {
        std::memcpy(iv_, iv, kBlock);
        restart();
    }
    // Leaves the context and the IV alone: run sees a changed direction next time and sets the
    // context up again from key_ and iv_.
    void restart() noexcept { direction_ = Direction::None; }

    BOOL encrypt(bool final, BYTE* data, DWORD* dataLength, DWORD bufferLength) noexcept {
        const DWORD length = *dataLength;
        // The padded size must still fit a DWORD: for a length of 0xFFFFFFF0 the sum below would
        // wrap to 0.
        if (final && length > UINT32_MAX - kBlock) {
            return fail(NTE_BAD_LEN);
        }
        // A final call adds 1 to 16 bytes, a whole block when the length is already even: 20 gives
        // 32, 16 gives 32, 0 gives 16.
        const DWORD output = final ? (length / kBlock + 1) * kBlock : length;
        // A size question is answered for any length: a caller gathering
        // pieces asks before it has whole blocks.
        if (data == nullptr) {
            *dataLength = output;
            return TRUE;
        }
        if (!final && length % kBlock != 0) {
            return fail(NTE_BAD_DATA);
        }
        // Checked before data is touched, so the caller can repeat the call with a buffer of the
        // size handed back.
        if (bufferLength < output) {
            *dataLength = output;
            return fail(ERROR_MORE_DATA);
        }
        if (final) {
            std::memset(data + length, static_cast<int>(output - length), output - length);
        }
        if (!run(Direction::Encrypt, data, output)) {
            return fail(NTE_FAIL);
        }
        if (final) {
            restart();
        }
        *dataLength = output;
        return TRUE;
    }

    BOOL decrypt(bool final, BYTE* data, DWORD* dataLength) noexcept {
        const DWORD length = *dataLength;
        // A final call needs at least one block, because the padding length is read from the last
        // byte.
        if (length % kBlock != 0 || (final && length == 0)) {
            return fail(NTE_BAD_DATA);
        }
        if (data == nullptr) {
            return TRUE;
        }
        if (!run(Direction::Decrypt, data, length)) {
            return fail(NTE_FAIL);
        }
        if (!final) {
            return TRUE;
        }
        // Done before the padding check, so that a message with bad padding also leaves the key
        // ready for a new one.
        restart();
        const DWORD padding = data[length - 1];
        // 32 bytes ending in twelve bytes of value 12 give a length of 20. On a mismatch the
        // length stays as it was, but the buffer already holds the decrypted bytes.
        if (padding == 0 || padding > kBlock ||
            !std::all_of(data + length - padding, data + length,
                         [padding](BYTE b) { return b == padding; })) {
            return fail(NTE_BAD_DATA);
        }
        *dataLength = length - padding;
        return TRUE;
    }

private:
    enum class Direction { None, Encrypt, Decrypt };

    bool run(Direction direction, BYTE* data, DWORD length) noexcept {
        // True at the start of a message, and also when the caller switches between encrypting and
        // decrypting, which drops the chain in progress and begins again from iv_.
        if (direction_ != direction) {
            if (aes256Cbc() == nullptr ||
                EVP_CipherInit_ex2(context_, aes256Cbc(), key_, iv_,
                                   direction == Direction::Encrypt ? 1 : 0, nullptr) != 1 ||
                EVP_CIPHER_CTX_set_padding(context_, 0) != 1) {
                direction_ = Direction::None;
                return false;
            }
            direction_ = direction;
        }
        while (length > 0) {
            // The largest piece is a multiple of 16, so each update must give out as many bytes as
            // it takes in; any other count is a failure.
            const DWORD piece = std::min(length, kLargestPiece);
            int written = 0;
            if (EVP_CipherUpdate(context_, data, &written, data, static_cast<int>(piece)) != 1 ||
                static_cast<DWORD>(written) != piece) {
                direction_ = Direction::None;
                return false;
            }
            data += piece;
            length -= piece;
        }
        return true;
    }

    EVP_CIPHER_CTX* context_ = nullptr;
    BYTE key_[kKeySize];
    // The starting value of a message, zeros until setIv. The running chaining block lives in the
    // context.
    BYTE iv_[kBlock] = {};
    Direction direction_ = Direction::None;
};

std::shared_ptr<KeyObject> findKey(HCRYPTKEY key) noexcept {
    auto object = HandleTable::process().find<KeyObject>(handlePointer(key));
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return object;
}

// The blob's failure, or 0 for a well-formed AES-256 plain-text key blob.
DWORD checkPlainTextBlob(const BYTE* blob, DWORD length) noexcept {
    if (length < kBlobHeaderSize) {
        return NTE_BAD_DATA;
    }
    if (blob[0] != PLAINTEXTKEYBLOB) {
        return NTE_BAD_TYPE;
    }
    if (blob[1] != CUR_BLOB_VERSION) {
        return NTE_BAD_VER;
    }
    if (readDword(blob + 4) != CALG_AES_256) {
        return NTE_BAD_ALGID;
    }
    // The length must be exactly 8 + 4 + 32 = 44. It is tested first, so the key length at offset
    // 8 is read only when it is there.
    if (length != kPlainTextBlobSize || readDword(blob + kBlobHeaderSize) != kKeySize) {
        return NTE_BAD_DATA;
    }
    return 0;
}

// What CryptEncrypt and CryptDecrypt refuse alike: no length to answer in, a
// hash to feed alongside (not supported), flags. Answers 0 when none applies.
DWORD cipherCallError(HCRYPTHASH hash, DWORD flags, const DWORD* dataLength) noexcept {
    if (dataLength == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (hash != 0) {
        return NTE_BAD_HASH;
    }
    if (flags != 0) {
        return NTE_BAD_FLAGS;
    }
    return 0;
}

} // namespace
} // namespace crypto

// The provider only has to exist: the key keeps no link to it and stays usable after its release.
// CRYPT_EXPORTABLE is accepted but has no effect on the key.
BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* blob, DWORD blobLength, HCRYPTKEY importKey,
                    DWORD flags, HCRYPTKEY* key) noexcept {
    if (key == nullptr || blob == nullptr) {
        return crypto::fail(ERROR_INVALID_PARAMETER);
    }
    *key = 0;
    if (machine::failsByInjection(machine::FaultPoint::CryptImportKey)) {
        return FALSE;
    }
    if (crypto::findProvider(provider) == nullptr) {
        return FALSE;
    }
    if ((flags & ~CRYPT_EXPORTABLE) != 0) {
        return crypto::fail(NTE_BAD_FLAGS);
    }
    if (importKey != 0) {
        return crypto::fail(NTE_BAD_KEY);
    }
    if (const DWORD error = crypto::checkPlainTextBlob(blob, blobLength); error != 0) {
        return crypto::fail(error);
    }
    std::shared_ptr<crypto::KeyObject> object;
    try {
        object = std::make_shared<crypto::KeyObject>(blob + crypto::kBlobHeaderSize + 4);
    } catch (const std::bad_alloc&) {
        return crypto::fail(NTE_NO_MEMORY);
    }
    if (!object->start()) {
        return crypto::fail(NTE_NO_MEMORY);
    }
    const std::uintptr_t handle = HandleTable::process().add(std::move(object));
    if (handle == 0) {
        return crypto::fail(NTE_NO_MEMORY);
    }
    *key = handle;
    return TRUE;
}

BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD parameter, const BYTE* data, DWORD flags) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CryptSetKeyParam)) {
        return FALSE;
    }
    const auto object = crypto::findKey(key);
    if (object == nullptr) {
        return FALSE;
    }
    if (data == nullptr) {
        return crypto::fail(ERROR_INVALID_PARAMETER);
    }
    if (flags != 0) {
        return crypto::fail(NTE_BAD_FLAGS);
    }
    // Mode and padding accept only the value the key already works with, so setting them just
    // restarts the chain from the current IV. They read 4 bytes from data, KP_IV reads 16.
    switch (parameter) {
    case KP_MODE:
        if (crypto::readDword(data) != CRYPT_MODE_CBC) {
            return crypto::fail(NTE_BAD_DATA);
        }
        object->restart();
        return TRUE;
    case KP_PADDING:
        if (crypto::readDword(data) != PKCS5_PADDING) {
            return crypto::fail(NTE_BAD_DATA);
        }
        object->restart();
        return TRUE;
    case KP_IV:
        object->setIv(data);
        return TRUE;
    default:
        return crypto::fail(NTE_BAD_TYPE);
    }
}

BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* dataLength, DWORD bufferLength) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CryptEncrypt)) {
        return FALSE;
    }
    const auto object = crypto::findKey(key);
    if (object == nullptr) {
        return FALSE;
    }
    if (const DWORD error = crypto::cipherCallError(hash, flags, dataLength); error != 0) {
        return crypto::fail(error);
    }
    return object->encrypt(final != FALSE, data, dataLength, bufferLength);
}

BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* dataLength) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CryptDecrypt)) {
        return FALSE;
    }
    const auto object = crypto::findKey(key);
    if (object == nullptr) {
        return FALSE;
    }
    if (const DWORD error = crypto::cipherCallError(hash, flags, dataLength); error != 0) {
        return crypto::fail(error);
    }
    return object->decrypt(final != FALSE, data, dataLength);
}

BOOL CryptDestroyKey(HCRYPTKEY key) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CryptDestroyKey)) {
        return FALSE;
    }
    // Drops the table's reference. A call still running holds its own shared pointer from findKey,
    // so the key is wiped only when the last holder lets go.
    if (HandleTable::process().remove<crypto::KeyObject>(crypto::handlePointer(key)) == nullptr) {
        return crypto::fail(ERROR_INVALID_HANDLE);
    }
    return TRUE;
}

} // namespace win
