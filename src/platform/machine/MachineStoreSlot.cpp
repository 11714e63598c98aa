#include "platform/machine/MachineStoreSlot.h"

#include "platform/WinError.h"
#include "platform/machine/MachineFolder.h"
#include "platform/machine/MachineStore.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace win {
namespace {

// The slots that hold a store, closed at exit; pushed once each, never popped.
std::atomic<MachineStoreSlot*> gEnlisted{nullptr};
std::once_flag gExitHandler;

// This process's id, asked of the kernel once and again only in a child of
// fork, whose handler forgets it: every store use checks it, and getpid is a
// system call.
std::atomic<long> gProcessId{0};
std::once_flag gForkHandler;

long currentProcessId() noexcept {
    std::call_once(gForkHandler, [] {
        ::pthread_atfork(nullptr, nullptr, [] { gProcessId.store(0, std::memory_order_relaxed); });
    });
    long pid = gProcessId.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = static_cast<long>(::getpid());
        gProcessId.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

} // namespace

DWORD MachineStoreSlot::current(MachineStore*& store) noexcept {
    std::string uncached;
    const std::string* folderText = nullptr;
    try {
        folderText = MachineFolder::cachedPathText();
        if (folderText == nullptr) {
            uncached = MachineFolder::path().native();
            folderText = &uncached;
        }
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const std::string& folder = *folderText;
    const long pid = currentProcessId();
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
