/*
 * Runs the page cap, the page count and the removal of volatile keys through RegistryStore::with,
 * which holds the store's process lock for each, and hooks that removal into machine restart
 * during static initialization.
 */
#include "platform/machine/RegistryStoreLimit.h"
#include "platform/WinError.h"
#include "platform/machine/MachineRestart.h"
#include "platform/registry/RegistryStore.h"

namespace win::machine {
namespace {

DWORD dropVolatileRegistryKeys() {
    try {
        return registry::RegistryStore::with(
            [](registry::RegistryStore& store) { return store.dropVolatileKeys(); });
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// A restart makes the registry forget its volatile keys.
[[maybe_unused]] const bool gRegistryRestartAdded = (onRestart(dropVolatileRegistryKeys), true);

} // namespace

DWORD limitRegistryStorePages(std::uint32_t pages) {
    return registry::RegistryStore::with(
        [pages](registry::RegistryStore& store) { return store.limitPages(pages); });
}

// The error from with() is dropped, so a store that can't be opened reads as 0 pages.
std::uint32_t registryStorePages() {
    std::uint32_t pages = 0;
    registry::RegistryStore::with([&pages](registry::RegistryStore& store) {
        pages = store.pageCount();
        return DWORD{0};
    });
    return pages;
}

} // namespace win::machine
