/*
 * Keeps a handle's claim on its shared slot and gives it back, under the segment lock, when
 * destroyed.
 */
#include "platform/kernel/SharedSyncObject.h"

namespace win {

SharedSyncObject::SharedSyncObject(HandleKind kind, std::shared_ptr<SharedObjectSegment> segment,
                                   std::uint32_t index, std::uint32_t generation,
                                   DWORD access) noexcept
    : HandleObject(kind), segment_(std::move(segment)), index_(index), generation_(generation),
      access_(access) {}

SharedSyncObject::~SharedSyncObject() {
    if (detached_) {
        return;
    }
    SharedObjectSegment::Guard guard(*segment_);
    // A slot freed and reused since has another generation, so its new object's count stays
    // untouched.
    if (guard.liveSlot(index_, generation_) != nullptr) {
        guard.removeOpener(index_);
    }
}

} // namespace win
