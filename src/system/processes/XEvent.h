// An owner of one named event shared between processes, with a test that does
// not wait and a wait on the event together with one other handle. It never
// throws: an event that could not be made leaves a null handle.
//
// CreateAllAccessXEvent gives a new event the shared access list of
// KernelObjectAccessList.h (every account may wait on it and set it; only the
// system, the administrators and the creator may change its security), not a
// descriptor without DACL, which would let any account take it over.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

class KELVO_API XEvent {
public:
    struct RequestAllAccessHandle {};

    // Creates or opens the named event with default security. The bool has
    // no effect.
    XEvent(int manualReset, int initialState, CXString name, bool unused);
    XEvent(XEvent&& other) noexcept;
    XEvent(const XEvent&) = delete;
    XEvent& operator=(const XEvent&) = delete;
    ~XEvent();

    // An event made with the shared access list (default security when that
    // fails); an existing event is opened with the security it has.
    static XEvent CreateAllAccessXEvent(int manualReset, int initialState, CXString name,
                                        bool unused);

    bool IsHandleValid() const noexcept { return m_hEvent != nullptr; }
    // One wait of 0 ms: true when it answers WAIT_OBJECT_0 (which takes the
    // signal of an auto-reset event).
    bool IsSet() noexcept;
    bool SetEvent() noexcept;
    bool ResetEvent() noexcept;
    unsigned long Wait(unsigned long timeout) noexcept;
    // Waits for the event or the other handle: 0 for the event, 1 for the
    // other, else WAIT_TIMEOUT or WAIT_FAILED.
    unsigned long WaitMultiple(void* otherHandle, unsigned long timeout) noexcept;

private:
    XEvent(RequestAllAccessHandle, int manualReset, int initialState, CXString name, bool unused);
    const win::WCHAR* NameOrNull() const noexcept;

    win::HANDLE m_hEvent = nullptr;
    CXString m_name;
    int m_manualReset;
    int m_initialState;
};
