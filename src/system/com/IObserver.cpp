#include "system/com/IObserver.h"

#include "text/format/InternalKelvoCP.h"
#include "text/format/ReadableTypeName.h"

#include <algorithm>
#include <typeinfo>

std::uint32_t IObserver::s_uiLastObserverId = 0;

IObserver::IObserver() : m_uiObserverId(s_uiLastObserverId++) {}

IObserver::IObserver(const IObserver&) : m_uiObserverId(s_uiLastObserverId++) {}

IObserver::~IObserver() {
    for (const ObserverRefPtr& reference : m_setObserverRefs) {
        reference->ObserverBeingDestroyed();
    }
    for (ObserverRef* reference : m_vecUnkeptRefs) {
        reference->ObserverBeingDestroyed();
    }
    m_vecUnkeptRefs.clear();
    m_setObserverRefs.clear();
}

ObserverRefPtr IObserver::GetObserverRef(unsigned int priority) {
    // Kept as a plain pointer too: new never answers null, which the optimiser
    // cannot see through the shared pointer.
    auto* const created = new ObserverRef(this, priority);
    ObserverRefPtr reference(created);
    // The set keeps a reference unless one of equal priority and id is there,
    // compared while the new one's id is still 0: so only the first observer
    // (id 0) ever has a reference left out.
    const bool equalOneKept =
        GetObserverId() == 0 &&
        std::any_of(m_setObserverRefs.begin(), m_setObserverRefs.end(),
                    [&](const ObserverRefPtr& kept) { return *kept == *created; });
    created->m_uiObserverId = GetObserverId();
    if (equalOneKept) {
        m_vecUnkeptRefs.push_back(created);
    } else {
        m_setObserverRefs.insert(reference);
    }
    return reference;
}

CPString IObserver::GetObserverClassNameHeirarchy() {
    return InternalKelvoCP::formatToCPString("IObserver %s",
                                             InternalKelvoCP::readableTypeName(typeid(*this)));
}

CPString IObserver::GetDumpDisplayString(bool) {
    return GetObserverClassNameHeirarchy();
}

void IObserver::forgetUnkeptReference(const ObserverRef* reference) noexcept {
    std::erase(m_vecUnkeptRefs, reference);
}
