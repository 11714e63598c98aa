// The one place that builds the memory services when the library is loaded
// and tears them down when it is unloaded, in this order:
//
//   load:   the pool manager (its lock, then its lists and private heap),
//           then the per-thread storage bookkeeping (list lock, list, pool
//           for new threads, state word, thread slots);
//   unload: the reverse: per-thread clean-up into one survivor, the
//           bookkeeping, then every pool chunk with the private heap, and
//           the manager's lock last.
//
// The build runs as a load-time constructor of priority 101, before every
// static object of the library is constructed, so any of them may already
// allocate shared pointers; the tear-down runs as the matching unload-time
// destructor, after every static object of the library is destroyed (at
// process exit and at dlclose alike).
#include "text/memory/GlobalMemoryPoolManager.h"
#include "text/memory/UtilitiesDllPerThreadStorage.h"

namespace {

__attribute__((constructor(101))) void buildMemoryServicesAtLoad() {
    GlobalMemoryPoolManager::CreateLockAtLoad();
    GlobalMemoryPoolManager::CreateHeapAndListsAtLoad();
    UtilitiesDllPerThreadStorage::BuildBookkeepingAtLoad();
}

__attribute__((destructor(101))) void tearDownMemoryServicesAtUnload() {
    UtilitiesDllPerThreadStorage::TearDownBookkeepingAtUnload();
    GlobalMemoryPoolManager::ReleaseAll();
    GlobalMemoryPoolManager::DeleteLockAtUnload();
}

} // namespace
