#include "platform/machine/MachineStoreSlot.h"

#include "platform/WinError.h"
#include "platform/machine/MachineFolder.h"
#include "platform/machine/MachineStore.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace win {
namespace {

// The slots that hold a store, closed at exit; pushed once each, never popped.
std::atomic<MachineStoreSlot*> gEnlisted{nullptr};
std::once_flag gExitHandler;

} // namespace

DWORD MachineStoreSlot::current(MachineStore*& store) noexcept {
    std::string folder;
    try {
        folder = MachineFolder::path().native();
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const long pid = static_cast<long>(::getpid());
    if (store_ != nullptr && store_->ownerProcess() != pid) {
        // The parent's connection, inherited by fork: left as it is.
        store_ = nullptr;
    }
    if (store_ != nullptr && store_->folder() != folder) {
        delete store_;
        store_ = nullptr;
    }
    if (store_ == nullptr) {
        std::unique_ptr<MachineStore> opened;
        if (const DWORD error = opener_(folder, opened); error != 0) {
            return error;
        }
        store_ = opened.release();
        enlist();
    }
    store = store_;
    return 0;
}

void MachineStoreSlot::enlist() noexcept {
    if (enlisted_) {
        return;
    }
    enlisted_ = true;
    next_ = gEnlisted.load();
    while (!gEnlisted.compare_exchange_weak(next_, this)) {
    }
    std::call_once(gExitHandler, [] { std::atexit(closeAllAtExit); });
}

void MachineStoreSlot::closeAllAtExit() noexcept {
    for (MachineStoreSlot* slot = gEnlisted.load(); slot != nullptr; slot = slot->next_) {
        slot->closeAtExit();
    }
}

void MachineStoreSlot::closeAtExit() noexcept {
    // A thread still inside the store keeps it; exit does not wait for it.
    if (!mutex_.try_lock()) {
        return;
    }
    if (store_ != nullptr && store_->ownerProcess() == static_cast<long>(::getpid())) {
        delete store_;
    }
    store_ = nullptr;
    mutex_.unlock();
}

} // namespace win
