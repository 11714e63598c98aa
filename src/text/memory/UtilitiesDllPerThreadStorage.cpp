#include "text/memory/UtilitiesDllPerThreadStorage.h"

#include "diagnostics/ExecutionContextStack.h"
#include "errors/ExceptionClasses.h"
#include "errors/LastErrorPreserver.h"
#include "errors/ReportedThrow.h"
#include "platform/kernel/FiberLocalStorage.h"

#include <algorithm>
#include <memory>
#include <new>

constinit std::atomic<UtilitiesDllPerThreadStorageInitializedStateEnum>
    geUtilitiesDllPerThreadStorageInitializedState{UDPTS_UNINITIALIZED};

constinit ExplicitLifetime<std::vector<UtilitiesDllPerThreadStorage*>>
    UtilitiesDllPerThreadStorage::m_vpoAllocatedObjects;
constinit ExplicitLifetime<CriticalResource>
    UtilitiesDllPerThreadStorage::m_soAllocatedObjectsVectorResource;
constinit ExplicitLifetime<FixedBlockSizeMemoryPool>
    UtilitiesDllPerThreadStorage::m_soSharedPtrMemoryPoolForNewThreads;

namespace {

// The thread's storage slot: a fiber-local index whose callback destroys the
// thread's object when the thread ends.
constinit std::atomic<win::DWORD> gSlotIndex{win::FLS_OUT_OF_INDEXES};

UtilitiesDllPerThreadStorage* slotObject() noexcept {
    return static_cast<UtilitiesDllPerThreadStorage*>(
        win::FlsGetValue(gSlotIndex.load(std::memory_order_relaxed)));
}

bool setSlotObject(UtilitiesDllPerThreadStorage* object) noexcept {
    return win::FlsSetValue(gSlotIndex.load(std::memory_order_relaxed), object) != win::FALSE;
}

constexpr const char* kAccessPriorToInitializationMessage =
    "Can't get the ExecutionContextStack! geUtilitiesDllPerThreadStorageInitializedState == "
    "UDPTS_UNINITIALIZED. Please leave this process open so that a debugger can be attached to "
    "determine the cause.";

// While the storage is not initialised each thread gets a stack of its own
// here: one stack shared by every thread would be pushed and popped by several
// threads at once, which a stack without a lock cannot survive.
ExecutionContextStack& fallbackStackOfCallingThread() {
    thread_local ExecutionContextStack stack;
    return stack;
}

} // namespace

UtilitiesDllPerThreadStorage::UtilitiesDllPerThreadStorage()
    : m_oSharedPtrMemoryPool(kSharedPtrPoolName, kSharedPtrBlockSize, kSharedPtrBlocksPerChunk,
                             true, false) {
    CriticalResource::Lock lock(m_soAllocatedObjectsVectorResource.get());
    m_oSharedPtrMemoryPool.CombineOtherMemoryPoolWithThisOne(
        m_soSharedPtrMemoryPoolForNewThreads.get());
}

UtilitiesDllPerThreadStorage::~UtilitiesDllPerThreadStorage() {
    // The stack goes first: shared pointers it releases still find this pool.
    delete m_poExecutionContextStack;
    m_poExecutionContextStack = nullptr;

    CriticalResource::Lock lock(m_soAllocatedObjectsVectorResource.get());
    if (slotObject() == this) {
        m_oSharedPtrMemoryPool.RecycleMemoryPoolFreeListWithGlobalMemoryPoolManager();
        // Once the manager no longer takes blocks, they wait in the pool for new threads.
        m_soSharedPtrMemoryPoolForNewThreads.get().CombineOtherMemoryPoolWithThisOne(
            m_oSharedPtrMemoryPool);
    }
    auto& objects = m_vpoAllocatedObjects.get();
    const auto listed = std::find(objects.begin(), objects.end(), this);
    if (listed != objects.end()) {
        objects.erase(listed);
    }
}

UtilitiesDllPerThreadStorage&
UtilitiesDllPerThreadStorage::GetUtilitiesDllPerThreadStorageObject() {
    if (UtilitiesDllPerThreadStorage* object = slotObject()) {
        return *object;
    }
    return *CreateForCallingThread();
}

UtilitiesDllPerThreadStorage* UtilitiesDllPerThreadStorage::CreateForCallingThread() {
    if (!m_soAllocatedObjectsVectorResource.isBuilt()) {
        throw std::bad_alloc(); // the library is not loaded: no storage can be had
    }
    CriticalResource::Lock lock(m_soAllocatedObjectsVectorResource.get());
    if (UtilitiesDllPerThreadStorage* object = slotObject()) {
        return object;
    }
    std::unique_ptr<UtilitiesDllPerThreadStorage> object(new UtilitiesDllPerThreadStorage);
    auto& objects = m_vpoAllocatedObjects.get();
    objects.push_back(object.get());
    if (!setSlotObject(object.get())) {
        objects.pop_back();
        throw std::bad_alloc();
    }
    return object.release();
}

void UtilitiesDllPerThreadStorage::DestroyAtThreadExit(void* slotValue) noexcept {
    auto* object = static_cast<UtilitiesDllPerThreadStorage*>(slotValue);
    if (!m_soAllocatedObjectsVectorResource.isBuilt()) {
        return;
    }
    // Held across the destruction, so a clean-up on another thread cannot take
    // this object over half-way.
    CriticalResource::Lock lock(m_soAllocatedObjectsVectorResource.get());
    if (--object->m_ulSlotClaims != 0) {
        return; // the clean-up gave it to another thread's slot too; that thread ends it
    }
    // The system cleared the slot before calling; the destructor expects to
    // find its object there while it recycles.
    setSlotObject(object);
    delete object;
    setSlotObject(nullptr);
}

