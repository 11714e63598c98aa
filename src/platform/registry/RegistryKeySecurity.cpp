/*
 * Reads, replaces or removes the descriptor bytes a key itself keeps: each call runs under
 * RegistryStore::with, has resolveKey turn the handle into an open key and passes that key to the
 * store only if this succeeded.
 */
#include "platform/registry/RegistryKeySecurity.h"

#include "platform/WinError.h"
#include "platform/registry/RegistryAccess.h"

namespace win::registry {

DWORD keySecurityOfHandle(HKEY key, std::vector<BYTE>& bytes, bool& isSet) noexcept {
    try {
        return RegistryStore::with([&](RegistryStore& store) {
            OpenedKey opened;
            const DWORD error = resolveKey(store, key, opened);
            return error != 0 ? error : store.keySecurity(opened.key, bytes, isSet);
        });
    } catch (...) {
        // The function is noexcept, so an exception of whatever kind has to end here as an error
        // code.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD setKeySecurityOfHandle(HKEY key, const BYTE* bytes, DWORD size) noexcept {
    try {
        return RegistryStore::with([&](RegistryStore& store) {
            OpenedKey opened;
            const DWORD error = resolveKey(store, key, opened);
            return error != 0 ? error : store.setKeySecurity(opened.key, bytes, size);
        });
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win::registry
