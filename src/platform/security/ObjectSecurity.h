// GetSecurityInfo and SetSecurityInfo and their named forms: one front for
// every kind of object, with the storage behind it supplied by the layer that
// owns the object. A layer registers an ObjectSecurityStore for its object
// type (the registry for SE_REGISTRY_KEY, the file layer for SE_FILE_OBJECT);
// SE_KERNEL_OBJECT is served here for handle objects that derive from
// SecuredObject (tokens, and whatever kernel objects register their kind).
//
// The rights a handle needs, as on Windows: READ_CONTROL to read the owner,
// group, DACL or label; WRITE_DAC to write the DACL; WRITE_OWNER to write the
// owner, group or label; ACCESS_SYSTEM_SECURITY for an audit SACL.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/security/DescriptorBytes.h"

#include <memory>
#include <string_view>

namespace win {

class KELVO_API ObjectSecurityStore {
public:
    virtual ~ObjectSecurityStore();
    // The descriptor of the object behind handle and the rights the handle
    // holds; an error code (ERROR_INVALID_HANDLE, ...) otherwise.
    virtual DWORD read(HANDLE handle, DescriptorModel& descriptor, ACCESS_MASK& granted) = 0;
    // Stores the whole new descriptor of the object (already merged and
    // checked). The store applies inheritance to the object's children.
    virtual DWORD write(HANDLE handle, const DescriptorModel& descriptor) = 0;
    // Opens a named object for access (a file path; a registry path such as
    // "MACHINE\SOFTWARE\..." or "CURRENT_USER\..."), and closes it again.
    virtual DWORD openNamed(std::u16string_view name, ACCESS_MASK access, HANDLE& handle) = 0;
    virtual void closeNamed(HANDLE handle) = 0;
};

class KELVO_API ObjectSecurity {
public:
    // Registers the store of an object type (one per type; a later one
    // replaces it). The store must live until the process ends.
    static void registerStore(SE_OBJECT_TYPE type, ObjectSecurityStore* store) noexcept;
    static ObjectSecurityStore* storeOf(SE_OBJECT_TYPE type) noexcept;

    // The in-memory descriptor holder of a kernel-object handle and its
    // rights, for the kinds registered with registerKernelKind.
    using KernelObjectLookup = std::shared_ptr<class SecuredObject> (*)(HANDLE handle,
                                                                        ACCESS_MASK& granted);
    static void registerKernelKind(HandleKind kind, KernelObjectLookup lookup) noexcept;

    // The new descriptor after writing the parts information names from
    // update over current (SetSecurityInfo's merge, protection bits included).
    static DescriptorModel merge(const DescriptorModel& current, SECURITY_INFORMATION information,
                                 const DescriptorModel& update);
    // The rights SetSecurityInfo needs for information, and GetSecurityInfo.
    static ACCESS_MASK rightsToWrite(SECURITY_INFORMATION information) noexcept;
    static ACCESS_MASK rightsToRead(SECURITY_INFORMATION information) noexcept;
};

// Answers the parts information names as one self-relative LocalAlloc block in
// *descriptor (when not null) with the part pointers pointing into it; each
// part pointer may be null. Returns the error code (ERROR_SUCCESS).
KELVO_API DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type,
                                SECURITY_INFORMATION information, PSID* owner, PSID* group,
                                PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) noexcept;
// Writes the parts information names. With DACL_SECURITY_INFORMATION a null
// DACL pointer stores the null DACL; PROTECTED_DACL_SECURITY_INFORMATION marks
// the DACL protected (its inherited entries are not renewed from the parent),
// UNPROTECTED_... clears that. The label is the mandatory label entry of sacl
// with LABEL_SECURITY_INFORMATION.
KELVO_API DWORD SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type,
                                SECURITY_INFORMATION information, PSID owner, PSID group, PACL dacl,
                                PACL sacl) noexcept;
KELVO_API DWORD GetNamedSecurityInfoW(LPCWSTR name, SE_OBJECT_TYPE type,
                                      SECURITY_INFORMATION information, PSID* owner, PSID* group,
                                      PACL* dacl, PACL* sacl,
                                      PSECURITY_DESCRIPTOR* descriptor) noexcept;
KELVO_API DWORD SetNamedSecurityInfoW(LPWSTR name, SE_OBJECT_TYPE type,
                                      SECURITY_INFORMATION information, PSID owner, PSID group,
                                      PACL dacl, PACL sacl) noexcept;

} // namespace win
