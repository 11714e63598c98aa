// UtilitiesDllPerThreadStorage: the one object each thread that uses the
// library has for itself, created on the thread's first use and destroyed when
// the thread ends. It holds the thread's pool of shared-pointer control blocks,
// so creating and releasing KlvSharedPtr needs no lock, and the thread's
// execution-context stack.
//
// Every object is also listed process-wide, so that at unload the remaining
// ones can be merged into one survivor whose free blocks go back to the pool
// manager before it releases its chunks.
#pragma once

#include "CorvaneExport.h"
#include "text/CriticalResource.h"
#include "text/memory/ExplicitLifetime.h"
#include "text/memory/FixedBlockSizeMemoryPool.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ExecutionContextStack;

enum UtilitiesDllPerThreadStorageInitializedStateEnum : std::int32_t {
    UDPTS_UNINITIALIZED = 0,
    UDPTS_ACCESSED_PRIOR_TO_INITIALIZATION = 23456,
    UDPTS_INITIALIZED = 34567,
};

// Whether the per-thread storage may be used; read and written without a lock.
extern KELVO_API std::atomic<UtilitiesDllPerThreadStorageInitializedStateEnum>
    geUtilitiesDllPerThreadStorageInitializedState;

class KELVO_API UtilitiesDllPerThreadStorage {
public:
    // Shape of every shared-pointer pool: 16-byte blocks, 4000 to a chunk.
    static constexpr std::size_t kSharedPtrBlockSize = 16;
    static constexpr std::size_t kSharedPtrBlocksPerChunk = 4000;
    static constexpr const char16_t* kSharedPtrPoolName = u"struct SharedPtrInfoStruct";

    ~UtilitiesDllPerThreadStorage();
    UtilitiesDllPerThreadStorage(const UtilitiesDllPerThreadStorage&) = delete;
    UtilitiesDllPerThreadStorage& operator=(const UtilitiesDllPerThreadStorage&) = delete;

    // The calling thread's object, created and listed on first use. Throws
    // std::bad_alloc when memory runs out or the library is not loaded.
    static UtilitiesDllPerThreadStorage& GetUtilitiesDllPerThreadStorageObject();
    static FixedBlockSizeMemoryPool& GetSharedPtrMemoryPool() {
        return GetUtilitiesDllPerThreadStorageObject().m_oSharedPtrMemoryPool;
    }

    // The calling thread's execution-context stack, created on first use; the
    // thread's last-error value is kept. Before initialisation (and after the
    // clean-up at unload) the first call throws
    // CPExceptionAccessPriorToInitialization and later calls return a stack
    // of the calling thread's own, apart from its per-thread storage.
    static ExecutionContextStack& GetExecutionContextStack();
    // The calling thread's stack if it has one; never creates a stack, and null
    // while the storage is not initialised.
    static ExecutionContextStack* TryGetExecutionContextStackForErrorDisplay();

    static void InitializeDueToProcessAttach() noexcept;
    // Merges every listed object's free blocks into one survivor, which stays
    // in the calling thread's slot, hands them to the pool manager, empties
    // the list and marks the storage uninitialised.
    static void CleanUpDueToProcessDetach() noexcept;

    // Load and unload steps, called in the library's load order.
    static void BuildBookkeepingAtLoad();
    static void TearDownBookkeepingAtUnload() noexcept;

private:
    UtilitiesDllPerThreadStorage();

    void TakeOwnershipOfMemoryPoolsAtDllProcessDetach(UtilitiesDllPerThreadStorage& other) noexcept;
    static UtilitiesDllPerThreadStorage* CreateForCallingThread();
    static void DestroyAtThreadExit(void* slotValue) noexcept;
    static void DestroySurvivorOfCallingThread() noexcept;

    // Built at load and destroyed at unload by the library's load order, not by
    // static initialisation. The list lock guards the list, the pool for new
    // threads and every merge between pools of different threads.
    static ExplicitLifetime<std::vector<UtilitiesDllPerThreadStorage*>> m_vpoAllocatedObjects;
    static ExplicitLifetime<CriticalResource> m_soAllocatedObjectsVectorResource;
    static ExplicitLifetime<FixedBlockSizeMemoryPool> m_soSharedPtrMemoryPoolForNewThreads;

    FixedBlockSizeMemoryPool m_oSharedPtrMemoryPool;
    ExecutionContextStack* m_poExecutionContextStack = nullptr;
    // How many threads' slots hold this object: one, or two after the clean-up
    // at unload gave another thread's object to the caller's slot. The last
    // of those threads to end destroys it. Guarded by the list lock.
    std::uint32_t m_ulSlotClaims = 1;
};
