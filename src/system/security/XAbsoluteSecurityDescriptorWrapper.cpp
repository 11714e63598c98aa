/*
 * Starts with the descriptor pointer on the embedded structure and all parts null, then releases
 * at destruction whatever callers have stored in the public fields.
 */
#include "system/security/XAbsoluteSecurityDescriptorWrapper.h"

#include "platform/kernel/Heap.h"

#include <initializer_list>

XAbsoluteSecurityDescriptorWrapper::XAbsoluteSecurityDescriptorWrapper() noexcept
    : m_pSecurityDescriptor(&m_securityDescriptor), m_pDacl(nullptr), m_pSacl(nullptr),
      m_pOwner(nullptr), m_pGroup(nullptr), m_securityDescriptor{} {}

XAbsoluteSecurityDescriptorWrapper::~XAbsoluteSecurityDescriptorWrapper() {
    // The embedded descriptor is not a heap block and must not reach LocalFree. Freeing an
    // absolute descriptor leaves its parts allocated, so they are released separately below.
    if (m_pSecurityDescriptor != &m_securityDescriptor && m_pSecurityDescriptor != nullptr) {
        win::LocalFree(static_cast<win::HLOCAL>(m_pSecurityDescriptor));
    }
    for (void* part :
         {static_cast<void*>(m_pDacl), static_cast<void*>(m_pSacl), m_pOwner, m_pGroup}) {
        if (part != nullptr) {
            win::LocalFree(static_cast<win::HLOCAL>(part));
        }
    }
}
