// The access list that XMutex and XEvent give the named objects they share
// between processes of different users: every account may wait on the object
// and signal or release it, and only the local system, the administrators and
// the creating user may do more (change its access list, take ownership,
// delete it). The list is data, in one place (KernelObjectAccessList.cpp).
//
// | account                          | access                                 |
// |----------------------------------|----------------------------------------|
// | Authenticated Users (S-1-5-11)   | SYNCHRONIZE and the kind's MODIFY_STATE |
// | Local System (S-1-5-18)          | all access of the kind                 |
// | Administrators (S-1-5-32-544)    | all access of the kind                 |
// | the creating user                | all access of the kind                 |
//
// The descriptor is self-relative, owned by the creating user, and has no
// group and no SACL.
#pragma once

#include "values/ByteBuffer.h"

class KernelObjectAccessList {
public:
    enum class ObjectKind { Mutex, Event };

    // The descriptor for an object of kind; empty when the creating user's
    // SID cannot be read.
    static ByteBuffer CreateSelfRelativeDescriptor(ObjectKind kind);
    // The access that the list gives those who are not the system, the
    // administrators or the creator.
    static win::DWORD SharedAccess(ObjectKind kind) noexcept;
};
