// The objects behind the CryptoAPI handles, shared by the stand-in's crypto
// sources. Only the sources of this folder include it.
#pragma once

#include "platform/WinTypes.h"
#include "platform/crypto/Crypt.h"
#include "platform/kernel/HandleTable.h"

#include <memory>

namespace win::crypto {

// An ephemeral PROV_RSA_AES context; it holds nothing but its kind.
class ProviderObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::CryptProvider;
    ProviderObject() noexcept : HandleObject(kKind) {}
    ~ProviderObject() override;
};

// The provider behind a handle, or null (with ERROR_INVALID_HANDLE set).
std::shared_ptr<ProviderObject> findProvider(HCRYPTPROV provider) noexcept;

// Sets the last-error value and answers FALSE, the shape of every failure.
BOOL fail(DWORD error) noexcept;

template <class Handle>
const void* handlePointer(Handle handle) noexcept {
    return reinterpret_cast<const void*>(handle);
}

} // namespace win::crypto
