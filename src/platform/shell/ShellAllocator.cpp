#include "platform/shell/ShellAllocator.h"

#include "platform/machine/FaultInjection.h"

#include "platform/com/TaskMemory.h"

#include <atomic>

namespace win {
namespace {

// Lives for the whole process: the count is kept for callers that check it,
// but no release frees the object.
class TaskAllocator final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID iid, void** object) noexcept override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == IID_IMalloc) {
            *object = static_cast<IMalloc*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() noexcept override { return references_.fetch_add(1) + 1; }
    ULONG Release() noexcept override {
        // The process keeps its own reference: the count never drops below 1.
        ULONG current = references_.load();
        while (current > 1 && !references_.compare_exchange_weak(current, current - 1)) {
        }
        return current > 1 ? current - 1 : 1;
    }
    void* Alloc(SIZE_T size) noexcept override { return CoTaskMemAlloc(size); }
    void* Realloc(void* block, SIZE_T size) noexcept override {
        return CoTaskMemRealloc(block, size);
    }
    void Free(void* block) noexcept override { CoTaskMemFree(block); }
    SIZE_T GetSize(void*) noexcept override { return static_cast<SIZE_T>(-1); }
    int DidAlloc(void*) noexcept override { return -1; }
    void HeapMinimize() noexcept override {}

private:
    std::atomic<ULONG> references_{1};
};

} // namespace

HRESULT SHGetMalloc(IMalloc** allocator) noexcept {
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::SHGetMalloc);
        injected != 0) {
        return static_cast<HRESULT>(injected);
    }
    if (allocator == nullptr) {
        return E_INVALIDARG;
    }
    static TaskAllocator* shared = new TaskAllocator; // outlives every caller
    shared->AddRef();
    *allocator = shared;
    return S_OK;
}

} // namespace win
