/*
 * Supplies chunks to fixed-size pools and passes the free blocks of ended pools on to later ones.
 * A refill adopts an orphan of the same shape if there is one and allocates a chunk otherwise;
 * each chunk is recorded so that ReleaseAll can free it. The load steps must run lock first, then
 * heap and lists, before a pool asks for memory; at unload ReleaseAll comes before
 * DeleteLockAtUnload. Pool calls test the state without the lock and again under it, so those made
 * after the release return before touching the lock.
 */
#include "text/memory/GlobalMemoryPoolManager.h"

#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/Heap.h"

#include <atomic>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace {

// Orders orphans by shape, and finds them by a shape alone.
struct OrphanShapeOrder {
    using is_transparent = void;
    static MemoryPoolFreeList::Shape shapeOf(const MemoryPoolFreeList* list) noexcept {
        return list->GetShape();
    }
    // Lets lower_bound and count search by a bare shape, without building a list as the key.
    static MemoryPoolFreeList::Shape shapeOf(const MemoryPoolFreeList::Shape& shape) noexcept {
        return shape;
    }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
        return shapeOf(a) < shapeOf(b);
    }
};

// std::multiset inserts after the elements that compare equal, so among
// orphans of one shape the one recycled first is found first.
using OrphanSet = std::multiset<MemoryPoolFreeList*, OrphanShapeOrder>;

struct ManagerState {
    std::atomic<std::int32_t> state{GlobalMemoryPoolManager::kLiveState};
    // Null when HeapCreate failed; chunks then come from operator new.
    win::HANDLE heap = nullptr;
    std::vector<void*>* chunks = nullptr;
    OrphanSet* orphans = nullptr;
};

constinit ManagerState gManager;
constinit win::CRITICAL_SECTION gManagerLock{};

class ManagerLock {
public:
    ManagerLock() noexcept { win::EnterCriticalSection(&gManagerLock); }
    ~ManagerLock() { win::LeaveCriticalSection(&gManagerLock); }
    ManagerLock(const ManagerLock&) = delete;
    ManagerLock& operator=(const ManagerLock&) = delete;
};

bool isLive() noexcept {
    return gManager.state.load(std::memory_order_acquire) == GlobalMemoryPoolManager::kLiveState;
}

bool tryAdoptOrphan(MemoryPoolFreeList& list) noexcept {
    OrphanSet& orphans = *gManager.orphans;
    const auto found = orphans.lower_bound(list.GetShape());
    // lower_bound yields the first orphan not less than the shape: with shapes A < C waiting, a
    // search for B between them lands on C, which the equality test rejects.
    if (found == orphans.end() || !((*found)->GetShape() == list.GetShape())) {
        return false;
    }
    // Owns the record from here, so it is deleted on return, after its blocks have moved to the
    // list.
    std::unique_ptr<MemoryPoolFreeList> orphan(*found);
    orphans.erase(found);
    list.TakeOverBlocksAndStatistics(*orphan);
    return true;
}

void* allocateChunkMemory(std::size_t bytes) {
    if (gManager.heap == nullptr) {
        return ::operator new(bytes);
    }
    void* chunk = win::HeapAlloc(gManager.heap, win::HEAP_ZERO_MEMORY, bytes);
    if (chunk == nullptr) {
        throw std::bad_alloc();
    }
    return chunk;
}

// Picks the same source as allocateChunkMemory by testing heap, which therefore must not change
// while chunks exist.
void freeChunkMemory(void* chunk) noexcept {
    if (gManager.heap == nullptr) {
        ::operator delete(chunk);
    } else {
        win::HeapFree(gManager.heap, 0, chunk);
    }
}

} // namespace

// The state is read again under the lock: a release that ran between the first
// look and the lock has already freed what this call would use.
void GlobalMemoryPoolManager::AllocateChunk(MemoryPoolFreeList& list) {
    if (!isLive()) {
        return;
    }
    ManagerLock lock;
    if (!isLive()) {
        return;
    }
    if (tryAdoptOrphan(list)) {
        return;
    }
    const std::size_t bytes = list.GetChunkSize();
    if (bytes == 0) {
        throw std::bad_alloc(); // blocks per chunk × block size does not fit in memory
    }
    void* chunk = allocateChunkMemory(bytes);
    // The chunk is recorded before the list sees it; if recording fails, it is freed and the list
    // stays unchanged.
    try {
        gManager.chunks->push_back(chunk);
    } catch (...) {
        freeChunkMemory(chunk);
        throw;
    }
    list.PrependChunk(chunk);
}

void GlobalMemoryPoolManager::RecycleFreeList(MemoryPoolFreeList& list) noexcept {
    if (!isLive()) {
        return;
    }
    ManagerLock lock;
    if (!isLive() || list.IsEmpty()) {
        return;
    }
    auto* orphan = new (std::nothrow)
        MemoryPoolFreeList(u"Unassigned/Available", list.GetObjectSize(), list.GetBlocksPerChunk());
    if (orphan == nullptr) {
        return;
    }
    // The orphan goes in empty and receives the blocks only after the insert has succeeded, so a
    // failure loses none of them.
    try {
        gManager.orphans->insert(orphan);
    } catch (...) {
        delete orphan;
        return;
    }
    orphan->TakeOverBlocksAndStatistics(list);
}

// Under the lock, so that a pool of a thread still running at unload either
// finishes its call first or finds the manager released.
void GlobalMemoryPoolManager::ReleaseAll() noexcept {
    if (!isLive()) {
        return;
    }
    ManagerLock lock;
    if (!isLive()) {
        return;
    }
    // Either pointer is null if CreateHeapAndListsAtLoad did not get that far.
    if (gManager.orphans != nullptr) {
        for (MemoryPoolFreeList* orphan : *gManager.orphans) {
            delete orphan;
        }
        gManager.orphans->clear();
    }
    if (gManager.chunks != nullptr) {
        // Must precede the reset of heap, or freeChunkMemory would pass heap blocks to operator
        // delete.
        for (void* chunk : *gManager.chunks) {
            freeChunkMemory(chunk);
        }
        gManager.chunks->clear();
    }
    if (gManager.heap != nullptr) {
        win::HeapDestroy(gManager.heap);
        gManager.heap = nullptr;
    }
    gManager.state.store(kReleasedState, std::memory_order_release);
    delete gManager.orphans;
    gManager.orphans = nullptr;
    delete gManager.chunks;
    gManager.chunks = nullptr;
}

std::int32_t GlobalMemoryPoolManager::GetState() noexcept {
    return gManager.state.load(std::memory_order_acquire);
}

std::size_t GlobalMemoryPoolManager::GetNumberOfOrphanedFreeLists(
    const MemoryPoolFreeList::Shape& shape) noexcept {
    if (!isLive()) {
        return 0;
    }
    ManagerLock lock;
    return isLive() ? gManager.orphans->count(shape) : 0;
}

void GlobalMemoryPoolManager::CreateLockAtLoad() noexcept {
    win::InitializeCriticalSection(&gManagerLock);
}

void GlobalMemoryPoolManager::CreateHeapAndListsAtLoad() {
    gManager.orphans = new OrphanSet;
    gManager.chunks = new std::vector<void*>;
    // HEAP_NO_SERIALIZE turns off the heap's own locking, so HeapAlloc and HeapFree on it may run
    // only under gManagerLock.
    gManager.heap = win::HeapCreate(win::HEAP_NO_SERIALIZE, 0, 0);
}

void GlobalMemoryPoolManager::DeleteLockAtUnload() noexcept {
    win::DeleteCriticalSection(&gManagerLock);
}
