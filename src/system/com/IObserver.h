// IObserver: the base of an observer that notification sources reach only
// through the references (ObserverRef) it hands out. The observer keeps every
// reference it handed out and marks each dead when it is destroyed, so no
// source calls a destroyed observer. Ids count up from 0 in construction
// order. Nothing is locked: observers, their references and the shared
// pointers to them belong to one thread at a time.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "system/com/ObserverRef.h"
#include "text/CPString.h"

#include <cstdint>
#include <set>
#include <vector>

class INotification;

class KELVO_API IObserver {
public:
    IObserver();
    virtual ~IObserver();

    // A new reference of the given priority; the observer keeps one count of
    // it until its own destruction.
    ObserverRefPtr GetObserverRef(unsigned int priority);

    virtual unsigned int GetObserverId() const { return m_uiObserverId; }
    // Called through a live reference with that reference's priority.
    virtual void HandleNotification(const INotification& notification, unsigned int priority) = 0;
    // "IObserver <dynamic class name>".
    virtual CPString GetObserverClassNameHeirarchy();
    // As GetObserverClassNameHeirarchy; the bool has no effect.
    virtual CPString GetDumpDisplayString(bool);
    virtual void Dump(DumpArgs) {}

protected:
    // A copy is a new observer: a new id and no references.
    IObserver(const IObserver&);
    // Each observer keeps its own id and references.
    IObserver& operator=(const IObserver&) noexcept { return *this; }

private:
    friend class ObserverRef;
    // A reference that goes while its observer lives leaves the untracked list.
    void forgetUnkeptReference(const ObserverRef* reference) noexcept;

    std::multiset<ObserverRefPtr, SharedPtrCompare<ObserverRef>> m_setObserverRefs;
    // References the set does not keep (a second reference of the first
    // observer at a priority it already has): they are not counted by the
    // observer, but must still learn that it is gone.
    std::vector<ObserverRef*> m_vecUnkeptRefs;
    std::uint32_t m_uiObserverId;

    static std::uint32_t s_uiLastObserverId;
};
