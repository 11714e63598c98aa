// CriticalResource: one critical section that a class holds as a static member
// and enters around the process-wide state it guards. Entering is recursive
// for the owning thread. An ordinary resource's section exists from
// construction to destruction. A resource constructed with kBuiltAtLoad is
// constant initialised and holds no section until the library's load-order
// place calls BuildAtLoad; DeleteAtUnload (called there at unload) deletes it,
// and its destructor does nothing, so no order of static construction or
// destruction across files can meet it half made.
#pragma once

#include "CorvaneExport.h"
#include "platform/kernel/CriticalSection.h"

class KELVO_API CriticalResource {
public:
    enum BuiltAtLoadTag { kBuiltAtLoad };

    CriticalResource() noexcept;
    constexpr explicit CriticalResource(BuiltAtLoadTag) noexcept
        : section_{}, ownsSection_(false) {}
    ~CriticalResource();

    void BuildAtLoad() noexcept;
    void DeleteAtUnload() noexcept;
    CriticalResource(const CriticalResource&) = delete;
    CriticalResource& operator=(const CriticalResource&) = delete;

    void Enter() noexcept { win::EnterCriticalSection(&section_); }
    void Leave() noexcept { win::LeaveCriticalSection(&section_); }

    // Holds the resource for one scope, left on every way out.
    class Lock {
    public:
        explicit Lock(CriticalResource& resource) noexcept : resource_(resource) {
            resource_.Enter();
        }
        ~Lock() { resource_.Leave(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        CriticalResource& resource_;
    };

private:
    win::CRITICAL_SECTION section_;
    bool ownsSection_; // the destructor deletes the section
    bool built_ = false;
};
