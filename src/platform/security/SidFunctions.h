// The SID functions of the stand-in, with the Windows contracts callers rely
// on. SIDs handed out by these functions are LocalAlloc blocks (freed with
// LocalFree) except AllocateAndInitializeSid's, which FreeSid releases.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinError.h"
#include "platform/security/SecurityTypes.h"

namespace win {

// "S-1-..." text of a valid SID in a LocalAlloc block; ERROR_INVALID_SID for
// an invalid SID, ERROR_INVALID_PARAMETER for null arguments.
KELVO_API BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text) noexcept;
// The SID of "S-1-..." text or of an SDDL account alias ("SY", "BA", ...), in
// a LocalAlloc block; ERROR_INVALID_SID for any other text.
KELVO_API BOOL ConvertStringSidToSidW(LPCWSTR text, PSID* sid) noexcept;
// Checks revision and sub-authority count (Windows cannot check more: the
// functions take no length).
KELVO_API BOOL IsValidSid(PSID sid) noexcept;
KELVO_API BOOL EqualSid(PSID left, PSID right) noexcept;
// 8 + 4 x sub-authorities; 0 for an invalid SID.
KELVO_API DWORD GetLengthSid(PSID sid) noexcept;
// ERROR_INSUFFICIENT_BUFFER when size is below the SID's length.
KELVO_API BOOL CopySid(DWORD size, PSID destination, PSID source) noexcept;
// A SID of count (1 to 8) sub-authorities; the others are ignored.
KELVO_API BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count,
                                        DWORD sub0, DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4,
                                        DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid) noexcept;
// Null on success.
KELVO_API LPVOID FreeSid(PSID sid) noexcept;
// The address of sub-authority index and of the count byte of a valid SID
// (not checked, as on Windows: callers check the count first).
KELVO_API DWORD* GetSidSubAuthority(PSID sid, DWORD index) noexcept;
KELVO_API BYTE* GetSidSubAuthorityCount(PSID sid) noexcept;

// Account lookups (system name null: the local machine; AccountDirectory.h).
// Two-call protocol: with a null or short buffer, FALSE with
// ERROR_INSUFFICIENT_BUFFER and the sizes needed (SID bytes; characters with
// the terminating zero); on success the sizes are the characters stored
// without it. ERROR_NONE_MAPPED for an unknown name or SID.
KELVO_API BOOL LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, DWORD* sidSize,
                                  LPWSTR domain, DWORD* domainSize, SID_NAME_USE* use) noexcept;
KELVO_API BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, DWORD* nameSize,
                                 LPWSTR domain, DWORD* domainSize, SID_NAME_USE* use) noexcept;

} // namespace win
