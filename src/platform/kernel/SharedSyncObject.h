// The handle objects of named and unnamed mutexes and events: a slot of a
// shared object segment (SharedObjectSegment.h) with the generation it had
// when the handle was made, and the access the handle was granted. Closing
// the last handle of the process takes the process off the slot's openers.
#pragma once

#include "platform/kernel/HandleTable.h"
#include "platform/kernel/SharedObjectSegment.h"

#include <memory>

namespace win {

class SharedSyncObject : public HandleObject {
public:
    SharedSyncObject(HandleKind kind, std::shared_ptr<SharedObjectSegment> segment,
                     std::uint32_t index, std::uint32_t generation, DWORD access) noexcept;
    ~SharedSyncObject() override;

    SharedObjectSegment& segment() const noexcept { return *segment_; }
    // The slot when it still holds this object; under guard.
    SharedObjectSlot* slot(SharedObjectSegment::Guard& guard) const noexcept {
        return guard.liveSlot(index_, generation_);
    }
    DWORD access() const noexcept { return access_; }
    // The object will not count itself off the slot when it goes (the caller
    // has done so already).
    void detach() noexcept { detached_ = true; }

private:
    std::shared_ptr<SharedObjectSegment> segment_;
    std::uint32_t index_;
    std::uint32_t generation_;
    DWORD access_;
    bool detached_ = false;
};

class MutexObject final : public SharedSyncObject {
public:
    static constexpr HandleKind kKind = HandleKind::Mutex;
    using SharedSyncObject::SharedSyncObject;
};

class EventObject final : public SharedSyncObject {
public:
    static constexpr HandleKind kKind = HandleKind::Event;
    using SharedSyncObject::SharedSyncObject;
};

} // namespace win
