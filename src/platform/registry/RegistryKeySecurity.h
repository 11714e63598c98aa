// The security descriptor each registry key keeps (self-relative bytes), for
// the stand-in's security layer: GetSecurityInfo and SetSecurityInfo on keys,
// and the access check of an open (grantAccessOnOpen, RegistryAccess.h). A
// key whose descriptor was never set has none and inherits.
#pragma once

#include "platform/WinTypes.h"

#include <vector>

namespace win::registry {

// isSet false and bytes empty when the key has no descriptor of its own.
// ERROR_INVALID_HANDLE for a handle that is not open; predefined keys work.
DWORD keySecurityOfHandle(HKEY key, std::vector<BYTE>& bytes, bool& isSet) noexcept;
// Null or size 0 removes the key's own descriptor.
DWORD setKeySecurityOfHandle(HKEY key, const BYTE* bytes, DWORD size) noexcept;

} // namespace win::registry
