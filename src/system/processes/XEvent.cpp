/*
 * Wraps a Win32 event whose handle the object owns until it is moved from or destroyed.
 * Construction creates the event with either default security or an access list built for it, and
 * the other methods act directly on the handle. A failed creation does not throw but leaves the
 * handle null, so the signal and wait calls then report failure.
 */
#include "system/processes/XEvent.h"

#include "platform/kernel/HandleTable.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/WaitFunctions.h"
#include "system/security/KernelObjectAccessList.h"

XEvent::XEvent(int manualReset, int initialState, CXString name, bool)
    : m_name(std::move(name)), m_manualReset(manualReset), m_initialState(initialState) {
    // The name comes from m_name, as the parameter has been moved from. If an event of that name
    // already exists, it is opened and both state arguments are ignored.
    m_hEvent = win::CreateEventW(nullptr, m_manualReset, m_initialState, NameOrNull());
}

XEvent::XEvent(RequestAllAccessHandle, int manualReset, int initialState, CXString name, bool)
    : m_name(std::move(name)), m_manualReset(manualReset), m_initialState(initialState) {
    try {
        const ByteBuffer descriptor = KernelObjectAccessList::CreateSelfRelativeDescriptor(
            KernelObjectAccessList::ObjectKind::Event);
        if (!descriptor.empty()) {
            // The attributes only point into descriptor, which must therefore outlive the creation
            // call.
            win::SECURITY_ATTRIBUTES attributes{sizeof(win::SECURITY_ATTRIBUTES),
                                                const_cast<unsigned char*>(descriptor.data()),
                                                win::FALSE};
            m_hEvent = win::CreateEventW(&attributes, m_manualReset, m_initialState, NameOrNull());
        }
    } catch (...) {
        // Fall back to the default security below.
    }
    // Still null when the descriptor was empty, building it threw, or the creation with it failed.
    if (m_hEvent == nullptr) {
        m_hEvent = win::CreateEventW(nullptr, m_manualReset, m_initialState, NameOrNull());
    }
}

XEvent::XEvent(XEvent&& other) noexcept
    : m_hEvent(other.m_hEvent), m_name(other.m_name), m_manualReset(other.m_manualReset),
      m_initialState(other.m_initialState) {
    // Without this both destructors would close the same handle.
    other.m_hEvent = nullptr;
}

XEvent::~XEvent() {
    if (m_hEvent != nullptr) {
        win::CloseHandle(m_hEvent);
    }
}

XEvent XEvent::CreateAllAccessXEvent(int manualReset, int initialState, CXString name,
                                     bool unused) {
    return XEvent(RequestAllAccessHandle{}, manualReset, initialState, std::move(name), unused);
}

const win::WCHAR* XEvent::NameOrNull() const noexcept {
    return m_name.IsEmpty() ? nullptr : static_cast<const win::WCHAR*>(m_name);
}

bool XEvent::IsSet() noexcept {
    // A zero timeout tests without blocking, but on an auto-reset event a successful wait uses up
    // the signal, so a second call can answer false.
    return win::WaitForSingleObject(m_hEvent, 0) == win::WAIT_OBJECT_0;
}

bool XEvent::SetEvent() noexcept {
    return win::SetEvent(m_hEvent) == win::TRUE;
}

bool XEvent::ResetEvent() noexcept {
    return win::ResetEvent(m_hEvent) == win::TRUE;
}

unsigned long XEvent::Wait(unsigned long timeout) noexcept {
    return win::WaitForSingleObject(m_hEvent, static_cast<win::DWORD>(timeout));
}

unsigned long XEvent::WaitMultiple(void* otherHandle, unsigned long timeout) noexcept {
    const win::HANDLE handles[] = {m_hEvent, static_cast<win::HANDLE>(otherHandle)};
    // Waits for either handle: 0 above WAIT_OBJECT_0 means this event, 1 the other, and this event
    // wins when both are set.
    return win::WaitForMultipleObjects(2, handles, win::FALSE, static_cast<win::DWORD>(timeout));
}
