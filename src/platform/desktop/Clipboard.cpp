/*
 * Implements a clipboard as one process-wide state behind a mutex: which thread has it open, for
 * which window, and a map from format to memory block. A thread opens it, then sets, gets or
 * empties, then closes; those calls are refused to a thread that does not have it open. The blocks
 * stay in the map across a close, so another thread can open the clipboard later and read them.
 * Each successful put is also written to the desktop log.
 */
#include "platform/desktop/Clipboard.h"

#include "platform/WinError.h"
#include "platform/desktop/HeadlessDesktop.h"
#include "platform/kernel/GlobalMemoryBlock.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/machine/FaultInjection.h"
#include "platform/registry/RegistryText.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace win {
namespace {

// mutex guards the other fields. openedBy and openedFor are set and reset together, and each
// handle in blocks is owned by the clipboard until it is replaced or emptied.
struct ClipboardState {
    std::mutex mutex;
    DWORD openedBy = 0; // thread id, 0 while closed
    HWND openedFor = nullptr;
    std::map<UINT, HGLOBAL> blocks;
};

ClipboardState& clipboard() noexcept {
    static ClipboardState* const state = new ClipboardState; // lives until the process ends
    return *state;
}

// The text of a CF_UNICODETEXT block, up to its first NUL and never past its end.
std::u16string blockText(HGLOBAL memory) {
    // The shared pointer keeps the block object alive during the copy, and its mutex is held while
    // the contents are read.
    const std::shared_ptr<GlobalMemoryBlock> block = GlobalMemoryBlock::find(memory);
    if (block == nullptr) {
        return {};
    }
    const std::lock_guard<std::mutex> held(block->mutex());
    const auto* units = reinterpret_cast<const char16_t*>(block->data());
    std::u16string text;
    // The bound is tested before the unit is read, and the division drops an odd last byte: a
    // block of 5 bytes yields at most 2 units.
    for (std::size_t i = 0; i < block->size() / sizeof(char16_t) && units[i] != u'\0'; ++i) {
        text.push_back(units[i]);
    }
    return text;
}

void logPut(UINT format, HGLOBAL memory, HWND owner) noexcept {
    try {
        char header[128];
        std::snprintf(header, sizeof header, "=== Clipboard pid %d tid %d%s\nFormat: %u\n",
                      static_cast<int>(::getpid()), static_cast<int>(GetCurrentThreadId()),
                      owner != nullptr ? " (owned)" : "", format);
        std::string record = header;
        if (format == CF_UNICODETEXT) {
            record += "Text:\n";
            // Every line behind a bar, so the record's end stays visible.
            const std::string text = registry::toStoredText(blockText(memory));
            std::size_t start = 0;
            // Writes each piece that ends in a newline; what follows the last newline is added
            // after the loop, even when empty. "one\ntwo" becomes "| one" and "| two", and an
            // empty text still gives one bare bar.
            for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                record += "| " + text.substr(start, end - start) + "\n";
            }
            record += "| " + text.substr(start) + "\n";
        } else {
            record += "Bytes: " + std::to_string(GlobalSize(memory)) + "\n";
        }
        HeadlessDesktop::appendToLog(record);
    } catch (...) {
        // The log never makes the clipboard fail.
    }
}

// The caller must hold state.mutex. A closed clipboard fails too, since openedBy is then 0.
bool openedByCaller(const ClipboardState& state) noexcept {
    if (state.openedBy != GetCurrentThreadId()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return false;
    }
    return true;
}

} // namespace

BOOL OpenClipboard(HWND owner) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::OpenClipboard)) {
        return FALSE;
    }
    ClipboardState& state = clipboard();
    const std::lock_guard<std::mutex> held(state.mutex);
    const DWORD caller = GetCurrentThreadId();
    // Only another thread is turned away. Opening again on the same thread replaces the window and
    // is not counted, so a single CloseClipboard ends it.
    if (state.openedBy != 0 && state.openedBy != caller) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    state.openedBy = caller;
    state.openedFor = owner;
    return TRUE;
}

BOOL CloseClipboard() noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CloseClipboard)) {
        return FALSE;
    }
    ClipboardState& state = clipboard();
    const std::lock_guard<std::mutex> held(state.mutex);
    if (!openedByCaller(state)) {
        return FALSE;
    }
    state.openedBy = 0;
    state.openedFor = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() noexcept {
    if (machine::failsByInjection(machine::FaultPoint::EmptyClipboard)) {
        return FALSE;
    }
    ClipboardState& state = clipboard();
    const std::lock_guard<std::mutex> held(state.mutex);
    if (!openedByCaller(state)) {
        return FALSE;
    }
    // The handles are freed before the map forgets them, as the map is the clipboard's only record
    // of what it owns.
    for (const auto& [format, memory] : state.blocks) {
        GlobalFree(memory);
    }
    state.blocks.clear();
    return TRUE;
}

// Ownership passes only on success; after a null return the caller still has to free the block.
HGLOBAL SetClipboardData(UINT format, HGLOBAL memory) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SetClipboardData)) {
        return nullptr;
    }
    ClipboardState& state = clipboard();
    HWND owner = nullptr;
    {
        const std::lock_guard<std::mutex> held(state.mutex);
        if (!openedByCaller(state)) {
            return nullptr;
        }
        // Checked before the map is touched, so a bad handle neither displaces the block already
        // stored for the format nor adds an entry.
        if (GlobalMemoryBlock::find(memory) == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        try {
            HGLOBAL& slot = state.blocks[format];
            // Putting the same handle again under its format must not free it, or the slot would
            // keep a dead handle.
            if (slot != nullptr && slot != memory) {
                GlobalFree(slot);
            }
            slot = memory;
        } catch (...) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        owner = state.openedFor;
    }
    // Logging happens after the mutex is released, so other threads do not wait for the log write.
    // The window was copied to owner while the lock was held.
    logPut(format, memory, owner);
    return memory;
}

HGLOBAL GetClipboardData(UINT format) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetClipboardData)) {
        return nullptr;
    }
    ClipboardState& state = clipboard();
    const std::lock_guard<std::mutex> held(state.mutex);
    if (!openedByCaller(state)) {
        return nullptr;
    }
    const auto found = state.blocks.find(format);
    // The handle stays the clipboard's: the caller must not free it, and it stops being valid once
    // the format is replaced or the clipboard emptied. A missing format returns null without
    // setting an error here.
    return found != state.blocks.end() ? found->second : nullptr;
}

} // namespace win
