/*
 * Maps handle values to shared objects through a vector of slots, reusing closed slots through a
 * free list. Each slot has a generation that changes on closing, and a lookup must match both slot
 * and generation, so an old handle does not reach the slot's next object. Lookups share the lock,
 * while adding and removing take it exclusively. Removal hands the object back to the caller, so a
 * last reference is dropped after the lock is released.
 */
#include "platform/kernel/HandleTable.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"

#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

namespace win {
namespace {

// A handle value: generation in the high 32 bits, slot number + 1 in the low
// 32 bits shifted by two (Windows handles are multiples of four).
struct HandleParts {
    std::uint32_t slot;
    std::uint32_t generation;
};

// Slot 0 in generation 1 gives 0x100000004. Adding 1 to the slot keeps the low half from being 0.
// The shift by 32 needs a 64-bit uintptr_t.
constexpr std::uintptr_t encode(std::uint32_t slot, std::uint32_t generation) noexcept {
    return (std::uintptr_t{generation} << 32) | (std::uintptr_t{slot + 1} << 2);
}

bool decode(const void* handle, HandleParts& parts) noexcept {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const auto low = static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
    // The pseudo handles -1 and -2 fail here, as their low two bits are not 0. A low half of 0
    // must be refused too, or the subtraction below would wrap.
    if ((low & 3u) != 0 || low == 0) {
        return false;
    }
    parts.slot = (low >> 2) - 1;
    parts.generation = static_cast<std::uint32_t>(value >> 32);
    return true;
}

constexpr std::uintptr_t kCurrentProcessPseudoHandle = ~std::uintptr_t{0};
constexpr std::uintptr_t kCurrentThreadPseudoHandle = ~std::uintptr_t{1};

} // namespace

// The caller of openSlot or close must hold the lock, exclusively for close. A slot is either
// open, with an object, or listed in freeSlots, with none.
struct HandleTable::State {
    struct Slot {
        std::shared_ptr<HandleObject> object;
        std::uint32_t generation = 1;
    };

    mutable std::shared_mutex lock;
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    std::size_t openCount = 0;

    // The pointer is good while the lock is held; a later add may grow the vector and move the
    // slots.
    const Slot* openSlot(const void* handle) const noexcept {
        HandleParts parts{};
        if (!decode(handle, parts) || parts.slot >= slots.size()) {
            return nullptr;
        }
        const Slot& slot = slots[parts.slot];
        // After slot 0 is closed and reused, its handle is 0x200000004; the old 0x100000004 still
        // names slot 0 but fails on the generation.
        return slot.object != nullptr && slot.generation == parts.generation ? &slot : nullptr;
    }

    std::shared_ptr<HandleObject> close(const void* handle, bool (*accepts)(HandleKind, HandleKind),
                                        HandleKind kind) noexcept {
        const Slot* found = openSlot(handle);
        // A handle of an unaccepted kind is left open and unchanged.
        if (found == nullptr || !accepts(found->object->kind(), kind)) {
            return nullptr;
        }
        Slot& slot = slots[static_cast<std::size_t>(found - slots.data())];
        std::shared_ptr<HandleObject> object = std::move(slot.object);
        slot.object.reset();
        // A generation is never 0, so a handle value never has a zero high half.
        slot.generation = slot.generation == 0xFFFFFFFFu ? 1 : slot.generation + 1;
        // freeSlots has room for every slot (reserved in add), so this cannot throw.
        freeSlots.push_back(static_cast<std::uint32_t>(found - slots.data()));
        --openCount;
        return object;
    }
};

HandleObject::~HandleObject() = default;

HandleTable::HandleTable() : state_(std::make_unique<State>()) {}
HandleTable::~HandleTable() = default;

HandleTable& HandleTable::process() noexcept {
    // Never destroyed: handles may still be closed by objects that outlive every
    // other static, and a table that went away first would turn those closes
    // into use of freed memory.
    static HandleTable* const table = new HandleTable;
    return *table;
}

std::uintptr_t HandleTable::add(std::shared_ptr<HandleObject> object) noexcept {
    if (object == nullptr) {
        return 0;
    }
    const std::unique_lock guard(state_->lock);
    try {
        std::uint32_t slot = 0;
        if (!state_->freeSlots.empty()) {
            slot = state_->freeSlots.back();
            state_->freeSlots.pop_back();
        } else {
            // The limit keeps slot + 1 at or below 0x3FFFFFFF, which shifted by two is 0xFFFFFFFC
            // and still fits the low 32 bits.
            if (state_->slots.size() >= 0x3FFFFFFFu) {
                return 0;
            }
            // Reserving comes before the new slot is added, so if memory runs out here there is no
            // slot without room in the free list.
            state_->freeSlots.reserve(state_->slots.size() + 1);
            state_->slots.emplace_back();
            slot = static_cast<std::uint32_t>(state_->slots.size() - 1);
        }
        State::Slot& entry = state_->slots[slot];
        entry.object = std::move(object);
        ++state_->openCount;
        return encode(slot, entry.generation);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::shared_ptr<HandleObject> HandleTable::find(const void* handle,
                                                HandleKind kind) const noexcept {
    const std::shared_lock guard(state_->lock);
    const State::Slot* slot = state_->openSlot(handle);
    if (slot == nullptr || slot->object->kind() != kind) {
        return nullptr;
    }
    // The copy is made under the lock, so the object cannot be destroyed between the lookup and
    // the caller's use.
    return slot->object;
}

std::shared_ptr<HandleObject> HandleTable::remove(const void* handle, HandleKind kind) noexcept {
    const std::unique_lock guard(state_->lock);
    return state_->close(
        handle, [](HandleKind actual, HandleKind wanted) { return actual == wanted; }, kind);
}

std::shared_ptr<HandleObject> HandleTable::removeKernelObject(const void* handle) noexcept {
    const std::unique_lock guard(state_->lock);
    // The kind passed here is ignored by the test, which asks whether CloseHandle may close the
    // actual kind.
    return state_->close(
        handle, [](HandleKind actual, HandleKind) { return isClosedByCloseHandle(actual); },
        HandleKind::File);
}

std::size_t HandleTable::openCount() const noexcept {
    const std::shared_lock guard(state_->lock);
    return state_->openCount;
}

BOOL CloseHandle(HANDLE handle) noexcept {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value == kCurrentProcessPseudoHandle || value == kCurrentThreadPseudoHandle) {
        return TRUE;
    }
    // The object is released outside the table's lock: its destructor may
    // itself close handles.
    std::shared_ptr<HandleObject> closed = HandleTable::process().removeKernelObject(handle);
    if (closed == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

} // namespace win
