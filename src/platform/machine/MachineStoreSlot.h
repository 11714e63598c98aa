// Where a process keeps one machine store (MachineStore) open: one connection
// per process and machine folder, opened on first use, opened anew when the
// machine folder changes, and after a fork (a child must not use its parent's
// connection: it leaves it alone and opens its own). Every use runs under the
// slot's process lock. When the process exits, the open store is closed, so
// its log is checkpointed and truncated.
//
// A slot is a constant-initialised global of the store's source file.
#pragma once

#include "platform/WinTypes.h"

#include <memory>
#include <mutex>
#include <string>

namespace win {

class MachineStore;

class MachineStoreSlot {
public:
    // Makes and opens the store of a folder: 0, or the Windows error (store
    // left empty).
    using Opener = DWORD (*)(const std::string& folder, std::unique_ptr<MachineStore>& store);

    explicit constexpr MachineStoreSlot(Opener opener) noexcept : opener_(opener) {}
    MachineStoreSlot(const MachineStoreSlot&) = delete;
    MachineStoreSlot& operator=(const MachineStoreSlot&) = delete;

    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }
    // The store of the current machine folder, opened when needed; call under
    // lock(). 0 or the Windows error of the failure.
    DWORD current(MachineStore*& store) noexcept;

private:
    static void closeAllAtExit() noexcept;
    void closeAtExit() noexcept;
    void enlist() noexcept;

    Opener opener_;
    std::mutex mutex_;
    MachineStore* store_ = nullptr; // of store_'s folder and process
    MachineStoreSlot* next_ = nullptr;
    bool enlisted_ = false;
};

} // namespace win
