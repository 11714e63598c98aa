/*
 * Hands out and releases provider contexts and fills buffers with random bytes from OpenSSL. A
 * context carries no settings: CryptAcquireContextW checks the request, then puts an empty
 * ProviderObject in the process handle table, and its handle serves as proof of a valid provider
 * for later calls. The helpers fail and findProvider are shared with the key functions, which
 * report errors the same way.
 */
#include "platform/WinError.h"
#include "platform/crypto/Crypt.h"
#include "platform/crypto/CryptObjects.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"

#include <openssl/rand.h>

#include <climits>
#include <new>
#include <string_view>

namespace win {
namespace crypto {

// Defined out of line so that the class's vtable is emitted in this one source.
ProviderObject::~ProviderObject() = default;

BOOL fail(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

std::shared_ptr<ProviderObject> findProvider(HCRYPTPROV provider) noexcept {
    auto object = HandleTable::process().find<ProviderObject>(handlePointer(provider));
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return object;
}

namespace {

// CRYPT_MACHINE_KEYSET and CRYPT_SILENT are let through without effect; a flag outside this set is
// refused.
constexpr DWORD kKnownAcquireFlags = CRYPT_VERIFYCONTEXT | CRYPT_MACHINE_KEYSET | CRYPT_SILENT;

// A null name selects the provider by its type alone. Other names must match exactly, including
// case.
bool isTheAesProvider(LPCWSTR name) noexcept {
    return name == nullptr || std::u16string_view(name) == MS_ENH_RSA_AES_PROV_W;
}

} // namespace
} // namespace crypto

BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName,
                          DWORD providerType, DWORD flags) noexcept {
    if (provider == nullptr) {
        return crypto::fail(ERROR_INVALID_PARAMETER);
    }
    *provider = 0;
    if (machine::failsByInjection(machine::FaultPoint::CryptAcquireContextW)) {
        return FALSE;
    }
    // Unknown flags are refused before the type and name are looked at, so with several mistakes
    // in one call this error wins. The caller's handle is already 0 by now and stays so on
    // failure.
    if ((flags & ~crypto::kKnownAcquireFlags) != 0) {
        return crypto::fail(NTE_BAD_FLAGS);
    }
    if (providerType != PROV_RSA_AES) {
        return crypto::fail(NTE_PROV_TYPE_NOT_DEF);
    }
    if (!crypto::isTheAesProvider(providerName)) {
        return crypto::fail(NTE_KEYSET_NOT_DEF);
    }
    // The machine keeps no key containers: only ephemeral contexts exist.
    if ((flags & CRYPT_VERIFYCONTEXT) != CRYPT_VERIFYCONTEXT) {
        // CRYPT_VERIFYCONTEXT spans several bits, so the test compares with the whole constant: a
        // part of it is not enough.
        return crypto::fail(NTE_BAD_KEYSET);
    }
    if (container != nullptr) {
        return crypto::fail(NTE_BAD_FLAGS);
    }
    std::shared_ptr<crypto::ProviderObject> object;
    try {
        object = std::make_shared<crypto::ProviderObject>();
    } catch (const std::bad_alloc&) {
        return crypto::fail(NTE_NO_MEMORY);
    }
    const std::uintptr_t handle = HandleTable::process().add(std::move(object));
    if (handle == 0) {
        return crypto::fail(NTE_NO_MEMORY);
    }
    *provider = handle;
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CryptReleaseContext)) {
        return FALSE;
    }
    if (flags != 0) {
        return crypto::fail(NTE_BAD_FLAGS);
    }
    if (HandleTable::process().remove<crypto::ProviderObject>(crypto::handlePointer(provider)) ==
        nullptr) {
        return crypto::fail(ERROR_INVALID_HANDLE);
    }
    return TRUE;
}

BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CryptGenRandom)) {
        return FALSE;
    }
    // The handle is checked before the length, so a request for 0 bytes still needs a valid
    // provider, though it may pass a null buffer.
    if (crypto::findProvider(provider) == nullptr) {
        return FALSE;
    }
    if (length == 0) {
        return TRUE;
    }
    if (buffer == nullptr) {
        return crypto::fail(ERROR_INVALID_PARAMETER);
    }
    // RAND_bytes takes an int count; larger requests go in pieces.
    while (length > 0) {
        // 3,000,000,000 bytes go as 2,147,483,647 and then 852,516,353. If a later piece fails,
        // the earlier ones stay written in the buffer.
        const DWORD piece = length > INT_MAX ? INT_MAX : length;
        if (RAND_bytes(buffer, static_cast<int>(piece)) != 1) {
            return crypto::fail(NTE_FAIL);
        }
        buffer += piece;
        length -= piece;
    }
    return TRUE;
}

} // namespace win
