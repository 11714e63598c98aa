/*
 * Makes or opens a named mutex, holds its handle and waits on it. The constructors that take a
 * name store it before they call Create, which reads it from the member, so that order must stay.
 * Copies get a handle of their own through duplicate, so each object closes just its own in the
 * destructor. A null handle stands for a mutex that could not be made, and both waits test for it
 * before they call the system.
 */
#include "system/processes/XMutex.h"

#include "platform/WinError.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/HandleDuplication.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/WaitFunctions.h"
#include "system/security/KernelObjectAccessList.h"

namespace {

// Null for a null handle or a failed duplication, so a copy of an object without a mutex has none
// either.
win::HANDLE duplicate(win::HANDLE handle) noexcept {
    win::HANDLE copy = nullptr;
    if (handle == nullptr ||
        win::DuplicateHandle(win::GetCurrentProcess(), handle, win::GetCurrentProcess(), &copy, 0,
                             win::FALSE, win::DUPLICATE_SAME_ACCESS) == win::FALSE) {
        return nullptr;
    }
    return copy;
}

} // namespace

XMutex::XMutex(CXString name, void* securityDescriptor) : m_name(std::move(name)) {
    Create(securityDescriptor);
}

XMutex::XMutex(CXString name, SecurityOptions option) : m_name(std::move(name)) {
    if (option == DefaultSecurity) {
        Create(nullptr);
    } else if (option == SharedAccessList) {
        try {
            const ByteBuffer descriptor = KernelObjectAccessList::CreateSelfRelativeDescriptor(
                KernelObjectAccessList::ObjectKind::Mutex);
            if (!descriptor.empty()) {
                // The attributes in Create only point at these bytes, so the descriptor must live
                // until Create returns.
                Create(descriptor.data());
            }
        } catch (...) {
            // No descriptor, no mutex: the waits answer that there is none.
        }
    }
}

XMutex::XMutex(const XMutex& other) : m_hMutex(duplicate(other.m_hMutex)), m_name(other.m_name) {}

XMutex& XMutex::operator=(const XMutex& other) {
    if (this != &other) {
        // Made before the old handle is closed; if it fails, this object ends up without a mutex
        // and does not keep its former one.
        win::HANDLE copy = duplicate(other.m_hMutex);
        if (m_hMutex != nullptr) {
            win::CloseHandle(m_hMutex);
        }
        m_hMutex = copy;
        m_name = other.m_name;
    }
    return *this;
}

XMutex::~XMutex() {
    if (m_hMutex != nullptr) {
        win::CloseHandle(m_hMutex);
    }
}

void XMutex::Create(const void* securityDescriptor) noexcept {
    win::SECURITY_ATTRIBUTES attributes{sizeof(win::SECURITY_ATTRIBUTES),
                                        const_cast<void*>(securityDescriptor), win::FALSE};
    const win::WCHAR* name = m_name.IsEmpty() ? nullptr : static_cast<const win::WCHAR*>(m_name);
    // For a name that exists already this asks for full access, which is why a mutex with a
    // narrower access list can refuse it.
    m_hMutex = win::CreateMutexW(&attributes, win::FALSE, name);
    if (m_hMutex == nullptr && name != nullptr && win::GetLastError() == win::ERROR_ACCESS_DENIED) {
        // A mutex of another account that grants this one only the shared
        // access: open it with that access.
        m_hMutex = win::OpenMutexW(win::SYNCHRONIZE | win::MUTEX_MODIFY_STATE, win::FALSE, name);
    }
}

void XMutex::Release() noexcept {
    win::ReleaseMutex(m_hMutex);
}

unsigned long XMutex::Wait(unsigned long timeout) noexcept {
    if (m_hMutex == nullptr) {
        return win::ERROR_INVALID_HANDLE;
    }
    return win::WaitForSingleObject(m_hMutex, static_cast<win::DWORD>(timeout));
}

// With retries 2 and timeout 100 the loop waits at tries 0, 1 and 2, so about 300 ms pass before
// it answers false.
bool XMutex::WaitWithRetry(unsigned long timeout, unsigned long retries) noexcept {
    for (unsigned long tries = 0;; ++tries) {
        if (m_hMutex == nullptr) {
            return false;
        }
        const win::DWORD answer =
            win::WaitForSingleObject(m_hMutex, static_cast<win::DWORD>(timeout));
        // Only a timeout is tried again; an abandoned or failed wait ends the loop at once.
        if (answer != win::WAIT_TIMEOUT) {
            return answer == win::WAIT_OBJECT_0;
        }
        if (tries >= retries) {
            return false;
        }
    }
}
