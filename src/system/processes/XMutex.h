// An owner of one named mutex shared between processes, with a wait that
// retries a given number of times. It never throws: a mutex that could not be
// made leaves a null handle, and the waits then fail.
//
// Security option 0 gives the mutex the shared access list of
// KernelObjectAccessList.h (every account may wait on it and release it; only
// the system, the administrators and the creator may change its security),
// not a descriptor without DACL, which would let any account take it over.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

class KELVO_API XMutex {
public:
    enum SecurityOptions : std::uint32_t {
        SharedAccessList = 0, // the shared access list
        DefaultSecurity = 1,  // no security attributes
    };

    // Creates or opens the named mutex, never initially owned, with the given
    // self-relative descriptor (null: default security).
    XMutex(CXString name, void* securityDescriptor);
    XMutex(CXString name, SecurityOptions option);
    // The copy refers to the same mutex through a handle of its own.
    XMutex(const XMutex& other);
    XMutex& operator=(const XMutex& other);
    ~XMutex();

    // The handle itself; the object keeps it.
    void* GetCopyOfOwnedHandle() const noexcept { return m_hMutex; }
    void Release() noexcept;
    // 6 (ERROR_INVALID_HANDLE) without a mutex, else WaitForSingleObject's answer.
    unsigned long Wait(unsigned long timeout) noexcept;
    // At most retries + 1 waits of timeout ms while they time out; true only
    // for WAIT_OBJECT_0 (after WAIT_ABANDONED the caller owns the mutex
    // although the answer is false).
    bool WaitWithRetry(unsigned long timeout, unsigned long retries) noexcept;

private:
    void Create(const void* securityDescriptor) noexcept;

    win::HANDLE m_hMutex = nullptr;
    CXString m_name;
};
