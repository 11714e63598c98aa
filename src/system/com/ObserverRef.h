// ObserverRef: a source's handle on an observer, with the priority the source
// notifies it at. Sources keep references in shared pointers, never the
// observer itself; when the observer is destroyed it marks every reference it
// handed out as dead, and a dead reference ignores notifications and deletes
// nothing. A reference that took ownership deletes its observer when the
// reference itself goes while the observer still exists. References are made
// only by IObserver::GetObserverRef and, like the shared pointers to them,
// belong to one thread at a time. The class is final: its destructor is not
// virtual, as no reference is ever anything but an ObserverRef.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "text/CPString.h"
#include "text/memory/KlvSharedPtr.h"

class IObserver;
class INotification;

class KELVO_API ObserverRef final {
public:
    ~ObserverRef();
    ObserverRef(const ObserverRef&) = delete;
    ObserverRef& operator=(const ObserverRef&) = delete;

    unsigned int GetObserverPriority() const noexcept { return m_uiPriority; }
    unsigned int GetObserverId() const noexcept { return m_uiObserverId; }
    bool DoesObserverExist() const noexcept { return m_bObserverExists; }

    // The observer is deleted with this reference (while it still exists).
    void TakeOwnership() noexcept { m_bOwnsObserver = true; }
    // Called by the observer's destructor: the reference is dead from now on.
    void ObserverBeingDestroyed() noexcept;

    // Hands the notification to the observer with this reference's priority
    // (the second argument is not passed on); nothing once the observer is
    // gone. The handler's exceptions pass through.
    virtual void ProcessNotification(const INotification& notification, unsigned int);
    // Always empty.
    virtual CPString GetDumpDisplayString(bool);
    virtual void Dump(DumpArgs) {}

    // By priority, then by observer id.
    bool operator<(const ObserverRef& other) const noexcept;
    bool operator==(const ObserverRef& other) const noexcept;

private:
    friend class IObserver;
    ObserverRef(IObserver* observer, unsigned int priority) noexcept;

    IObserver* m_pObserver;
    bool m_bOwnsObserver = false;
    unsigned int m_uiObserverId = 0;
    bool m_bObserverExists = true;
    unsigned int m_uiPriority;
};

using ObserverRefPtr = KlvSharedPtr<ObserverRef, SharedPtrCompare<ObserverRef>>;
