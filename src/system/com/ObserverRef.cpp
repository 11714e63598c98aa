#include "system/com/ObserverRef.h"

#include "system/com/IObserver.h"

ObserverRef::ObserverRef(IObserver* observer, unsigned int priority) noexcept
    : m_pObserver(observer), m_uiPriority(priority) {}

ObserverRef::~ObserverRef() {
    if (!m_bObserverExists || m_pObserver == nullptr) {
        return;
    }
    IObserver* observer = m_pObserver;
    m_pObserver = nullptr;
    // The observer must not reach this reference again while it goes.
    observer->forgetUnkeptReference(this);
    if (!m_bOwnsObserver) {
        return;
    }
    try {
        delete observer;
    } catch (...) {
        // A reference is released from destructors and containers: a failing
        // observer destructor must not escape from there.
    }
}

void ObserverRef::ObserverBeingDestroyed() noexcept {
    m_bObserverExists = false;
    m_pObserver = nullptr;
}

void ObserverRef::ProcessNotification(const INotification& notification, unsigned int) {
    if (m_bObserverExists && m_pObserver != nullptr) {
        m_pObserver->HandleNotification(notification, m_uiPriority);
    }
}

CPString ObserverRef::GetDumpDisplayString(bool) {
    return CPString();
}

bool ObserverRef::operator<(const ObserverRef& other) const noexcept {
    if (m_uiPriority != other.m_uiPriority) {
        return m_uiPriority < other.m_uiPriority;
    }
    return m_uiObserverId < other.m_uiObserverId;
}

bool ObserverRef::operator==(const ObserverRef& other) const noexcept {
    return m_uiPriority == other.m_uiPriority && m_uiObserverId == other.m_uiObserverId;
}
