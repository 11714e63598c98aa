// Owns a security descriptor in absolute form with its separately allocated
// parts, for callers that build the descriptor of a kernel object: the
// descriptor points at the embedded one unless a caller points it at a
// LocalAlloc block of its own; every non-null part is a LocalAlloc block. The
// destructor frees them all with LocalFree.
#pragma once

#include "CorvaneExport.h"
#include "platform/security/SecurityTypes.h"

class KELVO_API XAbsoluteSecurityDescriptorWrapper {
public:
    XAbsoluteSecurityDescriptorWrapper() noexcept;
    ~XAbsoluteSecurityDescriptorWrapper();
    XAbsoluteSecurityDescriptorWrapper(const XAbsoluteSecurityDescriptorWrapper&) = delete;
    XAbsoluteSecurityDescriptorWrapper&
    operator=(const XAbsoluteSecurityDescriptorWrapper&) = delete;

    win::PSECURITY_DESCRIPTOR m_pSecurityDescriptor;
    win::ACL* m_pDacl;
    win::ACL* m_pSacl;
    void* m_pOwner;
    void* m_pGroup;
    win::SECURITY_DESCRIPTOR m_securityDescriptor;
};