ExecutionContextStack& UtilitiesDllPerThreadStorage::GetExecutionContextStack() {
    auto state = geUtilitiesDllPerThreadStorageInitializedState.load();
    if (state == UDPTS_UNINITIALIZED &&
        geUtilitiesDllPerThreadStorageInitializedState.compare_exchange_strong(
            state, UDPTS_ACCESSED_PRIOR_TO_INITIALIZATION)) {
        kelvoThrow<CPExceptionAccessPriorToInitialization>(
            KELVO_THROW_SITE("CPExceptionAccessPriorToInitialization",
                             "UtilitiesDllPerThreadStorage::GetExecutionContextStack"),
            kAccessPriorToInitializationMessage);
    }
    if (state == UDPTS_UNINITIALIZED || state == UDPTS_ACCESSED_PRIOR_TO_INITIALIZATION) {
        return fallbackStackOfCallingThread();
    }
    // The thread's stack, once made, is found without touching the last
    // error; only making the storage or the stack may change it.
    if (UtilitiesDllPerThreadStorage* existing = slotObject();
        existing != nullptr && existing->m_poExecutionContextStack != nullptr) {
        return *existing->m_poExecutionContextStack;
    }
    LastErrorPreserver keepLastError;
    UtilitiesDllPerThreadStorage& object = GetUtilitiesDllPerThreadStorageObject();
    if (object.m_poExecutionContextStack == nullptr) {
        object.m_poExecutionContextStack = new ExecutionContextStack();
    }
    return *object.m_poExecutionContextStack;
}

ExecutionContextStack* UtilitiesDllPerThreadStorage::TryGetExecutionContextStackForErrorDisplay() {
    const auto state = geUtilitiesDllPerThreadStorageInitializedState.load();
    if (state == UDPTS_UNINITIALIZED || state == UDPTS_ACCESSED_PRIOR_TO_INITIALIZATION) {
        return nullptr;
    }
    return GetUtilitiesDllPerThreadStorageObject().m_poExecutionContextStack;
}

void UtilitiesDllPerThreadStorage::InitializeDueToProcessAttach() noexcept {
    geUtilitiesDllPerThreadStorageInitializedState.store(UDPTS_INITIALIZED);
}

void UtilitiesDllPerThreadStorage::TakeOwnershipOfMemoryPoolsAtDllProcessDetach(
    UtilitiesDllPerThreadStorage& other) noexcept {
    m_oSharedPtrMemoryPool.CombineOtherMemoryPoolWithThisOne(other.m_oSharedPtrMemoryPool);
}

void UtilitiesDllPerThreadStorage::CleanUpDueToProcessDetach() noexcept {
    if (!m_soAllocatedObjectsVectorResource.isBuilt()) {
        geUtilitiesDllPerThreadStorageInitializedState.store(UDPTS_UNINITIALIZED);
        return;
    }
    CriticalResource::Lock lock(m_soAllocatedObjectsVectorResource.get());
    auto& objects = m_vpoAllocatedObjects.get();
    UtilitiesDllPerThreadStorage* survivor = slotObject();
    if (survivor == nullptr && !objects.empty() && setSlotObject(objects.front())) {
        survivor = objects.front();
        ++survivor->m_ulSlotClaims;
    }
    if (survivor == nullptr) {
        geUtilitiesDllPerThreadStorageInitializedState.store(UDPTS_UNINITIALIZED);
        return;
    }
    // Every other listed object belongs to a thread that is still running (a
    // thread that ends destroys its own object), so only its free blocks are
    // taken here; the object itself stays with that thread's slot, which frees
    // it when the thread ends.
    for (UtilitiesDllPerThreadStorage* other : objects) {
        if (other != survivor) {
            survivor->TakeOwnershipOfMemoryPoolsAtDllProcessDetach(*other);
        }
    }
    survivor->m_oSharedPtrMemoryPool.RecycleMemoryPoolFreeListWithGlobalMemoryPoolManager();
    objects.clear();
    geUtilitiesDllPerThreadStorageInitializedState.store(UDPTS_UNINITIALIZED);
}

void UtilitiesDllPerThreadStorage::DestroySurvivorOfCallingThread() noexcept {
    CriticalResource::Lock lock(m_soAllocatedObjectsVectorResource.get());
    UtilitiesDllPerThreadStorage* survivor = slotObject();
    if (survivor == nullptr) {
        return;
    }
    if (--survivor->m_ulSlotClaims == 0) {
        delete survivor;
    }
    setSlotObject(nullptr);
}

void UtilitiesDllPerThreadStorage::BuildBookkeepingAtLoad() {
    m_soAllocatedObjectsVectorResource.construct();
    m_vpoAllocatedObjects.construct();
    m_soSharedPtrMemoryPoolForNewThreads.construct(kSharedPtrPoolName, kSharedPtrBlockSize,
                                                   kSharedPtrBlocksPerChunk, true, false);
    InitializeDueToProcessAttach();
    gSlotIndex.store(win::FlsAlloc(&DestroyAtThreadExit), std::memory_order_relaxed);
}

void UtilitiesDllPerThreadStorage::TearDownBookkeepingAtUnload() noexcept {
    CleanUpDueToProcessDetach();
    // The survivor's pool is empty by now; freeing it here rather than leaving
    // it in the slot keeps a library that is unloaded and loaded again from
    // leaking one object each time.
    DestroySurvivorOfCallingThread();
    // From here on no thread-exit callback runs: objects of threads that are
    // still running are left to the end of the process.
    win::FlsFree(gSlotIndex.exchange(win::FLS_OUT_OF_INDEXES, std::memory_order_relaxed));
    m_soSharedPtrMemoryPoolForNewThreads.destroy();
    m_vpoAllocatedObjects.destroy();
    m_soAllocatedObjectsVectorResource.destroy();
}
