// The security-descriptor functions of the stand-in: descriptors in caller
// memory in the absolute or self-relative form (SecurityTypes.h). The setters
// work on the absolute form only and store the caller's pointers, as Windows
// does; MakeAbsoluteSD and MakeSelfRelativeSD convert between the forms with
// the two-call size protocol.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinError.h"
#include "platform/security/SecurityTypes.h"

namespace win {

// An absolute descriptor with no parts; revision must be 1.
KELVO_API BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor,
                                            DWORD revision) noexcept;
KELVO_API BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) noexcept;
// The bytes of the descriptor and its parts (for the self-relative form, its
// whole block).
KELVO_API DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor) noexcept;
KELVO_API BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                            SECURITY_DESCRIPTOR_CONTROL* control,
                                            DWORD* revision) noexcept;
// Sets the bits of interest (only the inheritance bits may be set) to bits.
KELVO_API BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                            SECURITY_DESCRIPTOR_CONTROL interest,
                                            SECURITY_DESCRIPTOR_CONTROL bits) noexcept;
KELVO_API BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl,
                                         BOOL defaulted) noexcept;
KELVO_API BOOL SetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL sacl,
                                         BOOL defaulted) noexcept;
KELVO_API BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner,
                                          BOOL defaulted) noexcept;
KELVO_API BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group,
                                          BOOL defaulted) noexcept;
// Pointers into the descriptor (either form).
KELVO_API BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present,
                                         PACL* dacl, LPBOOL defaulted) noexcept;
KELVO_API BOOL GetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present,
                                         PACL* sacl, LPBOOL defaulted) noexcept;
KELVO_API BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner,
                                          LPBOOL defaulted) noexcept;
KELVO_API BOOL GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID* group,
                                          LPBOOL defaulted) noexcept;

// A self-relative descriptor into an absolute one and its part buffers. When
// any size is short, every size is set to what is needed (0 for an absent
// part) and the call fails with ERROR_INSUFFICIENT_BUFFER.
KELVO_API BOOL MakeAbsoluteSD(PSECURITY_DESCRIPTOR selfRelative, PSECURITY_DESCRIPTOR absolute,
                              DWORD* absoluteSize, PACL dacl, DWORD* daclSize, PACL sacl,
                              DWORD* saclSize, PSID owner, DWORD* ownerSize, PSID group,
                              DWORD* groupSize) noexcept;
KELVO_API BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR selfRelative,
                                  DWORD* size) noexcept;

} // namespace win
