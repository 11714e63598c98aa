// What a printer handle of the emulated spooler stands for: the queue it was
// opened on (by the store's id, so a rename keeps the handle's queue) and the
// rights the open was granted. Kept in the process's handle table; the
// spooler's calls on a queue handle look it up there.
#pragma once

#include "platform/WinTypes.h"
#include "platform/kernel/HandleTable.h"

#include <cstdint>
#include <memory>

namespace win::spooler {

class PrinterHandleObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Printer;
    PrinterHandleObject(std::int64_t queue, ACCESS_MASK granted)
        : HandleObject(kKind), queue_(queue), granted_(granted) {}

    std::int64_t queue() const noexcept { return queue_; }
    bool allows(ACCESS_MASK rights) const noexcept { return (granted_ & rights) == rights; }

    // The open printer handle's object; null for any other value.
    static std::shared_ptr<PrinterHandleObject> of(HANDLE printer) noexcept {
        return HandleTable::process().find<PrinterHandleObject>(printer);
    }

private:
    std::int64_t queue_;
    ACCESS_MASK granted_;
};

} // namespace win::spooler
