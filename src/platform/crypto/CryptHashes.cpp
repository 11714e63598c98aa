/*
 * Keeps each SHA-256 hash as an object in the process handle table, wrapping an OpenSSL digest
 * context. A hash is created and started before its handle is given out, takes data until its
 * value is first read, and from then on answers the stored digest and refuses more data. The
 * exported functions check their arguments, look the object up by handle and leave the hashing to
 * it.
 */
#include "platform/WinError.h"
#include "platform/crypto/Crypt.h"
#include "platform/crypto/CryptObjects.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"

#include <openssl/evp.h>

#include <cstring>
#include <new>

namespace win {
namespace crypto {
namespace {

constexpr DWORD kSha256Size = 32;

// Fetched once: an implicit fetch on every hash would cost more than hashing
// a short text.
const EVP_MD* sha256() noexcept {
    // Initialised on first use and kept for the life of the process, so it is never freed. A
    // failed fetch leaves null, which start() tests for.
    static EVP_MD* const digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return digest;
}

// start() must succeed before add() or value() is called, as the constructor leaves the context
// null. The destructor also copes with a start that failed, because EVP_MD_CTX_free accepts null.
class HashObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::CryptHash;

    HashObject() noexcept : HandleObject(kKind) {}
    ~HashObject() override { EVP_MD_CTX_free(context_); }

    bool start() noexcept {
        context_ = EVP_MD_CTX_new();
        return context_ != nullptr && sha256() != nullptr &&
               EVP_DigestInit_ex2(context_, sha256(), nullptr) == 1;
    }

    BOOL add(const BYTE* data, DWORD length) noexcept {
        if (finished_) {
            return fail(NTE_BAD_HASH_STATE);
        }
        return EVP_DigestUpdate(context_, data, length) == 1 ? TRUE : fail(NTE_FAIL);
    }

    // The digest; the first read finishes the hash.
    const BYTE* value() noexcept {
        // Finalising ends the context's use, so the digest is copied into the object and later
        // reads skip this block. After a failure finished_ stays false and the caller gets null.
        if (!finished_) {
            unsigned int size = 0;
            if (EVP_DigestFinal_ex(context_, digest_, &size) != 1 || size != kSha256Size) {
                return nullptr;
            }
            finished_ = true;
        }
        return digest_;
    }

private:
    EVP_MD_CTX* context_ = nullptr;
    bool finished_ = false;
    BYTE digest_[kSha256Size] = {};
};

// Sets the last error itself, so callers just return FALSE. The shared pointer keeps the object
// alive for the rest of the call, even if the handle is destroyed meanwhile.
std::shared_ptr<HashObject> findHash(HCRYPTHASH hash) noexcept {
    auto object = HandleTable::process().find<HashObject>(handlePointer(hash));
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return object;
}

// Answers one parameter through the buffer-size protocol of CryptGetHashParam.
BOOL answer(const void* value, DWORD size, BYTE* data, DWORD* length) noexcept {
    if (data == nullptr) {
        *length = size;
        return TRUE;
    }
    if (*length < size) {
        *length = size;
        return fail(ERROR_MORE_DATA);
    }
    std::memcpy(data, value, size);
    *length = size;
    return TRUE;
}

} // namespace
} // namespace crypto

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash) noexcept {
    if (hash == nullptr) {
        return crypto::fail(ERROR_INVALID_PARAMETER);
    }
    *hash = 0;
    // Comes after *hash is cleared, so an injected failure also leaves a zero handle behind.
    if (machine::failsByInjection(machine::FaultPoint::CryptCreateHash)) {
        return FALSE;
    }
    // The provider is only looked up; the hash keeps no reference to it, which is why it goes on
    // working after the provider is released.
    if (crypto::findProvider(provider) == nullptr) {
        return FALSE;
    }
    if (algorithm != CALG_SHA_256) {
        return crypto::fail(NTE_BAD_ALGID);
    }
    if (key != 0) {
        return crypto::fail(NTE_BAD_KEY);
    }
    if (flags != 0) {
        return crypto::fail(NTE_BAD_FLAGS);
    }
    std::shared_ptr<crypto::HashObject> object;
    // The function is noexcept, so an exception leaving it would end the process; it becomes an
    // error code instead.
    try {
        object = std::make_shared<crypto::HashObject>();
    } catch (const std::bad_alloc&) {
        return crypto::fail(NTE_NO_MEMORY);
    }
    if (!object->start()) {
        return crypto::fail(NTE_NO_MEMORY);
    }
    // Only a started hash enters the table, so no handle leads to one without a context. A zero
    // handle means that the table did not take it.
    const std::uintptr_t handle = HandleTable::process().add(std::move(object));
    if (handle == 0) {
        return crypto::fail(NTE_NO_MEMORY);
    }
    *hash = handle;
    return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CryptHashData)) {
        return FALSE;
    }
    const auto object = crypto::findHash(hash);
    if (object == nullptr) {
        return FALSE;
    }
    if (flags != 0) {
        return crypto::fail(NTE_BAD_FLAGS);
    }
    // Null data with length 0 is allowed and adds nothing, yet it still fails on a finished hash.
    if (data == nullptr && length != 0) {
        return crypto::fail(ERROR_INVALID_PARAMETER);
    }
    return object->add(data, length);
}

BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* length,
                       DWORD flags) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CryptGetHashParam)) {
        return FALSE;
    }
    const auto object = crypto::findHash(hash);
    if (object == nullptr) {
        return FALSE;
    }
    if (length == nullptr) {
        return crypto::fail(ERROR_INVALID_PARAMETER);
    }
    if (flags != 0) {
        return crypto::fail(NTE_BAD_FLAGS);
    }
    switch (parameter) {
    case HP_ALGID: {
        const DWORD algorithm = CALG_SHA_256;
        return crypto::answer(&algorithm, sizeof algorithm, data, length);
    }
    case HP_HASHSIZE: {
        const DWORD size = crypto::kSha256Size;
        return crypto::answer(&size, sizeof size, data, length);
    }
    case HP_HASHVAL: {
        // Handled before value() is called, because that would finish the hash. A caller with 20
        // bytes of room gets ERROR_MORE_DATA and 32 in *length, and can still add data before
        // reading again.
        if (data == nullptr || *length < crypto::kSha256Size) {
            // A size question or a short buffer leaves the hash open.
            const BOOL question = data == nullptr;
            *length = crypto::kSha256Size;
            return question ? TRUE : crypto::fail(ERROR_MORE_DATA);
        }
        const BYTE* value = object->value();
        if (value == nullptr) {
            return crypto::fail(NTE_FAIL);
        }
        return crypto::answer(value, crypto::kSha256Size, data, length);
    }
    default:
        return crypto::fail(NTE_BAD_TYPE);
    }
}

BOOL CryptDestroyHash(HCRYPTHASH hash) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CryptDestroyHash)) {
        return FALSE;
    }
    // The lookup names the type, so a handle of another kind is refused here, as is one already
    // destroyed.
    if (HandleTable::process().remove<crypto::HashObject>(crypto::handlePointer(hash)) == nullptr) {
        return crypto::fail(ERROR_INVALID_HANDLE);
    }
    return TRUE;
}

} // namespace win
