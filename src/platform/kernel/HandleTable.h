// The one table of every handle the stand-in hands out: registry keys, files,
// find handles, processes, threads, mutexes, events, tokens, modules, heaps,
// windows. A handle names a slot and the generation of that slot, so a handle
// that was closed, or one that was never handed out, or one of another kind,
// finds nothing (the caller fails with ERROR_INVALID_HANDLE) instead of
// reaching freed memory.
//
// Objects are shared: a call that found an object keeps it alive while another
// thread closes the handle, and duplicated handles name one object. Handle
// values are multiples of four above 2^32, so they never equal null, the
// pseudo handles (-1, -2) or INVALID_HANDLE_VALUE.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>

namespace win {

enum class HandleKind : std::uint8_t {
    Heap = 1,
    Module,
    RegistryKey,
    FindFile,
    Window,
    ActivationContext,
    UserProfile,
    Monitor,
    GlobalMemory,
    Printer,
    PrinterTransceiver,
    PrinterConnection,
    CryptProvider,
    CryptHash,
    CryptKey,
    // The kinds from here on are kernel objects, which CloseHandle closes.
    File,
    Process,
    Thread,
    Mutex,
    Event,
    Semaphore,
    Token,
    FileMapping,
    LocalThread,
    Socket,
    IcmpFile,
};

constexpr bool isClosedByCloseHandle(HandleKind kind) noexcept {
    return kind >= HandleKind::File;
}

// What a handle stands for. Each kind derives from it and names its kind in a
// static member kKind, which the typed lookups check.
class KELVO_API HandleObject {
public:
    explicit HandleObject(HandleKind kind) noexcept : kind_(kind) {}
    virtual ~HandleObject();
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;

    HandleKind kind() const noexcept { return kind_; }

private:
    HandleKind kind_;
};

class KELVO_API HandleTable {
public:
    // The table of the process; it lives until the process ends.
    static HandleTable& process() noexcept;

    // A new handle for object; 0 when memory runs out.
    std::uintptr_t add(std::shared_ptr<HandleObject> object) noexcept;

    // The object behind a handle when it is open and of kind kind, else null.
    std::shared_ptr<HandleObject> find(const void* handle, HandleKind kind) const noexcept;

    // Closes a handle of kind kind and hands back its object (null when the
    // handle is not open or of another kind). Other handles of the object and
    // calls still using it keep it alive.
    std::shared_ptr<HandleObject> remove(const void* handle, HandleKind kind) noexcept;
    // The same for any kind that CloseHandle closes.
    std::shared_ptr<HandleObject> removeKernelObject(const void* handle) noexcept;

    // The number of open handles (for tests of leaks).
    std::size_t openCount() const noexcept;

    // Typed forms: T derives from HandleObject and has a static kKind.
    template <class T>
    std::shared_ptr<T> find(const void* handle) const noexcept {
        return std::static_pointer_cast<T>(find(handle, T::kKind));
    }
    template <class T>
    std::shared_ptr<T> remove(const void* handle) noexcept {
        return std::static_pointer_cast<T>(remove(handle, T::kKind));
    }
    // A new handle of type H (HANDLE, HKEY, HMODULE, ...) for object.
    template <class H>
    H addAs(std::shared_ptr<HandleObject> object) noexcept {
        return reinterpret_cast<H>(add(std::move(object)));
    }

    HandleTable();
    ~HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Closes a handle of a kernel object (a file, process, thread, mutex, event,
// token, ...). FALSE with ERROR_INVALID_HANDLE for a handle that is not open, or
// that is of a kind with its own close function (keys, modules, heaps, find
// handles). The pseudo handles of the current process and thread close
// successfully and stay valid.
KELVO_API BOOL CloseHandle(HANDLE handle) noexcept;

} // namespace win
