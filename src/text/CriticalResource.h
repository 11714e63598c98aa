// CriticalResource: one critical section that a class holds as a static member
// and enters around the process-wide state it guards. Entering is recursive
// for the owning thread. The section exists from construction to destruction.
#pragma once

#include "CorvaneExport.h"
#include "platform/kernel/CriticalSection.h"

class KELVO_API CriticalResource {
public:
    CriticalResource() noexcept;
    ~CriticalResource();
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
};
