// The security attributes that the stand-in's create functions take: a
// self-relative security descriptor for the new object (null: the default
// security) and whether the handle is inherited.
#pragma once

#include "platform/WinTypes.h"

namespace win {

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

} // namespace win
